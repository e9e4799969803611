// Orvane::UserManager::Services: a sub-account's mail, FTP and Filedav
// accounts kept in step with its record, always in the order email, ftp,
// filedav, with the owner's rights (as the superuser every entry throws).
//
// Mail goes through the API dispatcher's module "Email" (add_pop,
// delete_pop, edit_pop_quota, passwd_pop, dispatch_client_settings), FTP
// through module "Ftp" (add_ftp, delete_ftp, set_quota, set_homedir,
// passwd), Filedav through Orvane::Filedav.
#pragma once

#include <string_view>

#include "Orvane/UserManager/Record.hpp"

namespace Orvane::UserManager::Services {

inline constexpr std::string_view FTP_MODULE = "Ftp";
inline constexpr std::string_view EMAIL_MODULE = "Email";

// Sets up every enabled service; when one fails, deletes those already set
// up and throws that failure on. Refuses (throws) a record whose
// synced_password is 0 before any service call. Returns 1.
int setup_services_for(Record& record);

// Tries to delete every enabled service (annotation, then account); each
// failure is logged. Returns 1 when all went, 0 when any failed.
int delete_services_for(const Record& record);

// Carries the differences between `old_record` and `new_record` to the
// services; returns the number of change calls made. A failing change throws
// and stops there.
int adjust_services_for(const Record& old_record, Record& new_record);

int setup_email_if_needed(Record& record);
int setup_ftp_if_needed(Record& record);
int setup_filedav_if_needed(Record& record);
// Each gives 1 when the service is gone (or was not enabled), 0 when its
// deletion failed (logged).
int delete_email_if_needed(const Record& record);
int delete_ftp_if_needed(const Record& record);
int delete_filedav_if_needed(const Record& record);

}  // namespace Orvane::UserManager::Services
