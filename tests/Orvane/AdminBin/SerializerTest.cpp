/*
 * Checks the JSON readers and writers with good and bad input. The Safe readers refuse bytes that
 * are not UTF-8, the plain string reader keeps them, and a dump followed by a load gives the same
 * value back.
 */
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Orvane/AdminBin/Serializer.hpp"
#include "Orvane/Exception.hpp"
#include "tests/support/TempDir.hpp"

using nlohmann::json;
namespace Ser = Orvane::AdminBin::Serializer;
namespace X = Orvane::Exception;

TEST(AdminBinSerializer, StrictUTF8AndLimitsOnUntrustedAnswers) {
    EXPECT_EQ(Ser::SafeLoad(R"({"a":"caf\u00e9","b":"é"})")["a"], "café");
    EXPECT_THROW(Ser::SafeLoad("[\"\xff\"]"), X::JSONParseError);
    EXPECT_EQ(Ser::Load("[\"\xff\"]")[0], "\xff") << "the plain reader takes bytes as they are";
    EXPECT_THROW(Ser::SafeLoad("[1,]"), X::JSONParseError) << "no relaxed syntax";

    orvane_test::TempDir dir;
    const std::string big = "[\"" + std::string(70000, 'x') + "\"]";
    orvane_test::spit(dir / "big", big);
    // The file holds 70004 bytes, so a read through the descriptor that stops at 65535 ends inside
    // the string and cannot parse.
    int fd = ::open((dir / "big").c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_THROW(Ser::SafeLoadFile(fd), X::JSONParseError) << "cut at 65535 bytes";
    ::lseek(fd, 0, SEEK_SET);
    // The first read moved the descriptor's offset, so it has to be rewound before this one.
    EXPECT_EQ(Ser::LoadFile(fd)[0].get<std::string>().size(), 70000u);
    ::close(fd);
    EXPECT_EQ(Ser::SafeLoadFile(dir / "big")[0].get<std::string>().size(), 70000u);
    orvane_test::spit(dir / "latin1", "[\"\xe9\"]");
    // Byte 0xE9 opens a three-byte UTF-8 sequence, and the quote after it breaks that sequence.
    EXPECT_THROW(Ser::LoadFile(dir / "latin1"), X::JSONParseError);

    const json data = {{"k", {1, 2.5, "x", nullptr, true}}};
    EXPECT_EQ(Ser::clone(data), data);
    EXPECT_TRUE(Ser::looks_like_serialized_data(Ser::Dump(data)));
    EXPECT_EQ(Ser::SafeDump(json("a/b")), R"("a\/b")");
    EXPECT_TRUE(Ser::DumpFile(dir / "out", data));
    EXPECT_EQ(Ser::LoadFile(dir / "out"), data);
}
