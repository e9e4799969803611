// Orvane::Form::Hooks: what the form parser takes from other parts of the
// panel.
//
// The parser reads two upload limits from the server settings, asks whether
// the account is a demonstration account, finds the account's home directory
// and name, localises its error texts, makes temporary files and random text
// and asks whether the process runs as root. Each of these is one replaceable
// function here, with a default that is sane on its own:
//
// - settings: Orvane::Config::LoadOvConf::loadovconf_not_copy (a failure to
//   read them is warned about, and the upload limits keep their defaults);
// - demonstration account: the DEMO of Orvane::OVDATA once Orvane::initcp
//   has run, never before;
// - home directory and user name: Orvane::homedir and Orvane::user once
//   Orvane::initcp has run; before, the effective user's entry of the
//   password database (Orvane::PwCache), empty text when it has none;
// - localisation: Orvane::Exception::localize (the locale layer's hook, else
//   plain formatting);
// - temporary file: a new file of mode 0600 with a random name in the given
//   directory (created with O_EXCL, never through a symbolic link);
// - random text: Orvane::Rand::Get::getranddata with its default characters;
// - root test: the effective user id is 0.
//
// The account quota is the component "Orvane::Quota" of the registry (its
// interface below); the parser does without it when it cannot be loaded.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Orvane/Exception.hpp"
#include "Orvane/FileUtils/Fd.hpp"

namespace Orvane {

// The account's disk use as the quota component reports it, in MiB, each a
// text; `used` equals QuotaInterface::not_enabled when quotas are off.
struct QuotaReport {
    std::string used;
    std::string limit;
    std::string remaining;
};

// What the form parser needs from the component "Orvane::Quota".
struct QuotaInterface {
    std::string not_enabled;                     // QUOTA_NOT_ENABLED_STRING
    std::function<QuotaReport()> displayquota;   // the effective user's quota
};

}  // namespace Orvane

namespace Orvane::Form::Hooks {

struct TempFile {
    std::string path;
    FileUtils::Fd fd;
};

struct Hooks {
    std::function<nlohmann::json()> loadovconf;
    std::function<bool()> is_demo_account;
    std::function<std::string()> homedir;
    std::function<std::string()> username;
    std::function<std::string(std::string_view phrase, const Exception::Args& args)> maketext;
    // A new temporary file in the directory; throws Exception::IO::FileCreateError.
    std::function<TempFile(const std::string& dir)> tmpfile;
    std::function<std::string(std::size_t length)> random_text;
    std::function<bool()> running_as_root;
};

// The hooks in force. Never throws.
const Hooks& get();
// Replaces the members of `h` that are set; returns the hooks in force.
const Hooks& set(const Hooks& h);
// Back to the defaults.
void reset();
// The defaults, for callers that wrap one of them.
Hooks defaults();

}  // namespace Orvane::Form::Hooks
