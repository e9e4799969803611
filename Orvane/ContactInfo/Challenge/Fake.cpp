#include "Orvane/ContactInfo/Challenge/Fake.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "Orvane/ContactInfo/Challenge/Salt.hpp"
#include "Orvane/Exception.hpp"

namespace Orvane::ContactInfo::Challenge::Fake::Email {

std::string address_for(std::string_view name, std::string_view salt) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), name.data(), static_cast<int>(name.size()),
              reinterpret_cast<const unsigned char*>(salt.data()), salt.size(), digest, &length) ||
        length < 7)
        throw Exception::Generic("The system could not compute an HMAC-SHA-256 digest.");
    const auto& p = GENERATION_PARAMETERS;
    const unsigned user_begin = digest[0], user_end = digest[1], domain_begin = digest[2], domain_type = digest[3],
                   domain = digest[4], domain_end = digest[5], tld = digest[6];

    std::string address;
    address += p.alphabet[user_begin % p.alphabet.size()];
    address += FILLER;
    address += p.alphanum[user_end % p.alphanum.size()];
    address += '@';
    if (domain_type / 255.0 < p.probability_of_getting_well_known_domain) {
        address += p.well_known_domains[domain % p.well_known_domains.size()];
    } else {
        address += p.alphabet[domain_begin % p.alphabet.size()];
        address += FILLER;
        address += p.alphabet[domain_end % p.alphabet.size()];
        address += '.';
        address += p.tlds[tld % p.tlds.size()];
    }
    return address;
}

ContactObj generate(std::string_view name) {
    return ContactObj(address_for(name, Salt::get_salt()), std::string(EMAIL_TYPE), 1);
}

}  // namespace Orvane::ContactInfo::Challenge::Fake::Email
