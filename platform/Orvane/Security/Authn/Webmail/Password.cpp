#include "platform/Orvane/Security/Authn/Webmail/Password.hpp"

namespace Orvane::Security::Authn::Webmail::Password {

bool is_suspended(std::string_view text) { return !text.empty() && text.front() == SUSPENSION_MARK; }

bool set_suspended(std::string& text) {
    if (is_suspended(text)) return false;
    text.insert(0, SUSPENSION_PREFIX);
    return true;
}

bool unset_suspended(std::string& text) {
    if (text.starts_with(SUSPENSION_PREFIX)) {
        text.erase(0, SUSPENSION_PREFIX.size());
        return true;
    }
    if (!is_suspended(text)) return false;
    text.erase(0, 1);
    return true;
}

}  // namespace Orvane::Security::Authn::Webmail::Password
