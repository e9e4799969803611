// Orvane::Email::Hooks: which panel account the mail store works for.
//
// The mail store reads the account's name, home directory, domains and demo
// state through this table. The defaults take them from the package root's
// per-account globals once Orvane::initcp has run (Orvane::user, homedir,
// abshomedir, authuser, DOMAINS, OVDATA's DEMO); before that they describe
// the effective user: its name and home directory from the password cache,
// its domains and demo flag from its account data file.
// Tests set their own account with set() and go back with reset().
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace Orvane::Email::Hooks {

struct Table {
    std::function<std::string()> user;        // "" when unknown
    std::function<std::string()> homedir;     // production path, "" when unknown
    std::function<std::string()> abshomedir;  // the home with links resolved ("" when unknown)
    std::function<std::string()> authuser;    // who logged in (the webmail user's address)
    std::function<std::vector<std::string>()> domains;  // main domain first
    std::function<bool()> demo;               // a demonstration account
};

const Table& get();
// Replaces the table; members left empty keep their defaults.
void set(Table table);
void reset();

// Shorthands for get().member().
std::string user();
std::string homedir();
std::string abshomedir();
std::string authuser();
std::vector<std::string> domains();
bool demo();

}  // namespace Orvane::Email::Hooks
