// Documents made by Perl's Sereal (at protocol 3 and at its default) decoded
// by ours, and documents we make decoded by Perl.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "sereal/Decoder.hpp"
#include "sereal/Encoder.hpp"
#include "Perl.hpp"

namespace {

using json = nlohmann::json;
using Kind = sereal::Error::Kind;
using sereal_test::hex;
using sereal_test::run_perl;
using sereal_test::unhex;

// Reads a JSON list of [encoder options, data expression, header expression]
// and writes, per case, the hex of the document at protocol 3 and at the
// encoder's default protocol.
const char* const kPerlEncode = R"PERL(
use strict; use warnings; no warnings qw(experimental::builtin once);
use Sereal::Encoder; use JSON::XS; use Scalar::Util qw(weaken);
package Frozen { sub new { bless { v => 1 }, shift } sub FREEZE { 'x' } }
my ($in, $out) = @ARGV;
open my $fh, '<', $in or die "$in: $!"; local $/; my $cases = decode_json(<$fh>);
my @res;
for my $c (@$cases) {
  my ($opts, $expr, $hdr) = @$c;
  my @docs;
  for my $v (3, undef) {
    my %o = eval "($opts)"; die $@ if $@;
    my $enc = Sereal::Encoder->new({ %o, defined $v ? (protocol_version => $v) : () });
    my $data = eval $expr; die "$expr: $@" if $@;
    my @h = length $hdr ? (eval $hdr) : ();
    push @docs, unpack('H*', $enc->encode($data, @h));
  }
  push @res, \@docs;
}
open my $o, '>', $out or die; print $o encode_json(\@res);
)PERL";

// One row of the table. The options, expr and header strings are evaluated by kPerlEncode;
// expected and refused are checked on this side. A row with refused set must fail with that kind,
// and its expected value is then ignored.
struct PerlCase {
    const char* name;
    const char* options;  // Perl encoder options
    const char* expr;     // the data, as a Perl expression
    json expected;        // the decoded value, unless refused
    std::optional<Kind> refused = std::nullopt;
    // When this is empty the script calls encode with the data alone, so the document carries no
    // user metadata.
    const char* header = "";  // user metadata, as a Perl expression
};

// Wraps the number 1 in the given number of arrays: 0 gives 1, and 2 gives [[1]]. The scalar
// doesn't count as a level, which is why 100 is the deepest value the decoder takes and 101 is
// refused.
json nested_arrays(int levels) {
    json v = 1;
    for (int i = 0; i < levels; ++i) v = json::array({v});
    return v;
}

// Builds the rows for DecodesDocumentsMadeByPerl. In the expected values nlohmann reads a brace
// list as an object when each element is a pair that starts with a string, so {{"kk", 1}} is an
// object and {1, 2} an array. Lists that could be taken for the wrong one are spelled json::array.
std::vector<PerlCase> perl_cases() {
    // Twenty keys are more than the 15 that Sereal's short hash form can count, so this one needs
    // the long form with its separate length.
    json k20 = json::object();
    for (int i = 1; i <= 20; ++i) k20["k" + std::to_string(i)] = i;
    // References leave no trace in the decoded value: a shared array comes back as equal copies at
    // each place, and a reference to a reference to 1 as plain 1. A cycle has no such finite
    // expansion, so the cyclic rows expect Refused.
    return {
        {"undef", "", "undef", nullptr},
        {"booleans", "", "sub { \\@_ }->(!!1, !!0, undef)", json::array({true, false, nullptr})},
        {"builtin booleans", "", "[builtin::true(), builtin::false()]", nullptr},  // checked below
        {"small ints", "", "[0, 15, -1, -16]", json::array({0, 15, -1, -16})},
        {"varint and zigzag", "", "[16, 300, -17, -300]", json::array({16, 300, -17, -300})},
        {"64-bit limits", "", "[18446744073709551615, -9223372036854775808, 9223372036854775807]",
         json::array({std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::int64_t>::min(),
                      std::numeric_limits<std::int64_t>::max()})},
        {"float and double", "", "[1.5, 0.1, -2.5e-300]", json::array({1.5, 0.1, -2.5e-300})},
        {"short and long strings", "", "['', 'abc', 'x' x 31, 'y' x 32, 'z' x 300]",
         json::array({"", "abc", std::string(31, 'x'), std::string(32, 'y'), std::string(300, 'z')})},
        {"byte strings stay bytes", "", "[\"\\xe9t\\xe9\", \"\\x00\\xff\"]",
         json::array({"\xe9t\xe9", std::string("\x00\xff", 2)})},
        {"UTF-8 strings", "", "[\"\\x{263a}\", \"caf\\x{e9}\\x{263a}\"]",
         json::array({"\xe2\x98\xba", "caf\xc3\xa9\xe2\x98\xba"})},
        {"arrays and hashes, short and long", "",
         "{ a => [1,2], e => [], h => {}, l => [0..16], k20 => { map { (\"k$_\" => $_) } 1..20 } }",
         {{"a", {1, 2}}, {"e", json::array()}, {"h", json::object()},
          {"l", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}}, {"k20", k20}}},
        {"repeated keys (COPY)", "", "[{ kk => 1 }, { kk => 2 }, { kk => 3 }]",
         json::array({{{"kk", 1}}, {{"kk", 2}}, {{"kk", 3}}})},
        {"dedupe_strings (COPY)", "dedupe_strings => 1", "['abcd', 'abcd', ['abcd']]",
         json::array({"abcd", "abcd", json::array({"abcd"})})},
        {"aliased_dedupe_strings (ALIAS)", "aliased_dedupe_strings => 1", "['abcd', 'abcd']",
         json::array({"abcd", "abcd"})},
        {"shared array (REFP)", "", "do { my $x = [1, { a => 2 }]; [$x, $x, { again => $x }] }",
         json::array({{1, {{"a", 2}}}, {1, {{"a", 2}}}, {{"again", {1, {{"a", 2}}}}}})},
        {"shared scalar ref (REFP)", "", "do { my $s = 'str'; [\\$s, \\$s] }", json::array({"str", "str"})},
        {"aliased scalars (ALIAS)", "", "do { my $s = 'str'; sub { \\@_ }->($s, $s) }",
         json::array({"str", "str"})},
        {"tracked reference (REFN)", "", "do { my $r = [1, 2]; my $s = \\$r; [\\$s, \\$s, $r] }",
         json::array({{1, 2}, {1, 2}, {1, 2}})},
        {"reference to a reference", "", "\\\\1", 1},
        {"user metadata is skipped", "", "[1]", json::array({1}), std::nullopt, "{ meta => [1, 2] }"},
        {"depth 100", "", "do { my $v = 1; $v = [$v] for 1..100; $v }", nested_arrays(100)},
        {"depth 101", "", "do { my $v = 1; $v = [$v] for 1..101; $v }", nullptr, Kind::Limit},
        {"depth 101 of hashes", "", "do { my $v = 1; $v = { k => $v } for 1..101; $v }", nullptr, Kind::Limit},
        {"object", "", "bless { a => 1 }, 'Foo'", nullptr, Kind::Refused},
        {"object by class offset (OBJECTV)", "", "[bless({}, 'Foo'), bless([], 'Foo')]", nullptr, Kind::Refused},
        {"frozen object", "freeze_callbacks => 1", "Frozen->new", nullptr, Kind::Refused},
        {"regular expression", "", "qr/ab/i", nullptr, Kind::Refused},
        {"Snappy body", "compress => Sereal::Encoder::SRL_SNAPPY(), compress_threshold => 0", "[('abc') x 20]",
         nullptr, Kind::Refused},
        {"zlib body", "compress => Sereal::Encoder::SRL_ZLIB(), compress_threshold => 0", "[('abc') x 20]",
         nullptr, Kind::Refused},
        {"zstd body", "compress => Sereal::Encoder::SRL_ZSTD(), compress_threshold => 0", "[('abc') x 20]",
         nullptr, Kind::Refused},
        {"cycle", "", "do { my $a = []; push @$a, $a; $a }", nullptr, Kind::Refused},
        {"weakened cycle", "", "do { my $h = {}; $h->{me} = $h; weaken($h->{me}); $h }", nullptr, Kind::Refused},
        {"self-referencing scalar", "", "do { my $r; $r = \\$r; $r }", nullptr, Kind::Refused},
    };
}

// Sends the whole table to Perl in one run and gets back, per row, a pair of hex documents: index
// 0 at protocol 3, index 1 at the default protocol. An expression that fails to evaluate ends the
// script with an error, so run_perl throws and no row is checked.
TEST(SerealPerl, DecodesDocumentsMadeByPerl) {
    const auto cases = perl_cases();
    json request = json::array();
    // The order of the three strings must match the list that kPerlEncode unpacks into $opts,
    // $expr and $hdr.
    for (const auto& c : cases) request.push_back({c.options, c.expr, c.header});
    const json docs = json::parse(run_perl(kPerlEncode, request.dump()));
    // This has to be fatal, because the loop indexes docs by the row number and a const json array
    // isn't bounds-checked by operator[].
    ASSERT_EQ(docs.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        for (std::size_t p = 0; p < 2; ++p) {
            // Both documents of a row go through the same checks, so the trace is what tells a
            // failure's row and protocol.
            SCOPED_TRACE(std::string(c.name) + (p == 0 ? " (protocol 3)" : " (default protocol)"));
            const std::string doc = unhex(docs[i][p].get<std::string>());
            if (c.refused) {
                // EXPECT_THROW would only check the type; catching the error by hand gives access
                // to its kind, which separates Limit from Refused.
                try {
                    sereal::decode(doc);
                    // Unlike FAIL, this doesn't return from the test, so the remaining rows still
                    // run.
                    ADD_FAILURE() << "decoded";
                } catch (const sereal::Error& e) {
                    EXPECT_EQ(e.kind(), *c.refused) << e.what();
                }
            } else if (std::string(c.name) == "builtin booleans") {
                // Protocol 5 writes them as booleans; protocol 3 as 1 and "".
                const json expected = p == 0 ? json::array({1, ""}) : json::array({true, false});
                EXPECT_EQ(sereal::decode(doc), expected);
            } else {
                EXPECT_EQ(sereal::decode(doc), c.expected);
            }
        }
    }
}

// Decodes each hex line with the options the panel uses and writes it back,
// encoded again at Perl's default protocol, or ERR when it was refused.
const char* const kPerlReencode = R"PERL(
use strict; use warnings;
use Sereal::Encoder; use Sereal::Decoder;
my ($in, $out) = @ARGV;
open my $fh, '<', $in or die; open my $o, '>', $out or die;
my $dec = Sereal::Decoder->new({ refuse_objects => 1, no_bless_objects => 1, validate_utf8 => 1,
                                 refuse_snappy => 1, max_recursion_depth => 100 });
my $enc = Sereal::Encoder->new;
while (my $line = <$fh>) {
  chomp $line;
  my $v = eval { $dec->decode(pack 'H*', $line) };
  print $o ($@ ? "ERR" : unpack('H*', $enc->encode($v))), "\n";
}
)PERL";

// Takes each value through our encoder, Perl's decoder, Perl's encoder and our decoder, then
// compares it with the start. Numbers of different types compare equal in nlohmann when their
// values match (3.0 and 3), but true and 1 don't, so booleans have to come back as booleans.
TEST(SerealPerl, PerlDecodesOurDocuments) {
    json big_object = json::object();
    // Sixteen keys here and fifteen below lie on either side of the limit of the short hash form.
    for (int i = 0; i < 16; ++i) big_object["key" + std::to_string(i)] = i;
    json small_object = json::object();
    for (int i = 0; i < 15; ++i) small_object["key" + std::to_string(i)] = "v";
    json many = json::array();
    // Runs from -3000000 to 999 * 7919 - 3000000 = 4911081 and changes sign between i = 378
    // (-6618) and i = 379 (1301), so both signs and several varint lengths occur in one long
    // array.
    for (int i = 0; i < 1000; ++i) many.push_back(i * 7919 - 3000000);
    // The integers sit at the edges of the forms: 15 and -16 are the last that fit in a tag byte,
    // 127 and 16383 the last that fit in one and two varint bytes. The strings of 31 and 32 bytes
    // do the same for the short string form.
    const std::vector<json> values = {
        nullptr,
        true,
        false,
        json::array({0, 15, 16, -1, -16, -17, 127, 128, 16383, 16384}),
        json::array({std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
                     std::numeric_limits<std::uint64_t>::max()}),
        json::array({1.5, 0.1, 1e300, -2.5e-300, 3.0}),
        json::array({"", "short", std::string(31, 'a'), std::string(32, 'b'), std::string(300, 'c')}),
        json::array({std::string("\x00\xff\xfe", 3), "caf\xc3\xa9 \xe2\x98\xba"}),
        json::array({json::array(), json::object(), many}),
        big_object,
        small_object,
        {{"", 1}, {"\xff", 2}, {"nested", {{"a", {{"b", json::array({true, nullptr})}}}}}},
        {{"_return", json::array({1, "two", {{"three", 3}}})}},
        nested_arrays(100),
    };
    for (int version : {3, 4}) {
        std::string request;
        // Hex keeps the request to one document per line even when a document contains newline or
        // NUL bytes.
        for (const auto& v : values) request += hex(sereal::encode(v, {version})) + "\n";
        // The extra document goes last, where lines.back() finds it. Our encoder has to accept 101
        // levels for this, so ENCODE_MAX_DEPTH can't drop below 101 without an exception here.
        request += hex(sereal::encode(nested_arrays(101), {version})) + "\n";
        const std::string answer = run_perl(kPerlReencode, request);
        std::vector<std::string> lines;
        // Cuts the answer at its newlines: "ab\nERR\n" gives "ab" and "ERR". Text after the last
        // newline would be dropped, but the script ends each answer with one.
        for (std::size_t start = 0, nl; (nl = answer.find('\n', start)) != std::string::npos; start = nl + 1)
            lines.push_back(answer.substr(start, nl - start));
        // One line per value plus the one for the document that is too deep; the indexing below
        // relies on it.
        ASSERT_EQ(lines.size(), values.size() + 1);
        for (std::size_t i = 0; i < values.size(); ++i) {
            SCOPED_TRACE("protocol " + std::to_string(version) + ", value " + std::to_string(i));
            // Fatal, since unhex would turn the letters of ERR into a meaningless byte instead of
            // reporting the refusal.
            ASSERT_NE(lines[i], "ERR");
            EXPECT_EQ(sereal::decode(unhex(lines[i])), values[i]);
        }
        EXPECT_EQ(lines.back(), "ERR") << "Perl's decoder refuses 101 levels, as ours does";
    }
}

// Our encoding of plain data is byte for byte what Perl's encoder writes at
// the same protocol, with sorted keys.
const char* const kPerlCanonical = R"PERL(
use strict; use warnings;
use Sereal::Encoder; use JSON::XS;
my ($in, $out) = @ARGV;
open my $fh, '<', $in or die; local $/; my ($v, $exprs) = @{ decode_json(<$fh>) };
my $enc = Sereal::Encoder->new({ protocol_version => $v, sort_keys => 1 });
open my $o, '>', $out or die;
print $o unpack('H*', $enc->encode(eval($_) // die $@)), "\n" for @$exprs;
)PERL";

// Each row states the same data twice, as a Perl expression and as json, and the two encodings
// must agree in each byte. That works for objects because json keeps its keys sorted and the
// script sets sort_keys; Perl's own hash order isn't stable.
TEST(SerealPerl, EncodesPlainDataAsPerlDoes) {
    const std::vector<std::pair<const char*, json>> cases = {
        {"[0, 15, 16, -1, -16, -17, 300, -300]", json::array({0, 15, 16, -1, -16, -17, 300, -300})},
        {"[1.5, 0.1, -0.5]", json::array({1.5, 0.1, -0.5})},
        {"['', 'abc', 'x' x 31, 'y' x 32]", json::array({"", "abc", std::string(31, 'x'), std::string(32, 'y')})},
        {"[[], [1], [0..15], [0..16]]",
         json::array({json::array(), json::array({1}), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
                      {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}})},
        {"{ b => { c => [2] }, a => 1 }", {{"b", {{"c", {2}}}}, {"a", 1}}},
        {"+{ map { ($_ => $_) } 'a'..'p' }", [] {
             json o = json::object();
             // The letters a to p make sixteen entries, one more than the short hash form holds.
             for (char c = 'a'; c <= 'p'; ++c) o[std::string(1, c)] = std::string(1, c);
             return o;
         }()},
    };
    for (int version : {3, 4}) {
        // Has the shape [version, [expressions]], which the script unpacks into $v and $exprs.
        json request = json::array({version, json::array()});
        for (const auto& [expr, value] : cases) request[1].push_back(expr);
        const std::string answer = run_perl(kPerlCanonical, request.dump());
        std::size_t start = 0;
        // The answer lines come in the order of the cases, so start walks through the text in step
        // with this loop.
        for (const auto& [expr, value] : cases) {
            const std::size_t nl = answer.find('\n', start);
            // Without this stop a missing line would leave nl at npos, start would wrap round to
            // 0, and the next case would be compared with the first line again.
            ASSERT_NE(nl, std::string::npos);
            EXPECT_EQ(hex(sereal::encode(value, {version})), answer.substr(start, nl - start))
                << expr << " at protocol " << version;
            start = nl + 1;
        }
    }
}

}  // namespace
