// Renders every template of the corpus with this engine and with Perl's
// Template Toolkit (reference.pl) and compares the outputs byte for byte.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/tt2/Corpus.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The output of `perl reference.pl CORPUS`, run with a UTF-8 locale.
std::string run_reference(const std::string& corpus) {
    std::string script = fs::path(corpus).parent_path() / "reference.pl";
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        execlp("perl", "perl", script.c_str(), corpus.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "reference.pl failed";
    return out;
}

tt2::Hash vars_for(const fs::path& tt) {
    tt2::Hash vars = tt2_test::corpus_helpers();
    fs::path j = tt;
    j.replace_extension(".json");
    if (fs::exists(j)) {
        std::ifstream in(j);
        json data = json::parse(in);
        for (auto it = data.begin(); it != data.end(); ++it) vars[it.key()] = tt2::Value::from_json(it.value());
    }
    return vars;
}

TEST(Differential, CorpusMatchesPerlTemplateToolkit) {
    std::string corpus = tt2_test::corpus_dir();
    json expected = json::parse(run_reference(corpus));
    int cases = 0;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        if (entry.path().extension() != ".tt") continue;
        std::string name = entry.path().stem();
        ASSERT_TRUE(expected.contains(name)) << name;
        const json& want = expected[name];
        tt2::Options options;
        options.include_path = {corpus + "/lib", corpus};
        tt2::Engine engine(options);
        tt2_test::define_corpus_plugins(engine);
        std::string out;
        tt2::Result r = engine.process(name + ".tt", vars_for(entry.path()), out);
        ++cases;
        // only the cases named error_* are meant to fail; any other failure is a
        // mistake in the corpus that would hide what the case should show
        bool error_case = name.rfind("error_", 0) == 0;
        EXPECT_EQ(want.contains("out"), !error_case) << name << ": " << want.dump();
        if (want.contains("out")) {
            EXPECT_TRUE(r) << name << ": " << r.error->message();
            EXPECT_EQ(out, want["out"].get<std::string>()) << "template " << name;
        } else {
            EXPECT_FALSE(r) << name << " should fail like Perl: " << want["info"];
            if (!r) {
                EXPECT_EQ(r.error->type, want["error"].get<std::string>()) << name << ": " << r.error->message();
            }
        }
    }
    EXPECT_GT(cases, 0);
}

}  // namespace
