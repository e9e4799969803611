#include "platform/Orvane/Email/Aliases.hpp"

#include <unistd.h>

#include <algorithm>

#include "Orvane/AcctUtils/DomainOwner.hpp"
#include "Orvane/AcctUtils/Files.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/PwCache.hpp"
#include "Orvane/StringFunc/Trim.hpp"
#include "Orvane/Validate/Domain/Tiny.hpp"

namespace Orvane::Email {
namespace {

void check_text(const std::string& text) {
    if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
        throw Exception::InvalidParameter("A forwarder cannot contain a line end or a NUL byte.");
}

}  // namespace

std::string Aliases::path_for(const std::string& domain) {
    return Paths::resolve(std::string(AcctUtils::Files::VALIASES_DIR) + "/" + domain);
}

bool Aliases::domain_has_entry(const std::string& domain) {
    if (!Validate::Domain::Tiny::validdomainname(domain, true)) return false;
    return ::access(path_for(domain).c_str(), F_OK) == 0;
}

std::vector<std::string> Aliases::split_destinations(std::string_view text) {
    std::vector<std::string> out;
    std::string cur;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            cur += c;
            cur += text[++i];
        } else if (c == '"') {
            quoted = !quoted;
            cur += c;
        } else if (c == ',' && !quoted) {
            if (auto d = StringFunc::Trim::ws_trim(cur); !d.empty()) out.push_back(d);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (auto d = StringFunc::Trim::ws_trim(cur); !d.empty()) out.push_back(d);
    return out;
}

std::unique_ptr<Aliases> Aliases::open(const std::string& domain, bool for_writing) {
    if (!Validate::Domain::Tiny::validdomainname(domain, true))
        throw Exception::InvalidParameter("“[_1]” is not a valid domain name.", {domain});
    std::unique_ptr<Aliases> a(new Aliases());
    a->domain_ = domain;
    const std::string path = path_for(domain);
    if (for_writing) {
        Transaction::File::Options o{.path = path, .permissions = FILE_MODE, .restore_original_permissions = true};
        if (::geteuid() == 0) {
            const auto owner = AcctUtils::DomainOwner::getdomainowner(domain);
            if (auto pw = PwCache::getpwnam(owner)) o.ownership = std::make_pair(pw->uid, pw->gid);
        }
        a->txn_ = Transaction::File::Raw::open(o);
        a->parse(a->txn_->get_data());
    } else if (auto text = AcctUtils::Files::read_file(path)) {
        a->parse(*text);
    }
    return a;
}

void Aliases::parse(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string address = StringFunc::Trim::ws_trim(line.substr(0, colon));
        if (address.empty() || address.front() == '#') continue;
        auto& list = dests_[address];
        if (list.empty()) order_.push_back(address);
        for (auto& d : split_destinations(line.substr(colon + 1))) list.push_back(std::move(d));
    }
}

std::string Aliases::render() const {
    std::string out;
    for (const auto& address : order_) {
        auto it = dests_.find(address);
        if (it == dests_.end() || it->second.empty()) continue;
        out += address + ": ";
        for (std::size_t i = 0; i < it->second.size(); ++i) {
            if (i) out += ", ";
            out += it->second[i];
        }
        out += '\n';
    }
    return out;
}

std::vector<std::string> Aliases::get_aliases() const {
    std::vector<std::string> out;
    for (const auto& [address, list] : dests_)
        if (!list.empty() && address != CATCH_ALL) out.push_back(address);
    return out;
}

std::vector<std::string> Aliases::get_destinations(const std::string& address) const {
    auto it = dests_.find(address);
    return it == dests_.end() ? std::vector<std::string>{} : it->second;
}

void Aliases::add(const std::string& address, const std::string& destination) {
    check_text(address);
    check_text(destination);
    auto& list = dests_[address];
    if (list.empty() && std::find(order_.begin(), order_.end(), address) == order_.end()) order_.push_back(address);
    if (std::find(list.begin(), list.end(), destination) == list.end()) list.push_back(destination);
}

bool Aliases::remove(const std::string& address, const std::string& destination) {
    auto it = dests_.find(address);
    if (it == dests_.end()) return false;
    auto pos = std::find(it->second.begin(), it->second.end(), destination);
    if (pos == it->second.end()) return false;
    it->second.erase(pos);
    return true;
}

void Aliases::remove_alias(const std::string& address) { dests_.erase(address); }

std::optional<std::string> Aliases::get_default_destination() const {
    auto list = get_destinations(std::string(CATCH_ALL));
    if (list.empty()) return std::nullopt;
    return list.front();
}

void Aliases::set_default_destination(const std::string& destination) {
    remove_alias(std::string(CATCH_ALL));
    add(std::string(CATCH_ALL), destination);
}

void Aliases::save() {
    if (!txn_) throw Exception::Generic::raw("The forwarders of “" + domain_ + "” were opened for reading only.");
    txn_->set_data(render());
    auto txn = std::move(txn_);
    txn->save_and_close_or_die();
}

void Aliases::close() {
    if (auto txn = std::move(txn_)) txn->close_or_die();
}

}  // namespace Orvane::Email
