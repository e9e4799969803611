// Runs the page on a fixture installation: each request in a forked child
// with its own CGI environment and body, as the web service would start
// the program; the response is read back whole.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/AccountsFixture.hpp"

namespace orvane_test {

struct Response {
    std::string headers;
    std::string body;
    std::map<std::string, std::string> cookies;  // Set-Cookie name -> value
    // The page name, the notice identifier ("" when none).
    std::string page() const;
    std::string notice() const;
    bool has(const std::string& text) const { return body.find(text) != std::string::npos; }
};

class PageHarness {
public:
    PageHarness();
    ~PageHarness();

    AccountsFixture fx;

    // One request to /<entry> with the form posted as its body.
    Response post(const std::string& entry, const std::map<std::string, std::string>& form,
                  const std::string& cookie = {}, const std::map<std::string, std::string>& env = {});
    // The notifications spooled so far, oldest first.
    std::vector<nlohmann::json> notices() const;
    // The named value `key` of a notification's arguments.
    static std::string arg(const nlohmann::json& notice, const std::string& key);
    void settings(const std::map<std::string, std::string>& values);
    std::string shadow_field(const std::string& user) const;
};

}  // namespace orvane_test
