/*
 * Builds the path of the autoresponder directory and counts its matching entries, reading the disk
 * at each call.
 */
#include "Orvane/Email/Autoresponders.hpp"

#include "Orvane/Exception.hpp"
#include "Orvane/FileUtils/Dir.hpp"
#include "Orvane/App.hpp"
#include "Orvane/Email/Hooks.hpp"
#include "Orvane/Wrap.hpp"
#include "Orvane/Paths.hpp"

namespace Orvane::Email::Autoresponders {

std::string get_dir() {
    const std::string home = Email::Hooks::homedir();
    if (home.empty()) throw Exception::Generic("The system does not know the home directory.");
    return home + "/" + std::string(AUTORESPONDER_DIR);
}

int count() {
    // get_dir gives a production path, so it is resolved before the directory is read.
    const auto nodes = FileUtils::Dir::get_directory_nodes_if_exists(Paths::resolve(get_dir()));
    if (!nodes) return 0;
    int n = 0;
    for (const auto& name : *nodes)
        for (auto ending : ENDINGS)
            if (name.size() >= ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0) {
                ++n;
                // Leaving the loop here counts an entry once; a.json and a.conf are two entries
                // and give 2.
                break;
            }
    return n;
}

}  // namespace Orvane::Email::Autoresponders
