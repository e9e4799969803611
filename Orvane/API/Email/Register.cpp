// Every function of the package, registered with the dispatcher.
#include "Orvane/API/Email.hpp"
#include "Orvane/API/Email/Autoresponders.hpp"
#include "Orvane/API/Email/Filters.hpp"
#include "Orvane/API/Email/MX.hpp"

namespace Orvane::API::Email {

// May be called repeatedly: the registration runs on the first call, and later calls find `done`
// set and do nothing. It has to run before the dispatcher is asked for one of these names.
void register_all() {
    // The initialiser of a function-local static runs once even when several threads arrive
    // together; the others wait until it ends. If a registration throws, the static stays
    // uninitialised and the next call runs the whole lambda again, from the first table entry.
    static const bool done = [] {
        // Each entry pairs the text a caller asks for with the function that answers it, so
        // {"passwd_pop", passwd_pop} makes that call reachable under its own name. The names are
        // string literals and outlive the table, which is gone when the lambda returns. A new
        // function in this table needs a declaration in one of the headers included above.
        const std::pair<const char*, Function> functions[] = {
            {"passwd_pop", passwd_pop},
            {"verify_password", verify_password},
            {"suspend_login", suspend_login},
            {"unsuspend_login", unsuspend_login},
            {"get_pop_quota", get_pop_quota},
            {"get_max_email_quota", get_max_email_quota},
            {"get_max_email_quota_mib", get_max_email_quota_mib},
            {"get_default_email_quota", get_default_email_quota},
            {"get_default_email_quota_mib", get_default_email_quota_mib},
            {"suspend_incoming", suspend_incoming},
            {"unsuspend_incoming", unsuspend_incoming},
            {"suspend_outgoing", suspend_outgoing},
            {"unsuspend_outgoing", unsuspend_outgoing},
            {"hold_outgoing", hold_outgoing},
            {"release_outgoing", release_outgoing},
            {"get_held_message_count", get_held_message_count},
            {"delete_held_messages", delete_held_messages},
            {"edit_pop_quota", edit_pop_quota},
            {"add_pop", add_pop},
            {"list_pops", list_pops},
            {"list_pops_with_disk", list_pops_with_disk},
            {"list_mail_domains", list_mail_domains},
            {"get_disk_usage", get_disk_usage},
            {"get_main_account_disk_usage", get_main_account_disk_usage},
            {"get_main_account_disk_usage_bytes", get_main_account_disk_usage_bytes},
            {"count_pops", count_pops},
            {"delete_pop", delete_pop},
            {"dispatch_client_settings", dispatch_client_settings},
            {"get_client_settings", get_client_settings},
            {"get_webmail_settings", get_webmail_settings},
            {"get_mailbox_autocreate", get_mailbox_autocreate},
            {"enable_mailbox_autocreate", enable_mailbox_autocreate},
            {"disable_mailbox_autocreate", disable_mailbox_autocreate},
            {"fetch_charmaps", fetch_charmaps},
            {"get_charsets", get_charsets},
            {"has_plaintext_authentication", has_plaintext_authentication},
            {"check_fastmail", check_fastmail},
            {"list_system_filter_info", list_system_filter_info},
            {"stats_db_status", stats_db_status},
            {"terminate_mailbox_sessions", terminate_mailbox_sessions},
            {"list_lists", list_lists},
            {"count_lists", count_lists},
            {"get_lists_total_disk_usage", get_lists_total_disk_usage},
            {"export_lists", export_lists},
            {"add_list", add_list},
            {"passwd_list", passwd_list},
            {"delete_list", delete_list},
            {"set_list_privacy_options", set_list_privacy_options},
            {"add_mailman_delegates", add_mailman_delegates},
            {"remove_mailman_delegates", remove_mailman_delegates},
            {"get_mailman_delegates", get_mailman_delegates},
            {"has_delegated_mailman_lists", has_delegated_mailman_lists},
            {"generate_mailman_otp", generate_mailman_otp},
            {"add_forwarder", add_forwarder},
            {"delete_forwarder", delete_forwarder},
            {"list_forwarders", list_forwarders},
            {"list_forwarders_backups", list_forwarders_backups},
            {"count_forwarders", count_forwarders},
            {"list_default_address", list_default_address},
            {"set_default_address", set_default_address},
            {"list_domain_forwarders", list_domain_forwarders},
            {"add_domain_forwarder", add_domain_forwarder},
            {"delete_domain_forwarder", delete_domain_forwarder},
        };
        // Registers in table order, before the groups below; the reference avoids copying each
        // pair.
        for (const auto& [name, fn] : functions) register_function(name, fn);
        // These groups register their own functions and are not in the table. They belong inside
        // the lambda, so that they too run once and a throw from one of them leaves `done` unset.
        register_mailbox_functions();
        register_autoresponder_functions();
        register_filter_functions();
        register_mx_functions();
        register_spam_functions();
        // The value itself is not used: the static needs something to be initialised with, and the
        // cast to void below keeps the compiler from warning about an unused variable.
        return true;
    }();
    (void)done;
}

}  // namespace Orvane::API::Email
