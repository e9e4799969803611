// Orvane::Locale::Utils: the lexicon store of the locale handles.
//
// Lexicons are compiled constant databases (CDB files, read with tinycdb):
// one per language tag in the locale database, and optionally one per
// reseller and tag, which is preferred. A lexicon is attached read-only: each
// read of the lexicon is a lookup in the memory-mapped file. Lexicons are
// never opened for writing; create_cdb writes a whole new file beside the
// old one and renames it into place.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Orvane/CPAN/Locale/Maketext.hpp"

namespace Orvane::Locale::Utils {

using Lexicon = CPAN::Locale::Maketext::Lexicon;

// The key that holds a lexicon's version.
inline constexpr std::string_view VERSION_KEY = "__VERSION";
// The encoding of every compiled lexicon.
inline constexpr std::string_view LEXICON_ENCODING = "utf-8";

// True only in the program that compiles lexicons: a missing compiled
// lexicon is then not reported.
extern bool i_am_the_compiler;

// A CDB file attached read-only, with named tables that may be put before
// (override) or after (fallback) the file.
class ReadonlyTie : public CPAN::Locale::Maketext::LexiconBacking {
public:
    // Opens `path` (a file-system path). Null, with errno set, when the file
    // cannot be opened or is not a CDB file.
    static std::shared_ptr<ReadonlyTie> open(const std::string& path);
    ~ReadonlyTie() override;
    ReadonlyTie(const ReadonlyTie&) = delete;
    ReadonlyTie& operator=(const ReadonlyTie&) = delete;

    // The stored text of a key, or nothing. A damaged file reads as empty.
    std::optional<std::string_view> fetch(std::string_view key) const override;
    // The same, but throws IO::FileReadError when the file is damaged.
    std::optional<std::string_view> fetch_checked(std::string_view key) const;
    const std::string& path() const { return path_; }

    bool can_add_tables() const override { return true; }
    bool has_lookup_hash(std::string_view name) const override;
    bool add_lookup_override_hash(std::string name, std::map<std::string, std::string> table) override;
    bool add_lookup_fallback_hash(std::string name, std::map<std::string, std::string> table) override;
    bool del_lookup_hash(std::string_view name) override;

private:
    ReadonlyTie() = default;
    struct Db;
    std::unique_ptr<Db> db_;
    std::string path_;
    using Table = std::pair<std::string, std::map<std::string, std::string, std::less<>>>;
    std::vector<Table> overrides_, fallbacks_;
};

// Attaches `lexicon` read-only to the CDB file at `path` (a path of the
// installation). Returns the reader, or null after logging a warning: no
// path, a missing file, or a file that is not CDB (the lexicon then stays
// detached).
std::shared_ptr<ReadonlyTie> get_readonly_tie(std::string_view path, Lexicon& lexicon);

// Attaches the compiled lexicon of `tag`: the reseller's file when the
// account has a reseller (a valid node name) and that file exists, else the
// tag's. Stores the lexicon's version and, when it is empty, the encoding.
// Returns the path (of the installation) of the file attached, or nothing
// (logged: an information message when only the compiled file is missing).
// A tag outside [a-z0-9_] is refused without any file access.
std::optional<std::string> init_lexicon(std::string_view tag, Lexicon& lexicon, std::string* version = nullptr,
                                        std::string* encoding = nullptr,
                                        std::optional<std::string_view> reseller = std::nullopt);

// The lexicon of one language class, attached once by init_package.
struct PackageLexicon {
    std::string tag;
    std::shared_ptr<Lexicon> lexicon = std::make_shared<Lexicon>();
    std::string version;
    std::string encoding;
    std::optional<std::string> cdb_file_path;  // set once attached
};
// Runs init_lexicon for the package unless its CDB path is set already.
void init_package(PackageLexicon& package, std::optional<std::string_view> reseller = std::nullopt);

// The file names of a tag's lexicon in the locale database.
std::string lexicon_file_name(std::string_view tag);
std::string reseller_lexicon_file_name(std::string_view reseller, std::string_view tag);

// Writes `entries` as the CDB file `path` (a path of the installation): a
// temporary file made by mkstemp in the same directory, flushed, made
// readable by all (0644) and renamed over `path`. Without a path: a warning
// and false. Throws the IO exceptions of the failing step (the temporary file
// is removed).
bool create_cdb(std::string_view path, const std::map<std::string, std::string>& entries);

// Always throws: lexicons are never opened for writing.
[[noreturn]] void get_writable_tie();

}  // namespace Orvane::Locale::Utils
