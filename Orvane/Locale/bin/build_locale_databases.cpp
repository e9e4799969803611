// build_locale_databases: compiles lexicon sources to the CDB files that the
// locale handles read.
//
//   build_locale_databases SOURCE.yaml OUTPUT.cdb
//
// The source is a YAML map of phrases to translations, named after its
// language tag; "__VERSION" is the lexicon's version. Every translation must
// be valid bracket notation that calls only formatting methods; the first
// fault stops the build with the phrase named.
#include <filesystem>
#include <iostream>
#include <map>
#include <string>

#include <yaml-cpp/yaml.h>

#include "Orvane/CPAN/Locale/Maketext/Utils.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Locale/Utils.hpp"
#include "Orvane/Paths.hpp"

namespace MT = Orvane::CPAN::Locale::Maketext;

namespace {

constexpr std::string_view CHECK_CLASS = "Orvane::Locale::Compiler";

std::map<std::string, std::string> read_source(const std::string& path) {
    const YAML::Node doc = YAML::LoadFile(path);
    std::map<std::string, std::string> entries;
    if (doc.IsNull()) return entries;
    if (!doc.IsMap()) throw std::runtime_error(path + ": the lexicon must be a map of phrases to texts");
    for (const auto& kv : doc) {
        if (!kv.first.IsScalar() || !(kv.second.IsScalar() || kv.second.IsNull()))
            throw std::runtime_error(path + ": every phrase and text must be a string");
        entries[kv.first.as<std::string>()] = kv.second.IsNull() ? std::string() : kv.second.as<std::string>();
    }
    return entries;
}

// Compiles every text as a locale handle would, with the formatting methods
// as the only callable names.
void check(const std::map<std::string, std::string>& entries) {
    MT::Utils::ensure_defined();
    MT::define_class({std::string(CHECK_CLASS), {std::string(MT::Utils::CLASS_NAME)}, nullptr, {}, nullptr});
    auto handle = MT::Handle::create(CHECK_CLASS);
    handle->whitelist(MT::Utils::formatting_method_names());
    for (const auto& [phrase, text] : entries) {
        if (phrase == Orvane::Locale::Utils::VERSION_KEY) continue;
        try {
            handle->_compile(phrase);
            handle->_compile(text);
        } catch (const MT::CompileError& e) {
            throw std::runtime_error("the phrase “" + phrase + "”: " + e.what());
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: build_locale_databases SOURCE.yaml OUTPUT.cdb\n";
        return 2;
    }
    Orvane::Paths::set_root("/");
    Orvane::Locale::Utils::i_am_the_compiler = true;
    const std::string source = argv[1];
    const std::filesystem::path output = std::filesystem::absolute(argv[2]);
    const std::string tag = std::filesystem::path(source).stem().string();
    if (!MT::is_safe_tag(tag)) {
        std::cerr << source << ": a lexicon source is named after its language tag ([a-z0-9_])\n";
        return 1;
    }
    try {
        auto entries = read_source(source);
        check(entries);
        std::filesystem::create_directories(output.parent_path());
        Orvane::Locale::Utils::create_cdb(output.string(), entries);
    } catch (const std::exception& e) {
        std::cerr << source << ": " << Orvane::Exception::get_string_no_id(e) << "\n";
        return 1;
    }
    return 0;
}
