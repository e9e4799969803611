// Orvane::Mailman::Delegates: whether a mail address administers mailing
// lists of the current account (Email::Hooks::user, Email::Hooks::domains).
#pragma once

#include <string>
#include <string_view>

namespace Orvane::Mailman::Delegates {

struct Answer {
    int status = 0;         // 1 when the question could be answered
    int has_lists = 0;      // the answer, when status is 1
    std::string message;    // localised, when status is 0
};

// {1, 0} for the account's own name (never a delegate, nothing opened);
// {0, message} for an empty address, one without a domain, or a domain
// that is not the account's; else the domain's mail privileges are opened
// (the reader, else the writer; neither: {0, error}), asked, and closed
// without saving: {1, answer}. Never throws (but std::bad_alloc).
Answer has_delegated_mailman_lists(std::string_view address);

}  // namespace Orvane::Mailman::Delegates
