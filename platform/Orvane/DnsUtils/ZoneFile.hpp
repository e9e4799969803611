// Orvane::DnsUtils::ZoneFile (stand-in): the DNS service's master-format zone
// files, one per domain (ZONE_DIR/<domain>.db), and the MX edits the mail
// routing helper makes in them.
//
// A Zone reads the records of a text: $ORIGIN and $TTL, comments,
// parentheses across lines, quoted texts, "@", relative names and owners
// left out (the previous record's). Edits work on the text itself: every
// line they do not touch stays as written, and a record that inherited its
// owner from a removed one gets that owner written in front.
//
//   ZoneFile::Zone z(text, "example.com");
//   z.add_mx(10, "mail.example.com");
//   z.raise_serial(std::time(nullptr));
//   write(z.text());
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Orvane::DnsUtils::ZoneFile {

// The zone file of a domain under the installation root (the domain is not
// checked here).
std::string zone_path(std::string_view domain);

// The name in lower case without its final dot.
std::string canonical_name(std::string_view name);

struct Record {
    std::string owner;               // canonical, absolute
    std::string type;                // upper case
    std::vector<std::string> rdata;  // as written
    std::string origin;              // the $ORIGIN the record was read under
    int line = 0;                    // its first and last line (1-based)
    int last_line = 0;
    bool owner_given = false;        // false: the previous record's owner

    // An rdata name made absolute and canonical ("@": the origin).
    std::string absolute(std::string_view name) const;
    // MX records: the priority and the canonical exchanger.
    std::optional<int> mx_priority() const;
    std::string mx_exchanger() const;
};

class Zone {
public:
    // Reads `text` as the zone of `origin`. Throws Exception::Generic naming
    // the line for what it cannot read: an unbalanced parenthesis, an open
    // quote, an $INCLUDE, a record without a type, an owner left out before
    // any owner.
    Zone(std::string text, std::string_view origin);

    const std::string& text() const { return text_; }
    const std::vector<Record>& records() const { return records_; }
    const std::string& origin() const { return origin_; }
    // The records of one owner name, in file order.
    std::vector<const Record*> records_of(std::string_view owner) const;
    // The apex's MX records.
    std::vector<const Record*> mx_records() const;

    // MX edits at the apex. False (nothing changed) when the entry is
    // already there (add) or not there (change, remove).
    bool add_mx(int priority, std::string_view exchanger);
    bool change_mx(int old_priority, std::string_view old_exchanger, int priority, std::string_view exchanger);
    bool remove_mx(int priority, std::string_view exchanger);

    // Gives the SOA record a greater serial (RFC 1982): a date serial
    // (YYYYMMDDnn) moves to today's first number when that is greater,
    // else every serial goes up by one. Returns the new serial. Throws
    // Exception::Generic when the zone has no SOA record.
    std::uint32_t raise_serial(std::time_t now);
    // The SOA serial, when there is an SOA record.
    std::optional<std::uint32_t> serial() const;

private:
    struct Token {
        std::string text;
        std::size_t offset = 0;
    };
    struct Entry {
        std::vector<Token> tokens;
        std::size_t begin = 0;  // offset of its first line
        std::size_t end = 0;    // offset after its last line's end
        int line = 0;
        int last_line = 0;
        bool leading_space = false;
    };

    void parse();
    std::vector<Entry> scan() const;
    const Record* find_mx(int priority, std::string_view exchanger) const;
    std::size_t entry_index(const Record* r) const;
    void replace(std::size_t offset, std::size_t length, std::string_view with);

    std::string text_;
    std::string origin_;
    std::vector<Record> records_;
    std::vector<Entry> entries_;  // entries_[i] is records_[i]'s
};

}  // namespace Orvane::DnsUtils::ZoneFile
