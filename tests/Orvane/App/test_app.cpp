/*
 * Runs one table of names through the functions that identify the application. set_appname()
 * stores the canonical name in a global, and the questions after it answer from that global, so
 * their order within a row matters.
 */
#include <gtest/gtest.h>

#include "Orvane/App.hpp"
#include "Orvane/Exception.hpp"

namespace App = Orvane::App;

TEST(App, NamesAndQuestions) {
    struct Row {
        const char* name;
        const char* canonical;
        bool orvane, webmail, tbm;
        const char* normalized;  // "" when it throws
        const char* display;
    };
    // The last three rows hold unknown names. They pass through unchanged, match no application,
    // have no normalized form and are displayed as Orvane. "OV" is among them because names are
    // compared with case.
    const Row rows[] = {
        {"ov", "orvane", true, false, false, "ov", "Orvane"},
        {"orvane", "orvane", true, false, false, "ov", "Orvane"},
        {"wm", "webmail", false, true, false, "wm", "Webmail"},
        {"webmail", "webmail", false, true, false, "wm", "Webmail"},
        {"tbm", "tbmanager", false, false, true, "tbm", "TBManager"},
        {"tbmd", "tbmanager", false, false, true, "tbm", "TBManager"},
        {"tbmanager", "tbmanager", false, false, true, "tbm", "TBManager"},
        {"other", "other", false, false, false, "", "Orvane"},
        {"", "", false, false, false, "", "Orvane"},
        {"OV", "OV", false, false, false, "", "Orvane"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(App::get_canonical_appname(r.name), r.canonical) << r.name;
        EXPECT_EQ(App::set_appname(r.name), r.canonical);
        EXPECT_EQ(App::appname, r.canonical);
        EXPECT_EQ(App::is_orvane(), r.orvane) << r.name;
        EXPECT_EQ(App::is_webmail(), r.webmail) << r.name;
        EXPECT_EQ(App::is_tbm(), r.tbm) << r.name;
        EXPECT_EQ(App::get_context_display_name(), r.display) << r.name;
        if (*r.normalized) {
            EXPECT_EQ(App::get_normalized_name(), r.normalized) << r.name;
        } else {
            try {
                App::get_normalized_name();
                ADD_FAILURE() << r.name;
            } catch (const Orvane::Exception::Error& e) {
                // The message quotes the canonical name; for the empty name that is a pair of
                // curly quotes with nothing between them.
                EXPECT_NE(e.to_string_no_id().find("“" + std::string(r.canonical) + "”"), std::string::npos);
            }
        }
    }
    // Leaves no name behind for other tests in the same process.
    App::appname.clear();
}
