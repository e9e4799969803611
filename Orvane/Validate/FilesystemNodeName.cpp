#include "Orvane/Validate/FilesystemNodeName.hpp"

#include <string>

#include "Orvane/Validate/Errors.hpp"

namespace Orvane::Validate::FilesystemNodeName {

int validate_or_die(std::string_view name) {
    if (name.empty()) throw Exception::Empty();
    std::string n(name);
    if (name == "." || name == "..")
        throw InvalidNodeName("“[_1]” cannot be used as a file name.", {n}, {{"name", n}});
    if (name.size() > MAX_LENGTH)
        throw InvalidNodeName("The file name “[_1]” is longer than [numf,_2] bytes.", {n, MAX_LENGTH},
                              {{"name", n}, {"limit", MAX_LENGTH}});
    if (name.find('/') != std::string_view::npos)
        throw InvalidNodeName("The file name “[_1]” cannot contain “[_2]”.", {n, "/"}, {{"name", n}, {"character", "/"}});
    if (name.find('\0') != std::string_view::npos) {
        std::string shown;
        for (char c : name) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
        throw InvalidNodeName("The file name “[_1]” cannot contain “[_2]”. A file name cannot hold a NUL byte.",
                              {shown, "\\0"}, {{"name", shown}, {"character", "\\0"}});
    }
    return 1;
}

bool is_valid(std::string_view name) {
    try {
        return validate_or_die(name) == 1;
    } catch (const Exception::Error&) {
        return false;
    }
}

}  // namespace Orvane::Validate::FilesystemNodeName
