// The helpers that the template corpus uses, defined the same way as in
// reference.pl (the Perl side of the comparison).
#pragma once

#include <string>

#include "tt2/Engine.hpp"

namespace tt2_test {

// fn.add, fn.args, fn.fail, fn.list and obj (name, maketext).
tt2::Hash corpus_helpers();
// Registers the Counter plug-in.
void define_corpus_plugins(tt2::Engine& engine);
// The corpus directory of the source tree.
std::string corpus_dir();

}  // namespace tt2_test
