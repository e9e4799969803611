// Orvane::Config::LoadOvUserFile::CurrentUser: the data of the account this
// process works for, read once.
#pragma once

#include <string_view>

#include "Orvane/Config/OvUser/Object.hpp"

namespace Orvane::Config::LoadOvUserFile::CurrentUser {

// LoadOvUserFile::load of `user`, remembered: a second call for the same user
// gives the remembered data without reading; a call for another user
// replaces it. Never throws (but std::bad_alloc).
const OvUser::Object& load(std::string_view user);

// Forgets the remembered data.
void _reset();

}  // namespace Orvane::Config::LoadOvUserFile::CurrentUser
