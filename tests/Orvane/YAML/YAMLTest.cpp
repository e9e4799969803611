/*
 * Compares the YAML reader and writer with Perl's YAML::Syck, run as a command on files in a
 * temporary directory. Both sides are turned into canonical JSON, so key order does not matter.
 * Scalars come back from YAML as texts, so as_texts converts the original data before it is
 * compared. The later tests cover input that must be refused, and the file functions with their
 * limits. Perl with YAML::Syck and JSON::XS has to be installed, or the comparisons fail.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Orvane/Exception.hpp"
#include "Orvane/JSON.hpp"
#include "Orvane/YAML.hpp"
#include "tests/support/TempDir.hpp"

using nlohmann::json;
using orvane_test::spit;
using orvane_test::TempDir;
namespace Y = Orvane::YAML;
namespace X = Orvane::Exception;

namespace {

// Returns what the command wrote to standard output. Its exit status is not looked at, so a
// command that fails at once gives an empty text.
std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

// The reference reader's view of a YAML file, as canonical JSON.
std::string syck_load(const std::string& file) {
    // Undefining $/ makes <> read the whole file at once, and allow_nonref permits a bare scalar
    // at the top. The file name is not quoted for the shell, so it must be a plain path.
    return run("perl -MYAML::Syck -MJSON::XS -e 'local $/; my $d = YAML::Syck::Load(<>); "
               "print JSON::XS->new->canonical->allow_nonref->encode($d)' " + file);
}

// The reference writer's text of a JSON document.
std::string syck_dump(const std::string& json_file) {
    // Sorted keys keep the text the same from run to run.
    return run("perl -MYAML::Syck -MJSON::XS -e 'local $/; $YAML::Syck::SortKeys = 1; "
               "print YAML::Syck::Dump(JSON::XS->new->utf8->allow_nonref->decode(<>))' " + json_file);
}

// What a document of the panel looks like after a YAML round trip: every
// scalar a text, booleans 1 and 0.
json as_texts(const json& v) {
    // Containers are rebuilt recursively. Keys stay as they are, since only values change their
    // type.
    if (v.is_object()) {
        json o = json::object();
        for (auto it = v.begin(); it != v.end(); ++it) o[it.key()] = as_texts(it.value());
        return o;
    }
    if (v.is_array()) {
        json a = json::array();
        for (const auto& e : v) a.push_back(as_texts(e));
        return a;
    }
    // Null is the one scalar that stays distinct, because YAML writes it as "~".
    if (v.is_null()) return v;
    if (v.is_boolean()) return v.get<bool>() ? "1" : "0";
    if (v.is_string()) return v;
    // Only numbers are left here, and they become their JSON text: 42 gives "42", 1.5 gives "1.5".
    return Orvane::JSON::Dump(v);
}

}  // namespace

TEST(YAMLLoad, AgreesWithTheReferenceReader) {
    // No expected values are written down; whatever the reference reader makes of each document is
    // the answer.
    const std::vector<std::string> docs = {
        "---\na: 1\nb: ~\nc:\nd: ''\nl: true\nm: null\nn: 1.50\no: 'it''s'\n",
        "g: [1, two, {k: v}]\nh: |\n  block\n  text\ni: >\n  folded\n  text\n",
        "f: !!perl/hash:Foo::Bar\n  x: 1\ny: !Some::Class [1]\n",
        "j: &anc\n  - 1\n  - {deep: [x]}\nk: *anc\n",
        "- a\n- - b\n  - c\n-\n  k: \"q\\\"t\\n\"\n- \"tab\\there\"\n",
        "--- scalar\n", "--- 1\n--- 2\n", "key with space: 1\n\"\": empty\n\"k:\": colon\n",
        "list:\n- one\n- two\nempty_list: []\nempty_map: {}\n",
    };
    TempDir dir;
    for (size_t i = 0; i < docs.size(); ++i) {
        const std::string f = dir / ("d" + std::to_string(i));
        spit(f, docs[i]);
        EXPECT_EQ(Orvane::JSON::canonical_dump(Y::Load(docs[i])), syck_load(f)) << docs[i];
    }
    // Empty text is null here, while an empty file makes LoadFile throw.
    EXPECT_TRUE(Y::Load("").is_null());
    // The word null stays a text; only "~" becomes a null value.
    EXPECT_EQ(Y::Load("a: null\nb: nullx\nc: ~\n"), (json{{"a", "null"}, {"b", "nullx"}, {"c", nullptr}}));
}

TEST(YAMLDump, TheReferenceReaderLoadsWhatWeWriteAndWeLoadWhatItWrites) {
    // Many of these would change if written bare: "~" would become null, " x" would lose its
    // space, "a: b" would turn into a map and "#c" into a comment.
    const json data = {
        {"plain", "hello world"}, {"empty", ""}, {"tilde", "~"}, {"null_text", "null"}, {"yes", "yes"},
        {"lead", " x"}, {"trail", "x "}, {"colon", "a: b"}, {"dash", "- x"}, {"hash", "#c"}, {"mid", "x#y"},
        {"quote", "it's"}, {"dq", "\"q\""}, {"tab", "a\tb"}, {"nl", "two\nlines\n"}, {"ctl", "\x01\x7f"},
        {"utf8", "caf\xc3\xa9"}, {"brackets", "[a]"}, {"braces", "{a}"}, {"star", "*x"}, {"amp", "&x"},
        {"bang", "!x"}, {"pct", "%x"}, {"at", "@x"}, {"tick", "`x"}, {"pipe", "|"}, {"gt", ">"}, {"q", "?"},
        {"dots", "..."}, {"dashes", "---"}, {"comma", "a,b"}, {"bs", "a\\b"}, {"neg", "-5"}, {"num", 42},
        {"float", 1.5}, {"t", true}, {"f", false}, {"nothing", nullptr}, {"list", {1, "two", json::array()}},
        {"map", {{"k", {{"deep", {"x", {{"y", "z"}}}}}}, {"e", json::object()}}}, {"key: colon", 1},
        {"", "empty key"},
    };
    TempDir dir;
    const std::string ours = Y::Dump(data);
    spit(dir / "ours.yaml", ours);
    const json expected = as_texts(data);
    // First direction: the reference reader must understand our text, and so must our own reader.
    EXPECT_EQ(syck_load(dir / "ours.yaml"), Orvane::JSON::canonical_dump(expected)) << ours;
    EXPECT_EQ(Y::Load(ours), expected) << ours;

    json without_booleans = data;  // JSON::XS booleans would dump as objects
    without_booleans.erase("t");
    without_booleans.erase("f");
    spit(dir / "data.json", Orvane::JSON::Dump(without_booleans));
    const std::string theirs = syck_dump(dir / "data.json");
    // An empty result means that the Perl command failed, so there is nothing to compare.
    ASSERT_FALSE(theirs.empty());
    EXPECT_EQ(Y::Load(theirs), as_texts(without_booleans)) << theirs;

    // Dump must also take documents whose top level is not a filled map.
    for (const json& top : {json("scalar"), json::array(), json::object(), json(nullptr), json::array({nullptr})}) {
        spit(dir / "top.yaml", Y::Dump(top));
        EXPECT_EQ(syck_load(dir / "top.yaml"), Orvane::JSON::canonical_dump(as_texts(top))) << Y::Dump(top);
    }
    EXPECT_EQ(Y::Dump(json{{"a", {1, 2}}}), "---\na:\n  - 1\n  - 2\n");
    // The byte 0xff does not occur in UTF-8. The JSON library throws on it by default when
    // dumping, but Y::Dump must not.
    EXPECT_NO_THROW(Y::Dump(json("bad \xff utf8")));
}

TEST(YAMLLoad, HostileInputIsRefused) {
    // Nine levels of tenfold aliases: a billion values from 400 bytes.
    std::string bomb = "a: &a [1,1,1,1,1,1,1,1,1,1]\n";
    // Each new list holds ten aliases of the one before: a has 10 values, b0 stands for 100 and b1
    // for 1000. The limit must act before these are expanded.
    std::string prev = "a";
    for (int i = 0; i < 9; ++i) {
        const std::string name = "b" + std::to_string(i);
        bomb += name + ": &" + name + " [";
        for (int k = 0; k < 10; ++k) bomb += (k ? ",*" : "*") + prev;
        bomb += "]\n";
        prev = name;
    }
    EXPECT_THROW(Y::Load(bomb), X::YAMLParseError);
    // A parser that recurses for each bracket could run out of stack, so the refusal has to come
    // as an exception.
    EXPECT_THROW(Y::Load(std::string(100000, '[')), X::YAMLParseError);
    std::string nested;
    // Line i is indented by 2 * i spaces, giving 600 nested maps. The text is well formed, so only
    // a limit on depth can refuse it.
    for (int i = 0; i < 600; ++i) nested += std::string(static_cast<size_t>(i) * 2, ' ') + "k:\n";
    EXPECT_THROW(Y::Load(nested), X::YAMLParseError);
    EXPECT_THROW(Y::Load("a: [1"), X::YAMLParseError);
    try {
        Y::Load("password: s3cret\n  bad: [");
    } catch (const X::YAMLParseError& e) {
        // The error must not quote the input, since a file that fails to parse may hold passwords.
        EXPECT_EQ(X::get_string(e).find("s3cret"), std::string::npos);
    }
}

TEST(YAMLFiles, LimitsEmptyFilesAndDumpFile) {
    TempDir dir;
    std::string big = "k: ";
    // Brings the file to exactly 70000 bytes: "k: ", 69996 letters and a newline.
    big += std::string(70000 - big.size() - 1, 'v') + "\n";
    spit(dir / "big", big);
    int fd = ::open((dir / "big").c_str(), O_RDONLY | O_CLOEXEC);
    // Reading from a descriptor stops at 65535 bytes. Without the 3 of "k: " that leaves 65532
    // letters; the newline was cut off.
    EXPECT_EQ(Y::SafeLoadFile(fd)["k"].get<std::string>().size(), 65535u - 3);
    // The offset shows that nothing beyond the limit was read from the descriptor.
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 65535);
    ::close(fd);
    // Loading by path has no such cut: only "k: " and the newline are missing from the 70000.
    EXPECT_EQ(Y::SafeLoadFile(dir / "big")["k"].get<std::string>().size(), 70000u - 4);
    spit(dir / "empty", "");
    EXPECT_THROW(Y::LoadFile(dir / "empty"), X::Empty);
    // A missing file gives the same exception as an empty one, so a caller cannot tell them apart
    // by type.
    EXPECT_THROW(Y::LoadFile(dir / "missing"), X::Empty);

    EXPECT_TRUE(Y::DumpFile(dir / "out.yaml", json{{"a", "b"}}));
    EXPECT_EQ(Y::LoadFile(dir / "out.yaml"), (json{{"a", "b"}}));
    // A failed write is reported by the return value and not by an exception.
    EXPECT_FALSE(Y::DumpFile(dir / "no/dir.yaml", json{{"a", "b"}}));
}
