// The built-in virtual methods of texts, lists and hashes.

#include <algorithm>
#include <cmath>
#include <set>

#include "tt2/detail/Builtins.hpp"
#include "tt2/detail/Text.hpp"

namespace tt2::detail {
namespace {

// Shared default-constructed Value that lets arg() hand back a reference even when there is no
// argument to refer to.
const Value kUndef;

// A missing argument reads as undefined, so methods can test defined() or truthy() without first
// checking how many arguments came in. The result refers into args and must not outlive it.
const Value& arg(const List& args, std::size_t i) { return i < args.size() ? args[i] : kUndef; }

// Scans the text by hand: optional sign, digits with at most one dot, then an optional exponent.
// The whole text must fit once outer spaces are cut, so "12", " -1.5e3 " and ".5" pass while "",
// "12px" and "e5" do not. The list method "defined" uses it to refuse an index that is not a
// number.
bool looks_like_number(const Value& v) {
    if (v.is_number()) return true;
    const std::string* s = v.text_ptr();
    if (!s) return false;
    std::string_view t = *s;
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
    if (t.empty()) return false;
    std::size_t i = t[0] == '-' || t[0] == '+' ? 1 : 0;
    bool digits = false, dot = false;
    for (; i < t.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(t[i]))) {
            digits = true;
        } else if (t[i] == '.' && !dot) {
            // A dot counts as no digit, so "." alone gets through the loop but fails at the final
            // return.
            dot = true;
        } else if ((t[i] == 'e' || t[i] == 'E') && digits) {
            // An exponent must have at least one digit after its optional sign and must run to the
            // end: "2e+3" passes, "2e", "2e+" and "2e3x" fail.
            std::size_t j = i + 1;
            if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
            if (j >= t.size()) return false;
            for (; j < t.size(); ++j)
                if (!std::isdigit(static_cast<unsigned char>(t[j]))) return false;
            return true;
        } else {
            return false;
        }
    }
    return digits;
}

// The characters [from, from + count) of `s`, with the language's rules for
// negative offsets and lengths; nullopt when the offset is past the end.
std::optional<std::pair<std::size_t, std::size_t>> char_range(std::string_view s, std::int64_t offset,
                                                              std::optional<std::int64_t> length) {
    // Positions are counted in characters until the last step, where they become byte offsets. In
    // "hello", offset -3 with length 2 gives pos 2 and end 4, so "ll"; offset 1 with length -1
    // gives end 4, so "ell".
    auto len = static_cast<std::int64_t>(char_length(s));
    std::int64_t pos = offset < 0 ? offset + len : offset;
    // An offset equal to the length is still allowed and yields an empty range.
    if (pos > len) return std::nullopt;
    // The end must be worked out before pos is raised to 0, so that characters before the start
    // use up part of the length. In "hello", offset -7 with length 3 has pos -2 and end 1, which
    // leaves just "h".
    std::int64_t end = !length ? len : *length < 0 ? len + *length : pos + *length;
    if (pos < 0) pos = 0;
    end = std::min(end, len);
    // A negative length can put the end before the start; the range then becomes empty, which
    // keeps end - pos from going negative below.
    if (end < pos) end = pos;
    std::size_t b = byte_offset(s, static_cast<std::size_t>(pos));
    // The end is measured from b on, so the characters before the range are not walked twice;
    // adding b makes it an offset into the whole text again.
    std::size_t e = b + byte_offset(s.substr(b), static_cast<std::size_t>(end - pos));
    return std::make_pair(b, e);
}

// The result takes one of several shapes. An undefined pattern returns the text itself, and no
// match gives empty text. A single match gives its groups, or a list holding 1 if the pattern has
// none. With a true second argument the results of all matches go into one flat list.
Value text_match(const Value& self, const List& args) {
    if (!arg(args, 0).defined()) return self;
    std::string s = self.text();
    auto re = regex(arg(args, 0).text());
    List out;
    auto add = [&](const Regex::Match& m) {
        if (re->group_count() == 0) {
            out.emplace_back(s.substr(m.start, m.end - m.start));
            return;
        }
        // A group that took no part in the match becomes undefined instead of being skipped, so
        // later groups keep their positions.
        for (const auto& g : m.groups)
            out.push_back(g ? Value(s.substr(g->first, g->second - g->first)) : Value());
    };
    if (arg(args, 1).truthy()) {
        for (const auto& m : re->find_all(s)) add(m);
    } else if (auto m = re->find(s, 0)) {
        if (re->group_count() == 0)
            out.emplace_back(1);
        else
            add(*m);
    }
    // A list is true even when it is empty, so a failed match has to return empty text for a
    // condition on the result to come out false.
    return out.empty() ? Value("") : Value::list(std::move(out));
}

Value text_replace(const Value& self, const List& args) {
    std::string text = self.text();
    std::string pattern = arg(args, 0).text();
    std::string repl = arg(args, 1).text();
    // Replacing all matches is the default; it takes a defined but false third argument to replace
    // just one.
    bool global = arg(args, 2).defined() ? arg(args, 2).truthy() : true;
    // Group references are expanded if the replacement holds a "$" directly followed by a digit,
    // as in "<$1>". A "$" in "US$ 5" does not switch this on.
    bool expand = false;
    // Written as i + 1 < size because size - 1 would wrap around to a huge number for an empty
    // replacement.
    for (std::size_t i = 0; i + 1 < repl.size(); ++i)
        if (repl[i] == '$' && std::isdigit(static_cast<unsigned char>(repl[i + 1]))) expand = true;
    return Value(regex_replace(text, *regex(pattern), repl, global, expand));
}

Value text_repeat(const Value& self, const List& args) {
    const Value& count = arg(args, 0);
    if (!count.truthy()) return Value("");
    std::int64_t n = count.to_int();
    std::string s = self.text();
    // The empty check also protects the next line, which divides by the size of the text.
    if (n <= 0 || s.empty()) return Value("");
    // Dividing the limit avoids the overflow that multiplying n by the size could cause. If the
    // limit were 100, a text of 3 bytes could be repeated 33 times.
    if (static_cast<std::uint64_t>(n) > kMaxBuilt / s.size()) throw Exception("undef", "repeat count too large");
    std::string out;
    out.reserve(s.size() * static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) out += s;
    return Value(std::move(out));
}

Value text_split(const Value& self, const List& args) {
    std::string s = self.text();
    std::int64_t limit = arg(args, 1).to_int();
    // A null regex tells regex_split that no delimiter was given, which is different from passing
    // an empty pattern.
    if (!arg(args, 0).defined()) return Value::list(regex_split(s, nullptr, limit));
    // The pointer from get() stays valid for the call because the temporary that owns the regex
    // lives until the end of the full expression.
    return Value::list(regex_split(s, regex(arg(args, 0).text()).get(), limit));
}

// Cuts the text into pieces of a number of characters. The sign picks the end that gets the short
// piece: "1234567" by 3 gives "123", "456", "7", and by -3 gives "1", "234", "567". Empty text
// gives an empty list.
Value text_chunk(const Value& self, const List& args) {
    std::string s = self.text();
    std::int64_t size = arg(args, 0).to_int();
    // A step of 0 would keep the loop below from advancing.
    if (size == 0) size = 1;
    List out;
    std::size_t chars = char_length(s);
    auto piece = static_cast<std::size_t>(size < 0 ? -size : size);
    if (size > 0) {
        for (std::size_t c = 0; c < chars; c += piece) {
            std::size_t b = byte_offset(s, c), e = byte_offset(s, c + piece);
            out.emplace_back(s.substr(b, e - b));
        }
    } else {
        std::size_t first = chars % piece;
        // The short piece goes first, and it is left out when the length divides evenly, so no
        // empty piece appears.
        if (first) out.emplace_back(s.substr(0, byte_offset(s, first)));
        for (std::size_t c = first; c < chars; c += piece) {
            std::size_t b = byte_offset(s, c), e = byte_offset(s, c + piece);
            out.emplace_back(s.substr(b, e - b));
        }
    }
    return Value::list(std::move(out));
}

Value text_substr(const Value& self, const List& args) {
    std::string s = self.text();
    std::int64_t offset = arg(args, 0).to_int();
    // Stays empty when no length is given, because a length of 0 is a valid request for an empty
    // range.
    std::optional<std::int64_t> length;
    if (arg(args, 1).defined()) length = arg(args, 1).to_int();
    auto range = char_range(s, offset, length);
    if (!range) return Value();
    if (length && arg(args, 2).defined()) {
        // With a replacement the whole text comes back with the range swapped out: "hello" with 1,
        // 3 and "ipp" gives "hippo". It works on the copy s, so the caller's value is unchanged. A
        // replacement needs a defined length to take effect.
        return Value(s.substr(0, range->first) + arg(args, 2).text() + s.substr(range->second));
    }
    return Value(s.substr(range->first, range->second - range->first));
}

// The backslash is escaped along with the quote; otherwise a backslash already in front of a quote
// would cancel the one added here.
std::string squote(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// A real newline becomes a backslash and an "n". Since backslashes are doubled, text that already
// held those two characters comes out differently and the two cases can be told apart.
std::string dquote(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// ---------------------------------------------------------------- lists

const List& items(const Value& self) { return *self.as_list(); }
// Gives write access to the shared list behind a const Value, so a change shows in each Value that
// holds the same list. self must hold a list, because as_list() gives a null pointer for other
// types.
List& items_mut(const Value& self) { return *self.as_list(); }

// Counts a negative index from the end: with 3 items, -1 becomes 2. The result may still be out of
// range (-4 becomes -1), so callers have to check it.
std::int64_t index_of(const List& l, std::int64_t i) {
    return i < 0 ? i + static_cast<std::int64_t>(l.size()) : i;
}

// Reading outside the list gives undefined and does not grow the list.
Value element(const List& l, std::int64_t i) {
    i = index_of(l, i);
    if (i < 0 || static_cast<std::size_t>(i) >= l.size()) return Value();
    return l[static_cast<std::size_t>(i)];
}

// The text a list item sorts by: the item, or its named fields joined.
std::string sort_key(const Value& item, const List& fields) {
    if (fields.empty()) return to_lower(item.text());
    std::string key;
    bool first = true;
    for (const auto& f : fields) {
        // The separator keeps field borders apart, so that "ab" with "c" and "a" with "bc" do not
        // produce the same key.
        if (!first) key += "/*^UNLIKELY^*/";
        first = false;
        std::string name = f.text();
        if (auto h = item.as_hash()) {
            auto it = h->find(name);
            // A hash without the field adds nothing, so the item sorts as if that field were
            // empty.
            if (it != h->end()) key += it->second.text();
        } else if (auto o = item.as_object()) {
            auto v = o->call(name, {});
            // An object that returns no value for the field falls back to its own text.
            key += v ? v->text() : item.text();
        } else {
            key += item.text();
        }
    }
    // Lowercasing the finished key is what makes the sort ignore case.
    return to_lower(key);
}

// Builds each key once, sorts pairs of key and pointer, then copies the items into a new list in
// that order. Making keys inside the comparison would repeat the field lookups and object calls
// many times.
Value list_sort(const Value& self, const List& args) {
    const List& l = items(self);
    // A list of no or one item is returned as it is, so the result then shares its storage with
    // the original instead of being a copy.
    if (l.size() <= 1) return self;
    std::vector<std::pair<std::string, const Value*>> keyed;
    // The pointers lead into the list itself, so it must not change until the items have been
    // copied out.
    for (const auto& v : l) keyed.emplace_back(sort_key(v, args), &v);
    // Stable, so items with equal keys keep the order they had.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    List out;
    for (const auto& k : keyed) out.push_back(*k.second);
    return Value::list(std::move(out));
}

int num_cmp(double a, double b) { return a < b ? -1 : a > b ? 1 : 0; }

// Works like list_sort, but holds one number per field and compares them in turn rather than
// joining them. By two fields, (2, 3) comes before (2, 10), which a text comparison would reverse.
Value list_nsort(const Value& self, const List& args) {
    const List& l = items(self);
    if (l.size() <= 1) return self;
    std::vector<std::pair<std::vector<double>, const Value*>> keyed;
    for (const auto& v : l) {
        std::vector<double> keys;
        if (args.empty()) {
            keys.push_back(parse_number(sort_key(v, {})).real());
        } else {
            // Passing one field at a time keeps the separator of sort_key out of the text to be
            // parsed.
            for (const auto& f : args) keys.push_back(parse_number(sort_key(v, {f})).real());
        }
        keyed.emplace_back(std::move(keys), &v);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        // Both vectors have the same length, since each item gets one key per argument, or a
        // single key without arguments.
        for (std::size_t i = 0; i < a.first.size(); ++i) {
            int c = num_cmp(a.first[i], b.first[i]);
            if (c) return c < 0;
        }
        return false;
    });
    List out;
    for (const auto& k : keyed) out.push_back(*k.second);
    return Value::list(std::move(out));
}

// Both ends are included and a missing end means the last item. With 3 items, (0, -1) returns them
// all and (-2) returns the last two.
Value list_slice(const Value& self, const List& args) {
    const List& l = items(self);
    auto n = static_cast<std::int64_t>(l.size());
    std::int64_t from = arg(args, 0).to_int();
    std::int64_t to = arg(args, 1).defined() ? arg(args, 1).to_int() : n - 1;
    if (from < 0) from += n;
    if (to < 0) to += n;
    List out;
    // Checks the size before building anything. The order of the tests matters: to - from is known
    // not to be negative when it is cast to unsigned.
    if (to >= from && static_cast<std::uint64_t>(to - from) >= kMaxBuilt / 16)
        throw Exception("undef", "slice too large");
    // An index still below 0 here lies before the first item. It must not reach element(), which
    // would count it from the end a second time: with 3 items, a start of -5 becomes -2, and
    // element() would return the middle item.
    for (std::int64_t i = from; i <= to; ++i) out.push_back(i < 0 ? Value() : element(l, i));
    return Value::list(std::move(out));
}

// Changes the list in place and returns the items taken out. An offset past the end is pulled back
// to it, so the new items are appended.
Value list_splice(const Value& self, const List& args) {
    List& l = items_mut(self);
    auto n = static_cast<std::int64_t>(l.size());
    std::int64_t offset = arg(args, 0).to_int();
    if (offset < 0) offset += n;
    if (offset < 0) throw Exception("undef", "Modification of non-creatable array value attempted");
    offset = std::min(offset, n);
    std::int64_t length = n - offset;
    if (arg(args, 1).defined()) {
        length = arg(args, 1).to_int();
        // A negative length leaves that many items at the end: with 5 items, offset 1 and length
        // -1 remove 5 - 1 - 1 = 3 items.
        if (length < 0) length = std::max<std::int64_t>(0, n - offset + length);
    }
    length = std::min(length, n - offset);
    List removed(l.begin() + offset, l.begin() + offset + length);
    List replace;
    // A list as the sole replacement argument is spread into its items. With more arguments each
    // one is inserted as it stands, lists included.
    if (args.size() == 3 && args[2].is_list()) {
        // This must be a copy made before the erase, because the argument can be the very list
        // being changed.
        replace = *args[2].as_list();
    } else {
        for (std::size_t i = 2; i < args.size(); ++i) replace.push_back(args[i]);
    }
    l.erase(l.begin() + offset, l.begin() + offset + length);
    l.insert(l.begin() + offset, replace.begin(), replace.end());
    return Value::list(std::move(removed));
}

// Matches against the text of each item but returns the original values, so a number stays a
// number in the result.
Value list_grep(const Value& self, const List& args) {
    auto re = regex(arg(args, 0).truthy() ? arg(args, 0).text() : std::string());
    List out;
    for (const auto& v : items(self)) {
        std::string t = v.text();
        if (re->find(t, 0)) out.push_back(v);
    }
    return Value::list(std::move(out));
}

// ---------------------------------------------------------------- hashes

const Hash& hash_of(const Value& self) { return *self.as_hash(); }

// Turns each entry into a small hash with "key" and "value", in the iteration order of the hash.
Value pairs(const Hash& h) {
    List out;
    for (const auto& [k, v] : h) out.push_back(Value::hash({{"key", Value(k)}, {"value", v}}));
    return Value::list(std::move(out));
}

// Puts keys and values alternately into one list, the layout that the list method "hash" reads
// back when called without arguments.
Value flat(const Hash& h) {
    List out;
    for (const auto& [k, v] : h) {
        out.emplace_back(k);
        out.push_back(v);
    }
    return Value::list(std::move(out));
}

}  // namespace

// Each entry takes the value it is called on and the argument list. A text is treated much like a
// list of one item here, hence the size of 1 and the wrapping done by "list".
void add_scalar_vmethods(VMethodTable& t) {
    t["item"] = [](const Value& s, const List&) { return s; };
    t["list"] = [](const Value& s, const List&) { return Value::list({s}); };
    t["hash"] = [](const Value& s, const List&) { return Value::hash({{"value", s}}); };
    t["length"] = [](const Value& s, const List&) {
        // Counts characters, not bytes, the same unit that substr and chunk use for their
        // arguments.
        return Value(static_cast<std::int64_t>(char_length(s.text())));
    };
    t["size"] = [](const Value&, const List&) { return Value(1); };
    // Tests for no characters at all, so "0" is not empty although it is false.
    t["empty"] = [](const Value& s, const List&) { return Value(s.text().empty() ? 1 : 0); };
    t["defined"] = [](const Value&, const List&) { return Value(1); };
    t["upper"] = [](const Value& s, const List&) { return Value(to_upper(s.text())); };
    t["lower"] = [](const Value& s, const List&) { return Value(to_lower(s.text())); };
    t["ucfirst"] = [](const Value& s, const List&) { return Value(upper_first(s.text())); };
    t["lcfirst"] = [](const Value& s, const List&) { return Value(lower_first(s.text())); };
    t["trim"] = [](const Value& s, const List&) { return Value(trim(s.text())); };
    t["collapse"] = [](const Value& s, const List&) { return Value(collapse(s.text())); };
    t["match"] = text_match;
    // Reports just whether the pattern is found, without the captures that "match" returns.
    // Without a pattern the text itself comes back.
    t["search"] = [](const Value& s, const List& a) {
        if (!arg(a, 0).defined()) return s;
        std::string text = s.text();
        return Value::truth(regex(arg(a, 0).text())->find(text, 0).has_value());
    };
    t["repeat"] = text_repeat;
    t["replace"] = text_replace;
    t["remove"] = [](const Value& s, const List& a) {
        if (!arg(a, 0).defined()) return s;
        // Removes all matches by replacing them with nothing; there are no group references to
        // expand.
        return Value(regex_replace(s.text(), *regex(arg(a, 0).text()), "", true, false));
    };
    t["split"] = text_split;
    t["chunk"] = text_chunk;
    t["substr"] = text_substr;
    t["squote"] = [](const Value& s, const List&) { return Value(squote(s.text())); };
    t["dquote"] = [](const Value& s, const List&) { return Value(dquote(s.text())); };
    t["html"] = [](const Value& s, const List&) { return Value(html_escape(s.text())); };
    t["xml"] = [](const Value& s, const List&) { return Value(xml_escape(s.text())); };
}

void add_list_vmethods(VMethodTable& t) {
    t["item"] = [](const Value& s, const List& a) { return element(items(s), arg(a, 0).to_int()); };
    t["list"] = [](const Value& s, const List&) { return s; };
    // With an argument the items are numbered from it: ["a", "b"] with 5 gives keys 5 and 6.
    // Without one they are read as key and value in turn, where a later duplicate key replaces an
    // earlier one.
    t["hash"] = [](const Value& s, const List& a) {
        Hash h;
        const List& l = items(s);
        if (!a.empty()) {
            std::int64_t n = a[0].to_int();
            for (const auto& v : l) h[std::to_string(n++)] = v;
        } else {
            // With an odd count the last key has no partner and gets undefined.
            for (std::size_t i = 0; i < l.size(); i += 2) h[l[i].text()] = i + 1 < l.size() ? l[i + 1] : Value();
        }
        return Value::hash(std::move(h));
    };
    t["push"] = [](const Value& s, const List& a) {
        List& l = items_mut(s);
        l.insert(l.end(), a.begin(), a.end());
        return Value("");
    };
    t["pop"] = [](const Value& s, const List&) {
        List& l = items_mut(s);
        if (l.empty()) return Value();
        Value v = std::move(l.back());
        l.pop_back();
        return v;
    };
    t["unshift"] = [](const Value& s, const List& a) {
        List& l = items_mut(s);
        // Inserting the range in one go keeps the order of the arguments: 1, 2 put before [3]
        // gives [1, 2, 3].
        l.insert(l.begin(), a.begin(), a.end());
        return Value("");
    };
    t["shift"] = [](const Value& s, const List&) {
        List& l = items_mut(s);
        if (l.empty()) return Value();
        Value v = std::move(l.front());
        l.erase(l.begin());
        return v;
    };
    // The highest valid index, so an empty list gives -1.
    t["max"] = [](const Value& s, const List&) { return Value(static_cast<std::int64_t>(items(s).size()) - 1); };
    t["size"] = [](const Value& s, const List&) { return Value(static_cast<std::int64_t>(items(s).size())); };
    t["empty"] = [](const Value& s, const List&) { return Value(items(s).empty() ? 1 : 0); };
    t["defined"] = [](const Value& s, const List& a) {
        if (a.empty()) return Value(1);
        // Rejects a word as an index before to_int() turns it into some number and an unrelated
        // item gets tested.
        if (!looks_like_number(a[0])) return Value();
        return Value::truth(element(items(s), a[0].to_int()).defined());
    };
    // Without a count this returns the item itself, with one it returns a list, even for a count
    // of 1. A count beyond the size is filled up with undefined, and one of 0 or less gives an
    // empty list.
    t["first"] = [](const Value& s, const List& a) {
        const List& l = items(s);
        if (a.empty()) return element(l, 0);
        List out;
        // The cap bounds the loop, which runs by the requested count and not by the size of the
        // list.
        std::int64_t n = std::min<std::int64_t>(a[0].to_int(), static_cast<std::int64_t>(kMaxBuilt / 16));
        for (std::int64_t i = 0; i < n; ++i) out.push_back(element(l, i));
        return Value::list(std::move(out));
    };
    t["last"] = [](const Value& s, const List& a) {
        const List& l = items(s);
        if (a.empty()) return element(l, -1);
        List out;
        std::int64_t n = std::min<std::int64_t>(a[0].to_int(), static_cast<std::int64_t>(kMaxBuilt / 16));
        auto size = static_cast<std::int64_t>(l.size());
        // Runs from the oldest wanted item to the last, so the original order is kept. Asking for
        // 3 of ["a", "b"] gives undefined, "a", "b".
        for (std::int64_t i = -n; i <= -1; ++i) out.push_back(i + size < 0 ? Value() : element(l, i));
        return Value::list(std::move(out));
    };
    t["reverse"] = [](const Value& s, const List&) {
        List out(items(s).rbegin(), items(s).rend());
        return Value::list(std::move(out));
    };
    t["grep"] = list_grep;
    t["join"] = [](const Value& s, const List& a) {
        // The space applies when the separator is undefined; an empty text is respected and joins
        // the items directly.
        std::string sep = arg(a, 0).defined() ? arg(a, 0).text() : " ";
        std::string out;
        bool first = true;
        for (const auto& v : items(s)) {
            if (!first) out += sep;
            first = false;
            // An undefined item adds no text but keeps its separators: 1, undefined, 2 joined with
            // "," gives "1,,2".
            v.append_to(out);
        }
        return Value(std::move(out));
    };
    t["sort"] = list_sort;
    t["nsort"] = list_nsort;
    t["unique"] = [](const Value& s, const List&) {
        // Items count as equal when their texts are, so the number 1 and the text "1" are
        // duplicates. The first one stays, in its original place.
        std::set<std::string> seen;
        List out;
        for (const auto& v : items(s))
            if (seen.insert(v.text()).second) out.push_back(v);
        return Value::list(std::move(out));
    };
    // Appends the defined items of each list argument to this list itself and skips arguments that
    // are not lists. "merge" does the same on a copy and leaves this list alone.
    t["import"] = [](const Value& s, const List& a) {
        List& l = items_mut(s);
        for (const auto& v : a)
            if (auto other = v.as_list()) {
                // The argument may be this same list; pushing into it while looping over it would
                // invalidate the iterators.
                List copy = *other;
                for (auto& e : copy)
                    if (e.defined()) l.push_back(std::move(e));
            }
        return s;
    };
    t["merge"] = [](const Value& s, const List& a) {
        List out = items(s);
        for (const auto& v : a)
            if (auto other = v.as_list())
                for (const auto& e : *other)
                    if (e.defined()) out.push_back(e);
        return Value::list(std::move(out));
    };
    t["slice"] = list_slice;
    t["splice"] = list_splice;
}

void add_hash_vmethods(VMethodTable& t) {
    t["item"] = [](const Value& s, const List& a) {
        std::string key = arg(a, 0).text();
        // Looks up with find() because operator[] would add the missing key to the hash.
        auto it = hash_of(s).find(key);
        return it == hash_of(s).end() ? Value() : it->second;
    };
    t["hash"] = [](const Value& s, const List&) { return s; };
    t["size"] = [](const Value& s, const List&) { return Value(static_cast<std::int64_t>(hash_of(s).size())); };
    t["empty"] = [](const Value& s, const List&) { return Value(hash_of(s).empty() ? 1 : 0); };
    t["each"] = [](const Value& s, const List&) { return flat(hash_of(s)); };
    t["items"] = [](const Value& s, const List&) { return flat(hash_of(s)); };
    t["keys"] = [](const Value& s, const List&) {
        List out;
        for (const auto& kv : hash_of(s)) out.emplace_back(kv.first);
        return Value::list(std::move(out));
    };
    t["values"] = [](const Value& s, const List&) {
        List out;
        for (const auto& kv : hash_of(s)) out.push_back(kv.second);
        return Value::list(std::move(out));
    };
    t["pairs"] = [](const Value& s, const List&) { return pairs(hash_of(s)); };
    // An argument other than "keys", "values" or "each", or none at all, gives the list of pairs.
    t["list"] = [](const Value& s, const List& a) {
        std::string what = arg(a, 0).text();
        List out;
        if (what == "keys") {
            for (const auto& kv : hash_of(s)) out.emplace_back(kv.first);
        } else if (what == "values") {
            for (const auto& kv : hash_of(s)) out.push_back(kv.second);
        } else if (what == "each") {
            return flat(hash_of(s));
        } else {
            return pairs(hash_of(s));
        }
        return Value::list(std::move(out));
    };
    // Tests for the key alone, so an entry holding undefined exists; "defined" also looks at the
    // value.
    t["exists"] = [](const Value& s, const List& a) {
        return Value::truth(hash_of(s).count(arg(a, 0).text()) > 0);
    };
    t["defined"] = [](const Value& s, const List& a) {
        if (a.empty()) return Value(1);
        auto it = hash_of(s).find(a[0].text());
        return Value::truth(it != hash_of(s).end() && it->second.defined());
    };
    t["delete"] = [](const Value& s, const List& a) {
        // Erasing a key that is absent does nothing, so no check is needed.
        for (const auto& k : a) s.as_hash()->erase(k.text());
        return Value();
    };
    t["import"] = [](const Value& s, const List& a) {
        if (auto other = arg(a, 0).as_hash()) {
            // The values are moved out in the loop, so a copy is needed to keep the argument
            // intact, and also for a hash imported into itself.
            Hash copy = *other;
            // Keys found in both hashes take the imported value.
            for (auto& [k, v] : copy) (*s.as_hash())[k] = std::move(v);
        }
        return Value("");
    };
    // Returns the keys, ordered by the lowercased text of their values: a = "Pear" and b = "apple"
    // give b, a. Equal values stay in the iteration order of the hash.
    t["sort"] = [](const Value& s, const List&) {
        std::vector<std::pair<std::string, std::string>> keyed;
        for (const auto& [k, v] : hash_of(s)) keyed.emplace_back(to_lower(v.text()), k);
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        List out;
        for (auto& k : keyed) out.emplace_back(std::move(k.second));
        return Value::list(std::move(out));
    };
    // Like "sort", but compares the values as numbers: a = 10 and b = 9 give b, a, while comparing
    // them as text would give a, b.
    t["nsort"] = [](const Value& s, const List&) {
        std::vector<std::pair<double, std::string>> keyed;
        for (const auto& [k, v] : hash_of(s)) keyed.emplace_back(v.number(), k);
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        List out;
        for (auto& k : keyed) out.emplace_back(std::move(k.second));
        return Value::list(std::move(out));
    };
}

}  // namespace tt2::detail
