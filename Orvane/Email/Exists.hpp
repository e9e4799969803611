// Orvane::Email::Exists: whether a mail account of the current panel account
// exists, told by its mailbox directory.
//
// The mailbox directory of login@domain is
//     <home>/MAIL_DIR/<domain>/<login>
// where <home> is the panel account's home directory (the per-account global
// Orvane::homedir once set, else the effective user's home directory). The
// mail store, the mail accounts API and the filters keep a mail account's
// data there; mailbox_dir() is the one place that builds the path. Home
// directories are the production paths of the password database ("/home/bob");
// the tests resolve them under the installation root (Orvane::Paths) when they
// look at the disk.
//
// The tests run as the panel account: called as the superuser they throw
// Exception::Generic instead of looking into some account's home.
#pragma once

#include <string>
#include <string_view>

#include "Orvane/Exception.hpp"

namespace Orvane::Email::Exists {

// The fixed directory of the mail domains under a home directory.
inline constexpr std::string_view MAIL_DIR = "mail";

// A mail account that had to exist does not (field "name": the login, or
// login@domain).
ORVANE_EXCEPTION_CLASS(NotFound, ::Orvane::Exception::Error, "Email::NotFound");

// <homedir>/MAIL_DIR/<domain>/<login>, a production path like `homedir`.
// The caller checks both names first (Validate::FilesystemNodeName); this
// only joins them.
std::string mailbox_dir(std::string_view homedir, std::string_view domain, std::string_view login);

// The home directory the tests look under: Orvane::homedir when set, else
// the effective user's. Throws Exception::Generic for the superuser, or when
// the effective user has no home directory.
std::string current_homedir();

// 1 when login and domain are valid file-system node names and the mailbox
// directory under current_homedir() is a directory; else 0. Throws as
// current_homedir().
int pop_exists(std::string_view login, std::string_view domain);

// The same under `homedir` (no superuser check: the caller names the home).
int pop_exists_specify_homedir(std::string_view login, std::string_view domain, std::string_view homedir);

// Returns when pop_exists says 1. Otherwise throws NotFound (no stack trace)
// naming the login when the domain is empty, else login@domain; throws as
// current_homedir().
void pop_exists_or_die(std::string_view login, std::string_view domain);

}  // namespace Orvane::Email::Exists
