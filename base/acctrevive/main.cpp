// acctrevive.cgi: the account-recovery page.
#include <openssl/crypto.h>
#include <signal.h>

#include <iostream>

#include "Orvane/BinCheck.hpp"
#include "Orvane/Carp.hpp"
#include "Orvane/ProcessTitle.hpp"
#include "base/acctrevive/acctrevive.hpp"
#include "platform/Orvane/Platform/Accounts.hpp"

int main(int argc, char** argv) {
    // The page's digests and HMACs take OpenSSL's built-in default provider.
    // Reading the system's OpenSSL configuration, the error texts and the
    // legacy cipher and digest name tables cost more than a whole request,
    // and the clean-up at exit frees what the process's end frees anyway.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_LOAD_CRYPTO_STRINGS |
                            OPENSSL_INIT_NO_ADD_ALL_CIPHERS | OPENSSL_INIT_NO_ADD_ALL_DIGESTS | OPENSSL_INIT_NO_ATEXIT,
                        nullptr);
    Orvane::ProcessTitle::init(argc, argv);
    if (auto rc = Orvane::BinCheck::check(argc, argv)) return *rc;
    Orvane::Carp::enable();
    Orvane::Platform::Accounts::install();
    signal(SIGPIPE, SIG_IGN);
    signal(SIGFPE, SIG_IGN);
    return Orvane::Carp::run_top_level([] { return base::acctrevive::request(std::cout); });
}
