#include <cerrno>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "Orvane/Exception.hpp"
#include "Orvane/Imports.hpp"
#include "Orvane/LoadModule.hpp"
#include "Orvane/Logger.hpp"
#include "Orvane/Registry.hpp"
#include "Orvane/Value.hpp"
#include "tests/Orvane/Logger/Capture.hpp"

namespace L = Orvane::LoadModule;
namespace R = Orvane::Registry;
namespace X = Orvane::Exception;
using orvane_test::CaptureFd;

namespace {

struct Greeter {
    std::function<std::string()> greet;
};

// A component that counts its initialisations and records its activations.
struct Probe {
    int inits = 0;
    int failures_left = 0;
    std::vector<std::vector<std::string>> activations;

    R::Component component(std::string name) {
        return {std::move(name),
                [this] {
                    ++inits;
                    if (failures_left > 0) {
                        --failures_left;
                        throw std::runtime_error("not ready yet");
                    }
                },
                [this](const std::vector<std::string>& args) { activations.push_back(args); },
                Greeter{[] { return std::string("hello"); }}};
    }
};

class LoadModuleTest : public ::testing::Test {
protected:
    orvane_test::LogRoot root;  // warnings go to a log under a temporary root
};

TEST(ModuleNames, ValidityAndPaths) {
    struct Row {
        const char* name;
        bool valid;
    };
    const Row rows[] = {
        {"Orvane::Config::LoadOvConf", true}, {"Orvane", true},        {"_private::x1", true},
        {"Old'Style", true},                   {"1Orvane", false},      {"Orvane::", false},
        {"Orvane::Foo-Bar", false},            {"", false},             {"::Orvane", false},
        {"Orvane:::Foo", false},               {"Orvane::Foo.mod", false}, {"Orvane Foo", false},
    };
    for (const auto& r : rows) EXPECT_EQ(L::is_valid_module_name(r.name), r.valid) << r.name;

    EXPECT_EQ(L::module_path("Orvane::Config::LoadOvConf"), "Orvane/Config/LoadOvConf.mod");
    EXPECT_EQ(L::module_path("Orvane/Config/LoadOvConf.mod"), "Orvane/Config/LoadOvConf.mod");
    EXPECT_EQ(L::module_path("Orvane::X.mod"), "Orvane/X.mod");
    EXPECT_EQ(L::module_path("Single"), "Single.mod");
}

TEST_F(LoadModuleTest, LoadsOnceAndPassesArgumentsUnchanged) {
    Probe probe;
    R::Override entry(probe.component("Orvane::Test::Probe"));
    EXPECT_FALSE(L::module_is_loaded("Orvane::Test::Probe"));
    errno = ENOSPC;
    EXPECT_EQ(L::load_named_module("Orvane::Test::Probe", {"it's", "a\\b"}), "Orvane::Test::Probe");
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_TRUE(L::module_is_loaded("Orvane::Test::Probe"));
    EXPECT_TRUE(L::orvane_namespace_module_is_loaded("Test::Probe"));
    EXPECT_EQ(probe.inits, 1);
    ASSERT_EQ(probe.activations.size(), 1u);
    EXPECT_EQ(probe.activations[0], (std::vector<std::string>{"it's", "a\\b"}));

    // Already loaded: returned at once, no second activation.
    L::load_named_module("Orvane::Test::Probe", {"again"});
    EXPECT_EQ(probe.inits, 1);
    EXPECT_EQ(probe.activations.size(), 1u);
    EXPECT_EQ(R::provided<Greeter>("Orvane::Test::Probe").greet(), "hello");
    EXPECT_THROW(R::provided<int>("Orvane::Test::Probe"), X::ModuleLoadError);
}

TEST_F(LoadModuleTest, LoadErrors) {
    auto missing = R::Override::missing("Orvane::Test::Absent");
    try {
        L::load_named_module("Orvane::Test::Absent");
        FAIL();
    } catch (const X::ModuleLoadError& e) {
        EXPECT_EQ(e.get("module"), "Orvane::Test::Absent");
        EXPECT_FALSE(L::load_error_string(e).empty());
        EXPECT_EQ(L::load_error_string(e), Orvane::Value::to_text(e.get("error")));
    }
    EXPECT_FALSE(L::module_is_loaded("Orvane::Test::Absent"));

    try {
        L::load_named_module("Orvane/Test/Absent.mod");
        FAIL();
    } catch (const X::Error& e) {
        EXPECT_TRUE(e.isa("Generic"));
        EXPECT_TRUE(e.is_raw());
        EXPECT_NE(e.to_string().find("Orvane/Test/Absent.mod"), std::string::npos);
    }
    EXPECT_THROW(L::load_named_module("Orvane::Bad-Name"), X::InvalidParameter);

    Probe broken;
    broken.failures_left = 1;
    R::Override entry(broken.component("Orvane::Test::Broken"));
    try {
        L::load_named_module("Orvane::Test::Broken");
        FAIL();
    } catch (const X::ModuleLoadError& e) {
        EXPECT_EQ(L::load_error_string(e), "not ready yet");
    }
    EXPECT_EQ(L::load_error_string(std::string_view("plain text")), "plain text");
}

TEST_F(LoadModuleTest, LazyLoadWarnsAndCanRetry) {
    Probe probe;
    probe.failures_left = 1;
    R::Override entry(probe.component("Orvane::Test::Lazy"));
    CaptureFd err(2);
    EXPECT_FALSE(L::lazy_load_module("Orvane::Test::Lazy"));
    EXPECT_FALSE(L::module_is_loaded("Orvane::Test::Lazy"));
    EXPECT_TRUE(L::lazy_load_module("Orvane::Test::Lazy"));
    EXPECT_FALSE(L::lazy_load_module("Orvane::Test::Lazy"));  // already loaded
    EXPECT_FALSE(L::lazy_load_module("9bad"));
    err.restore();
    EXPECT_EQ(probe.inits, 2);
    EXPECT_TRUE(probe.activations.empty());
    EXPECT_NE(root.log().find("Orvane::Test::Lazy” failed to load: not ready yet"), std::string::npos)
        << root.log();
    EXPECT_NE(err.text().find("not ready yet"), std::string::npos);  // the warning channel
    EXPECT_NE(root.log().find("“9bad” is not valid"), std::string::npos);
}

TEST_F(LoadModuleTest, LoadmoduleActivatesRelativeNames) {
    Probe probe;
    R::Override entry(probe.component("Orvane::Test::Rel"));
    auto missing = R::Override::missing("Orvane::Test::Gone");
    CaptureFd err(2);
    EXPECT_TRUE(L::loadmodule("Test::Rel"));
    EXPECT_TRUE(L::loadmodule("Test::Rel"));
    EXPECT_FALSE(L::loadmodule(""));
    EXPECT_FALSE(L::loadmodule("Test::Gone"));
    err.restore();
    EXPECT_EQ(probe.inits, 1);
    EXPECT_EQ(probe.activations.size(), 1u);  // run once, with no arguments
    EXPECT_TRUE(probe.activations[0].empty());
    EXPECT_NE(root.log().find("Orvane::Test::Gone"), std::string::npos);
}

TEST(Registry, OverrideRestoresTheEntryAndItsState) {
    Probe original;
    R::Override base(original.component("Orvane::Test::Restored"));
    L::load_named_module("Orvane::Test::Restored");
    {
        Probe fake;
        R::Override entry(fake.component("Orvane::Test::Restored"));
        EXPECT_FALSE(L::module_is_loaded("Orvane::Test::Restored"));
        L::load_named_module("Orvane::Test::Restored");
        EXPECT_EQ(fake.inits, 1);
        {
            auto gone = R::Override::missing("Orvane::Test::Restored");
            EXPECT_EQ(R::find("Orvane::Test::Restored"), nullptr);
        }
        EXPECT_TRUE(L::module_is_loaded("Orvane::Test::Restored"));
    }
    EXPECT_TRUE(L::module_is_loaded("Orvane::Test::Restored"));
    EXPECT_EQ(original.inits, 1);
    ASSERT_NE(R::find("Orvane::Test::Restored"), nullptr);
}

}  // namespace

namespace {

TEST(Imports, KeptLoggerAndLocaleHandle) {
    orvane_test::LogRoot root;
    Orvane::Imports::_reset_lazy_facade();
    auto log = Orvane::Imports::logger();
    EXPECT_EQ(Orvane::Imports::logger().get(), log.get());
    auto lh = Orvane::Imports::locale();
    EXPECT_EQ(Orvane::Imports::locale().get(), lh.get());
    EXPECT_EQ(lh->maketext("The file “[_1]” has [_2] lines.", {"a.txt", 3}), "The file “a.txt” has 3 lines.");

    Orvane::Exception::set_localizer([](std::string_view, const X::Args&, bool) { return std::string("localised"); });
    EXPECT_EQ(lh->maketext("anything"), "localised");
    Orvane::Exception::_reset_locale();

    Orvane::Imports::_reset_lazy_facade();
    Orvane::Logger::clear_singleton_stash();
    EXPECT_NE(Orvane::Imports::logger().get(), log.get());
}

}  // namespace
