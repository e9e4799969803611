/*
 * Feeds complete CGI requests to the form parser and checks the resulting fields, their order, the
 * error list and the files left on disk. Most tests build a body, call the fixture's parse() and
 * compare key lists; those that need another descriptor or argument set up the request themselves.
 * Limits are lowered through static variables or the settings map, usually to values where one
 * byte decides the outcome. The tests of aborted requests also check that no upload survives.
 */
#include <fcntl.h>

#include "FormFixture.hpp"
#include "Orvane/ConfigFiles.hpp"
#include "Orvane/Form/Utils.hpp"
#include "Orvane/HTTP/QueryString/Legacy.hpp"
#include "platform/Orvane/Quota.hpp"

using namespace form_test;
namespace Form = Orvane::Form;
using Strings = std::vector<std::string>;

TEST_F(FormTest, QueryStringDecodingNumberingAndReservedNames) {
    for (const char* length : {"", "0", "1"}) {  // no body is read below two bytes
        // The first a keeps its name and repeats become a-0 and a-1. Names starting with "file-"
        // and the name _ERRORS_ are reserved for the parser's own entries, so a client's versions
        // are dropped.
        auto f = parse("x", "a=1&a=2&na%6De+x=v%20w+z&a=3&file-x=1&file-x-key=f&_ERRORS_=forged&flag&b=", length);
        EXPECT_EQ(keys(*f), (Strings{"a", "a-0", "name x", "a-1", "flag", "b"})) << length;
        EXPECT_EQ(f->fields.get("a-0"), "2");
        EXPECT_EQ(f->fields.get("a-1"), "3");
        EXPECT_EQ(f->fields.get("name x"), "v w z");
        // An existing key without "=" has an empty value; "missing" would come back if the key
        // were absent.
        EXPECT_EQ(f->fields.get("flag", "missing"), "");
        EXPECT_TRUE(f->errors.empty());
    }
    // Explicit numbered names are never overwritten by the numbering.
    auto f = Orvane::HTTP::QueryString::Legacy::legacy_parse_query_string_sr("k=1&k-0=x&k=2&k=3");
    // The second k would become k-0, but the client already sent that name, so numbering moves on
    // to k-1 and k-2.
    EXPECT_EQ(f.keys(), (Strings{"k", "k-0", "k-1", "k-2"}));
    EXPECT_EQ(f.get("k-0"), "x");
    EXPECT_EQ(f.get("k-1"), "2");
    EXPECT_EQ(parse("")->fields.size(), 0u);
}

TEST_F(FormTest, UrlEncodedBodyFollowsTheQueryAndKeepsPasswordsRaw) {
    auto f = parse("user=a%2Bb+c&pass=a%26b%3Cc&user=2", "user=q&x=1");
    // The query is read first and its user takes the plain name; the two from the body become
    // user-0 and user-1.
    EXPECT_EQ(keys(*f), (Strings{"user", "x", "user-0", "pass", "user-1"}));
    EXPECT_EQ(f->fields.get("user-0"), "a+b c");
    EXPECT_EQ(f->fields.get("pass"), "a&b<c");
    EXPECT_EQ(f->fields.fetch("pass"), "a&b<c");  // the default read mode is plain

    // Returns an encoded copy: the values change, while the keys and their order stay the same.
    auto encoded = Form::html_encode_form(*f);
    EXPECT_EQ(encoded.fields.get("pass"), "a&amp;b&lt;c");
    EXPECT_EQ(keys(encoded), keys(*f));
    // parse() has no argument for encoding, so the request is set up by hand here.
    set_request("pass=%3C", "", "-");
    int fd = memory_file("pass=%3C");
    EXPECT_EQ(Form::parseform(fd, true)->fields.get("pass"), "&lt;");
    ::close(fd);
    // The remembered form is the encoded one, just as the caller received it.
    EXPECT_EQ(Form::last_parsed_form()->fields.get("pass"), "&lt;");
}

TEST_F(FormTest, ForgedContentLengthAndBodyCap) {
    // A huge announced length with a short body: the body is read as far as
    // it goes, nothing is allocated by the announcement.
    // The body is shorter than announced: an error entry, and the last
    // value, which may have been cut, is not kept.
    auto f = parse("a=1&b=2", "", "999999999999999999");
    EXPECT_EQ(keys(*f), (Strings{"a"}));
    EXPECT_EQ(f->errors.size(), 1u);
    // Nine bytes arrive where 12 were announced. The only value may be cut short, so nothing is
    // left; half a password must not pass for a whole one.
    f = parse("pass=secr", "", "12");
    EXPECT_EQ(keys(*f), Strings{});
    EXPECT_EQ(f->errors.size(), 1u);

    Form::max_body_bytes = 16;
    // The body is 6 + 64 = 70 bytes against a cap of 16. The query does not count towards it and
    // stays.
    f = parse("a=1&b=" + std::string(64, 'x'), "q=1", "999999999999");
    EXPECT_EQ(keys(*f), (Strings{"q"}));  // the body is discarded whole
    ASSERT_EQ(f->errors.size(), 1u);
    EXPECT_NE(f->errors[0].find("16 bytes"), std::string::npos);
    f = parse("a=" + std::string(14, 'x'));  // exactly at the cap
    EXPECT_EQ(f->fields.get("a").size(), 14u);
    EXPECT_TRUE(f->errors.empty());
}

TEST_F(FormTest, TheNumberOfFieldsIsCapped) {
    Form::max_fields = 5;
    auto f = parse("a&a&a&&a&a&a&a", "q=1");
    // The query's q takes one of the five places and leaves four for the body. The empty piece
    // between "&&" uses none, or a-2 would be missing.
    EXPECT_EQ(keys(*f), (Strings{"q", "a", "a-0", "a-1", "a-2"}));
    ASSERT_EQ(f->errors.size(), 1u);
    EXPECT_NE(f->errors[0].find("5"), std::string::npos);

    std::vector<Part> parts;
    for (int i = 0; i < 7; ++i) parts.push_back(value_part("v", std::to_string(i)));
    f = parse(multipart(parts), "q=1");
    // For multipart bodies the query comes last, so five parts fill the cap and q finds no place.
    EXPECT_EQ(keys(*f), (Strings{"v", "v-0", "v-1", "v-2", "v-3"}));
    EXPECT_EQ(f->errors.size(), 1u);

    // The default cap keeps a body of names alone cheap.
    Form::max_fields = 10000;
    std::string names;
    for (int i = 0; i < 200000; ++i) names += "a&";
    f = parse(names);
    EXPECT_EQ(f->fields.size(), 10000u);
    // 190000 names are turned away, yet that makes a single entry and not one for each name.
    EXPECT_EQ(f->errors.size(), 1u);
}

TEST_F(FormTest, EveryByteOutsideUploadsCountsAgainstTheBodyCap) {
    Form::max_body_bytes = 1000;
    Form::read_buffer_size = 256;
    const std::string body = multipart({
        {"X-Nameless: 1\r\n", std::string(5000, 'n')},  // read, but stored nowhere
        value_part("after", "1"),
    });
    auto f = parse(body);
    // The nameless part alone has 5000 bytes. Although nothing of it is stored, reading it uses up
    // the 1000, so the part behind it is not reached.
    EXPECT_FALSE(f->fields.exists("after"));
    ASSERT_EQ(f->errors.size(), 1u);
    EXPECT_NE(f->errors[0].find("1000 bytes"), std::string::npos);

    // Uploaded files have limits of their own.
    f = parse(multipart({file_part("f", "big.bin", std::string(5000, 'x')), value_part("after", "1")}));
    // The message reads errors[0], which is evaluated only if the check fails, that is, when there
    // is an entry.
    EXPECT_TRUE(f->errors.empty()) << f->errors[0];
    EXPECT_EQ(f->fields.get("after"), "1");
}

TEST_F(FormTest, AParseThatDoesNotCompleteLeavesNoUpload) {
    const std::string body = multipart({file_part("f", "one.bin", std::string(3000, 'x')), value_part("a", "1")});

    // The client stalls after the first file.
    int p[2];
    ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
    // Stops inside the headers of the second part, so the first upload has been received in full
    // when the data ends.
    const std::string sent = body.substr(0, body.find("name=\"a\""));
    // About 3 KB fits into a pipe's default buffer, so this write does not wait for a reader.
    ASSERT_EQ(::write(p[1], sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    set_request(body, "", "-");
    // The write end stays open, so the parser sees no end of file and has to give up through its
    // timeout, cut to one second here.
    Form::read_timeout = 1;
    auto f = Form::parseform(p[0]);
    Form::read_timeout = 360;
    ::close(p[0]);
    ::close(p[1]);
    // The upload was complete, but the request was not, so both of its entries and the stored file
    // are taken back.
    EXPECT_FALSE(f->fields.exists("file-one.bin"));
    EXPECT_FALSE(f->fields.exists("file-one.bin-key"));
    EXPECT_EQ(f->errors.size(), 1u);
    EXPECT_TRUE(upload_files().empty());

    // The copy of the body cannot be written past its first 4 KiB.
    const std::string two = multipart({file_part("f", "one.bin", std::string(2000, 'x')),
                                       file_part("g", "two.bin", std::string(20000, 'y'))});
    // Nothing reads this pipe. Non-blocking mode turns a full pipe into an error; otherwise the
    // parser would wait forever.
    ASSERT_EQ(::pipe2(p, O_CLOEXEC | O_NONBLOCK), 0);
    ::fcntl(p[1], F_SETPIPE_SZ, 4096);
    set_request(two, "", "-");
    // With small reads the 2000-byte upload is already finished when the copy fails after 4096
    // bytes, so the clean-up has a completed file to remove.
    Form::read_buffer_size = 1024;
    const int in = memory_file(two);
    EXPECT_THROW(Form::parseform(in, false, p[1]), Orvane::Exception::IO::FileWriteError);
    ::close(in);
    ::close(p[0]);
    ::close(p[1]);
    EXPECT_TRUE(upload_files().empty());
}

TEST_F(FormTest, MultipartPartsAreByteExactWhereverTheReadsEnd) {
    // Bytes that look like the beginning of a boundary line and then are not, together with stray
    // CRs and a NUL.
    const std::string tricky = std::string("a\r\n-\r\n--") + BOUND.substr(0, 10) + "\r\r\n" + std::string(1, '\0') + "z\r";
    std::string binary;
    // 37 is odd, so the first 256 steps produce each byte value exactly once before the pattern
    // repeats.
    for (int i = 0; i < 300; ++i) binary += static_cast<char>(i * 37 % 256);
    // A boundary without its last character; it must stay in the file as ordinary data.
    binary += "\r\n" + BOUND.substr(0, BOUND.size() - 1) + "\r\n";
    const std::string body = multipart({value_part("v", tricky), file_part("f", "bin.dat", binary),
                                        value_part("v", "second"), value_part("empty", "")});
    // The smallest buffer holds one boundary line, 24 + 2 bytes, and the largest exceeds the whole
    // body. Going through every size in between moves the end of a read across the entire body.
    for (std::size_t size = BOUND.size() + 2; size <= body.size() + 1; ++size) {
        Form::read_buffer_size = size;
        auto f = parse(body);
        ASSERT_TRUE(f->errors.empty()) << size << ": " << f->errors[0];
        // An upload makes two entries, first the form field's name under "-key" and then the path
        // of the stored file.
        ASSERT_EQ(keys(*f), (Strings{"v", "file-bin.dat-key", "file-bin.dat", "v-0", "empty"})) << size;
        ASSERT_EQ(f->fields.get("v"), tricky) << size;
        ASSERT_EQ(f->fields.get("v-0"), "second");
        ASSERT_EQ(f->fields.get("file-bin.dat-key"), "f");
        ASSERT_EQ(slurp(f->fields.get("file-bin.dat")), binary) << size;
        ::unlink(f->fields.get("file-bin.dat").c_str());
    }
}

TEST_F(FormTest, MultipartValuesNamesAndTheQueryString) {
    const std::string body = multipart({
        value_part("a", "line\r\n"),  // one trailing CR LF is dropped
        value_part("b", "1"),
        value_part("file-forged", "x"),
        value_part("_ERRORS_", "forged"),
        {"Content-Disposition: form-data; filename=\"only.txt\"\r\n", "no name"},
        {"Content-Disposition: form-data; name=\"quoted\"; x=\"y\"\r\n", "q"},
        {"X-Other: 1\r\n", "no disposition"},
        value_part("b", "2"),
    });
    Form::file_uploads_allowed = false;
    auto f = parse(body, "b=query&c=3");
    // Left out are the two reserved names, the part with a filename but no name, and the one
    // without a disposition. The query's c, new to the form, goes to the end.
    EXPECT_EQ(keys(*f), (Strings{"a", "b", "quoted", "b-0", "c"}));
    EXPECT_EQ(f->fields.get("a"), "line");
    EXPECT_EQ(f->fields.get("b"), "query");  // replaced in place by the query
    EXPECT_EQ(f->fields.get("b-0"), "2");
    EXPECT_TRUE(f->errors.empty());
    EXPECT_TRUE(upload_files().empty());
}

TEST_F(FormTest, UploadsOffStoreNoFile) {
    Form::file_uploads_allowed = false;
    auto f = parse(multipart({file_part("f", "a.txt", "content"), value_part("user", "bob")}));
    EXPECT_FALSE(Form::has_uploaded_files(*f));
    EXPECT_TRUE(upload_files().empty());
    // With uploads off not even the directory for them is created.
    EXPECT_FALSE(std::filesystem::exists(upload_dir()));
    EXPECT_EQ(f->fields.get("user"), "bob");
    EXPECT_EQ(f->fields.get("f"), "content");  // the part is read as a value
}

TEST_F(FormTest, UploadNamesAccessorsAndFormData) {
    const std::string body = multipart({file_part("one", "report.txt", "r1"), file_part("two", "report.txt", "r2"),
                                        file_part("three", "noext", "n1"), file_part("four", "noext", "n2")});
    set_request(body, "", "-");
    int in = memory_file(body);
    int copy = ::memfd_create("copy", MFD_CLOEXEC);
    // Returns the form together with the raw body. The same bytes also go to the copy descriptor
    // given as the third argument.
    auto [f, saved] = Form::parseform_saveformdata(in, false, copy);
    ::close(in);
    EXPECT_EQ(saved, body);
    EXPECT_EQ(slurp_fd(copy), body);
    ::close(copy);

    auto uploads = Form::get_uploaded_files_ar(*f);
    ASSERT_EQ(uploads.size(), 4u);
    // A repeated file name gets a number before its extension, starting at 2; without an extension
    // the number goes at the end.
    EXPECT_EQ(uploads[1].name, "report-2.txt");
    EXPECT_EQ(uploads[1].field, "two");
    EXPECT_EQ(uploads[3].name, "noext-2");
    EXPECT_EQ(slurp(uploads[1].path), "r2");
    // Without an argument the last parsed form is used, and so it is in the lookups below.
    EXPECT_TRUE(Form::has_uploaded_files());

    auto named = Form::get_upload_name_and_path("three");
    // Looked up by the name of the form field; the result holds the file name and its path.
    ASSERT_TRUE(named);
    EXPECT_EQ(named->first, "noext");
    EXPECT_EQ(Form::get_uploaded_file_temp_path("four"), uploads[3].path);
    EXPECT_EQ(Form::get_uploaded_file_temp_path("none"), std::nullopt);
    auto fd = Form::open_uploaded_file("one");
    ASSERT_TRUE(fd);
    EXPECT_EQ(slurp_fd(fd->get()), "r1");
    EXPECT_FALSE(Form::open_uploaded_file(""));
    // The directory can be listed by others, while the files in it are readable by their owner
    // alone.
    EXPECT_EQ(mode_of(upload_dir()) & 0777, 0755u);
    EXPECT_EQ(mode_of(uploads[0].path) & 0777, 0600u);
}

TEST_F(FormTest, EarlyEndOfBodyLeavesNoFile) {
    const std::string full = multipart({value_part("a", "1"), file_part("f", "big.bin", std::string(5000, 'x'))});
    // The last 2000 bytes are missing, so the end falls inside the 5000 bytes of file data.
    const std::string cut = full.substr(0, full.size() - 2000);
    Form::read_buffer_size = 1024;
    // The full length is still announced, as when a client breaks off.
    auto f = parse(cut, "", std::to_string(full.size()));
    EXPECT_EQ(f->fields.get("a"), "1");
    EXPECT_FALSE(f->fields.exists("file-big.bin"));
    EXPECT_FALSE(f->fields.exists("file-big.bin-key"));
    ASSERT_EQ(f->errors.size(), 1u);
    // The error names the file, so the user can be told which upload failed.
    EXPECT_NE(f->errors[0].find("big.bin"), std::string::npos);
    EXPECT_TRUE(upload_files().empty());

    // Cut inside a value part or a header block: the incomplete value is not
    // kept and the end is reported once.
    const std::string v = multipart({value_part("a", "1"), value_part("b", std::string(100, 'y'))});
    // 30 of the last 60 bytes are framing (CR LF, the 24-byte boundary, "--", CR LF), so the first
    // cut loses 30 of the 100 data bytes. The second falls inside the name parameter.
    for (std::size_t end : {v.size() - 60, v.find("name=\"b\"") + 3}) {
        f = parse(v.substr(0, end), "", std::to_string(v.size()));
        EXPECT_EQ(keys(*f), (Strings{"a"})) << end;
        EXPECT_EQ(f->errors.size(), 1u) << end;
    }
}

TEST_F(FormTest, MalformedMultipartBodies) {
    // An empty boundary line: the body is refused, the query still counts.
    auto f = parse("\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n\r\n--\r\n", "q=1");
    EXPECT_EQ(keys(*f), (Strings{"q"}));
    EXPECT_EQ(f->errors.size(), 1u);

    Form::max_header_bytes = 200;
    f = parse(multipart({value_part("a", "1"), {"X-Long: " + std::string(300, 'h') + "\r\n", "x"},
                         value_part("c", "3")}));
    // The header block is over 200 bytes, and parsing stops there: a was finished before and
    // stays, while c, though valid, is not read.
    EXPECT_EQ(keys(*f), (Strings{"a"}));
    EXPECT_EQ(f->errors.size(), 1u);

    Form::max_part_bytes = 50;
    Form::read_buffer_size = 32;  // still holds the boundary line
    f = parse(multipart({value_part("big", std::string(51, 'b')), value_part("ok", std::string(50, 'o'))}));
    // A value over the limit costs just its own part, unlike an oversized header block: 51 bytes
    // are refused, and the next part with exactly 50 is kept.
    EXPECT_EQ(keys(*f), (Strings{"ok"}));
    EXPECT_EQ(f->errors.size(), 1u);

    // The whole body (every part's boundary, headers and data) is held to
    // the body cap: a part is about 117 bytes here.
    Form::max_body_bytes = 280;
    f = parse(multipart({value_part("a", std::string(45, 'a')), value_part("b", std::string(45, 'b')),
                         value_part("c", std::string(45, 'c')), value_part("d", "d")}));
    // Two parts take 234 bytes and a third would reach 351, past the 280, so c and the small d
    // behind it are missing.
    EXPECT_EQ(keys(*f), (Strings{"a", "b"}));
    EXPECT_EQ(f->errors.size(), 1u);
}

TEST_F(FormTest, UploadLimitsFromTheSettings) {
    struct Case {
        nlohmann::json conf;
        std::size_t size;
        bool stored;
    };
    // The setting counts in MiB despite its name: with "1" a file of 1024 * 1024 bytes passes and
    // one more byte is refused. A negative number allows nothing.
    const Case cases[] = {
        {{{"file_upload_max_bytes", "0"}}, 1, false},  // 0 refuses every non-empty upload
        {{{"file_upload_max_bytes", "0"}}, 0, true},
        {{{"file_upload_max_bytes", "1"}}, 1024 * 1024, true},
        {{{"file_upload_max_bytes", "1"}}, 1024 * 1024 + 1, false},
        {{{"file_upload_max_bytes", "unlimited"}}, 3000, true},  // saturates instead of overflowing
        {{{"file_upload_max_bytes", "999999999999999"}}, 3000, true},
        {{{"file_upload_max_bytes", "-1"}}, 1, false},
    };
    for (const auto& c : cases) {
        // The loadovconf hook reads this member, so the assignment reaches the next parse.
        conf = c.conf;
        auto f = parse(multipart({file_part("f", "x.bin", std::string(c.size, 'z'))}));
        EXPECT_EQ(f->fields.exists("file-x.bin"), c.stored) << c.conf.dump() << " " << c.size;
        EXPECT_EQ(f->errors.size(), c.stored ? 0u : 1u);
        EXPECT_EQ(upload_files().size(), c.stored ? 1u : 0u);
        // The file count above expects at most one, so every row has to start with an empty
        // directory.
        for (const auto& p : upload_files()) ::unlink(p.c_str());
    }
}

TEST_F(FormTest, UploadLimitsComeFromTheServerSettingsFile) {
    Orvane::Form::Hooks::Hooks h;
    // Takes the default loader in place of the fixture's, so the limit comes from the file written
    // below and the conf member is not used.
    h.loadovconf = Orvane::Form::Hooks::defaults().loadovconf;
    Orvane::Form::Hooks::set(h);
    const std::string file = Orvane::ConfigFiles::orvane_config_file_path();
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file) << "file_upload_max_bytes=0\n";
    auto f = parse(multipart({file_part("f", "x.bin", "z")}));
    EXPECT_FALSE(f->fields.exists("file-x.bin"));
    EXPECT_EQ(f->errors.size(), 1u);
}

TEST_F(FormTest, QuotaLeavesTheMustLeaveSpace) {
    // Makes the running_as_root hook answer no for the whole test.
    as_root = false;
    const std::string fixture = Orvane::Quota::fixture_path(::geteuid());
    std::filesystem::create_directories(std::filesystem::path(fixture).parent_path());
    std::ofstream(fixture) << "10 16 6\n";  // 6 MiB left; 5 MiB must stay free by default
    struct Case {
        nlohmann::json conf;
        std::size_t size;
        bool stored;
    };
    // With 5 MiB kept free of the 6 MiB left, exactly 1 MiB may be stored. "unlimited" lifts the
    // reserve and lets a file use up all 6 MiB.
    const Case cases[] = {
        {nlohmann::json::object(), 1024 * 1024, true},
        {nlohmann::json::object(), 1024 * 1024 + 1, false},
        {{{"file_upload_must_leave_bytes", "0"}}, 1024 * 1024 + 1, false},  // 0 means the default
        {{{"file_upload_must_leave_bytes", "unlimited"}}, 6 * 1024 * 1024, true},
        {{{"file_upload_must_leave_bytes", "999999999999999"}}, 1024 * 1024, true},  // above 10 GiB: the default
    };
    for (const auto& c : cases) {
        conf = c.conf;
        auto f = parse(multipart({file_part("f", "q.bin", std::string(c.size, 'q'))}));
        EXPECT_EQ(f->fields.exists("file-q.bin"), c.stored) << c.conf.dump() << " " << c.size;
        // Stored files are removed between rows, so earlier uploads do not pile up.
        for (const auto& p : upload_files()) ::unlink(p.c_str());
    }
    // Two uploads share the space left.
    conf = nlohmann::json::object();
    // Either file would fit into the 1048576 bytes available, but together they need 1400000, so
    // the second is refused.
    auto f = parse(multipart({file_part("a", "a.bin", std::string(700000, 'a')),
                              file_part("b", "b.bin", std::string(700000, 'b'))}));
    EXPECT_TRUE(f->fields.exists("file-a.bin"));
    EXPECT_FALSE(f->fields.exists("file-b.bin"));
    std::filesystem::remove(fixture);
    f = parse(multipart({file_part("f", "q.bin", std::string(2 * 1024 * 1024, 'q'))}));
    EXPECT_TRUE(f->fields.exists("file-q.bin"));  // no quota: only MAX_FILE_SIZE counts
}

TEST_F(FormTest, UploadProgressFile) {
    as_root = false;
    const std::string dir = root_ + HOME + "/" + std::string(Form::TRACKING_DIR);
    // The tracking field stands before the file here, so its value is known when the upload
    // begins. Slashes are taken out of it, and "/up/1" gives the file name up1.
    auto f = parse(multipart({value_part(std::string(Form::TRACKING_FIELD), "/up/1"),
                              file_part("f", "a<b>.txt", std::string(100, 'd'))}));
    const std::string progress = slurp(dir + "/up1");
    EXPECT_NE(progress.find("<upload content_length="), std::string::npos) << progress;
    // The client chooses this name, and it goes into an XML attribute, so its angle brackets must
    // be escaped.
    EXPECT_NE(progress.find("name=\"a&lt;b&gt;.txt\""), std::string::npos) << progress;
    EXPECT_NE(progress.find("<size>100</size>"), std::string::npos) << progress;
    EXPECT_TRUE(progress.ends_with("</upload>\n")) << progress;
    EXPECT_EQ(mode_of(dir) & 0777, 0700u);

    // These come to nothing, to a dot name ("./." without its slash is ".."), or to a name longer
    // than 255 bytes. None may become a file, but the upload itself still succeeds.
    for (const std::string& bad : Strings{"", "/", ".", "..", "./.", std::string(256, 'n')}) {
        f = parse(multipart({value_part(std::string(Form::TRACKING_FIELD), bad), file_part("f", "a", "1")}));
        EXPECT_TRUE(f->fields.exists("file-a")) << bad;
        // Counts the directory's entries; the one expected is up1 from the first parse.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1) << bad;
    }
    as_root = true;  // root never writes progress files
    parse(multipart({value_part(std::string(Form::TRACKING_FIELD), "root"), file_part("f", "a", "1")}));
    EXPECT_FALSE(std::filesystem::exists(dir + "/root"));
}

TEST_F(FormTest, CallersAlarmIsGivenBack) {
    parse("a=1");
    // alarm(0) cancels and returns the seconds that were left, so 0 means nothing was pending.
    EXPECT_EQ(::alarm(0), 0u);  // no alarm before: none after
    ::alarm(100);
    parse("a=1");
    const unsigned left = ::alarm(0);
    // A process has a single alarm, and the parser must hand back what remained of the caller's
    // 100 seconds. The margin allows for time spent and rounding.
    EXPECT_GE(left, 98u);
    EXPECT_LE(left, 100u);
}

TEST(FormUtils, RestoreSameNameKeysOrder) {
    using Orvane::Form::Utils::restore_same_name_keys_order;
    // Suffixes compare as numbers, so 9 comes before 10; as text, x-10 would come first.
    EXPECT_EQ(restore_same_name_keys_order({"x-10", "x-9", "w"}), (Strings{"w", "x-9", "x-10"}));
    // The bare k leads its numbered keys, and k-x, whose suffix is not a number, follows them.
    EXPECT_EQ(restore_same_name_keys_order({"k-1", "k-10", "k", "k-0", "k-2", "j-x", "k-x"}),
              (Strings{"j-x", "k", "k-0", "k-1", "k-2", "k-10", "k-x"}));
    // 0002 and 2 are the same number, and a-0002 comes out ahead of a-2.
    EXPECT_EQ(restore_same_name_keys_order({"a-0002", "a-2", "a-1"}), (Strings{"a-1", "a-0002", "a-2"}));
    // Keys that would make a per-pair numeric/text comparison circular still
    // sort (and deterministically).
    Strings mixed{"x-2", "x-10", "x-1a", "x-", "-1", "-", ""};
    auto once = restore_same_name_keys_order(mixed);
    // The same keys in the opposite order must give the same result, so the order depends on the
    // keys and not on how they arrived.
    std::reverse(mixed.begin(), mixed.end());
    EXPECT_EQ(restore_same_name_keys_order(mixed), once);
}
