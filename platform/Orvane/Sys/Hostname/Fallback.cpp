/*
 * Finds the host's fully qualified name by matching the kernel's node name against the lines of
 * the hosts file. The first line that names the node decides the answer, and every failure on the
 * way, exceptions included, ends in an empty string.
 */
#include "platform/Orvane/Sys/Hostname/Fallback.hpp"

#include <sstream>
#include <vector>

#include "Orvane/LoadFile.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/Registry.hpp"
#include "Orvane/Sys/Hostname.hpp"
#include "Orvane/Sys/Uname.hpp"

namespace Orvane::Sys::Hostname::Fallback {
namespace {

const bool registered = Registry::add(
    {std::string(FALLBACK_MODULE), {}, {}, FallbackInterface{[] { return get_canonical_hostname(); }}});

}  // namespace

std::string get_canonical_hostname() {
    try {
        const std::string node = Uname::get_uname_cached()[Uname::NODENAME];
        if (node.empty()) return "";
        auto text = LoadFile::load_if_exists(Paths::resolve(HOSTS_FILE));
        if (!text) return "";
        std::istringstream in(*text);
        for (std::string line; std::getline(in, line);) {
            // Without a '#', find gives npos and the whole line is kept.
            line = line.substr(0, line.find('#'));
            std::istringstream words(line);
            std::vector<std::string> names;
            std::string w;
            words >> w;  // the address
            while (words >> w) names.push_back(w);
            for (const auto& n : names) {
                if (n == node || n.substr(0, n.find('.')) == node) {
                    const std::string& canonical = names.front();
                    // An unqualified first name ends the search with ""; later lines are not
                    // tried.
                    return canonical.find('.') != std::string::npos ? canonical : "";
                }
            }
        }
    } catch (...) {
    }
    return "";
}

}  // namespace Orvane::Sys::Hostname::Fallback
