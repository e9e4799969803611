// acctrevive.cgi: the account-recovery page.
#include <signal.h>

#include <iostream>

#include "Orvane/BinCheck.hpp"
#include "Orvane/Carp.hpp"
#include "Orvane/ProcessTitle.hpp"
#include "base/acctrevive/acctrevive.hpp"
#include "platform/Orvane/Platform/Accounts.hpp"

int main(int argc, char** argv) {
    Orvane::ProcessTitle::init(argc, argv);
    if (auto rc = Orvane::BinCheck::check(argc, argv)) return *rc;
    Orvane::Carp::enable();
    Orvane::Platform::Accounts::install();
    signal(SIGPIPE, SIG_IGN);
    signal(SIGFPE, SIG_IGN);
    return Orvane::Carp::run_top_level([] { return base::acctrevive::request(std::cout); });
}
