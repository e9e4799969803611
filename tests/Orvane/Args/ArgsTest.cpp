/*
 * Follows a call from raw arguments to result. Args separates plain arguments from the "api."
 * controls and turns the controls into filters, sorts, a page and columns. Result collects data,
 * errors and messages, and applies those transforms in order, holding back later ones while an
 * earlier one is unfinished. The API dispatcher hands both objects to a registered function and
 * keeps a journal, failures and overrides in global state.
 */
#include <gtest/gtest.h>

#include "Orvane/API.hpp"
#include "Orvane/APICommon/Error.hpp"
#include "Orvane/Api2.hpp"
#include "Orvane/Args.hpp"
#include "Orvane/Result.hpp"
#include "tests/Orvane/Form/FormFixture.hpp"

using nlohmann::json;
using Orvane::Args;
using Orvane::Result;

TEST(Args, RequiredAndLengthRequired) {
    // An argument can be present but empty: get_required accepts that and get_length_required does
    // not. The number 0 counts as having a length.
    Args a({{"empty", ""}, {"x", "1"}, {"zero", 0}});
    EXPECT_EQ(a.get_required("empty"), "");
    EXPECT_THROW(a.get_length_required("empty"), Orvane::Exception::Empty);
    EXPECT_EQ(a.get_length_required({"x", "zero"}), (std::vector<json>{"1", 0}));
    try {
        a.get_required({"x", "m1", "m2"});
        FAIL();
    } catch (const Orvane::Exception::MissingParameter& e) {
        // All the missing names are reported together, not just the first.
        EXPECT_EQ(e.get("names"), json::array({"m1", "m2"}));
        EXPECT_EQ(e.get("count"), 2);
    }
    EXPECT_TRUE(a.get("nothing").is_null());
    EXPECT_EQ(a.get_boolean("zero"), false);
}

TEST(Args, RepeatedFieldsComeInTheirOrderOfArrival) {
    json raw = {{"x", "first"}, {"x-0", "second"}, {"x-1", "third"}, {"xy", "other"}, {"x-a", "not a repeat"}};
    // The JSON object keeps its keys in text order, where "x-10" comes before "x-2". The values
    // must be ordered by number instead: the plain "x", then 0 to 10, which makes twelve with
    // "x-10" last.
    for (int i = 2; i <= 10; ++i) raw["x-" + std::to_string(i)] = "n" + std::to_string(i);
    Args a(raw);
    auto values = a.get_multiple("x");
    ASSERT_EQ(values.size(), 12u);
    EXPECT_EQ(values[0], "first");
    EXPECT_EQ(values[1], "second");
    EXPECT_EQ(values[2], "third");
    EXPECT_EQ(values[11], "n10");
    EXPECT_THROW(a.get_required_multiple("none"), Orvane::Exception::MissingParameter);
    // The length variant returns an empty list for an absent name, where the required one throws.
    EXPECT_TRUE(a.get_length_multiple("none").empty());
    Args pairs({{"k", "a"}, {"k-0", "b"}, {"v", "1"}, {"v-0", "2"}, {"w", "1"}});
    Args two({{"a", 1}, {"b", 2}});  // a map of two arguments
    EXPECT_EQ(two.get("b"), 2);
    // Keys and values are paired by position. Below, two keys meet a single value, and that is
    // refused rather than padded.
    EXPECT_EQ(pairs.map_length_required_multiple_to_key_values("k", "v"), json({{"a", "1"}, {"b", "2"}}));
    EXPECT_THROW(pairs.map_length_required_multiple_to_key_values("k", "w"), Orvane::Exception::InvalidParameter);
}

TEST(Args, ControlArgumentsBecomeTransforms) {
    struct Case {
        json start, size;
        std::size_t offset, page;
    };
    // The start is counted from 1 and the offset from 0, so "3" gives 2. A start that is absent or
    // not a number gives offset 0. A size of "0" or empty text falls back to the default page
    // size, and "-4" gives 20.
    const Case cases[] = {{"1", "5", 0, 5}, {"3", "0", 2, Orvane::Api2::Paginate::DEFAULT_PAGE_SIZE},
                          {"abc", "", 0, Orvane::Api2::Paginate::DEFAULT_PAGE_SIZE}, {nullptr, "-4", 0, 20}};
    for (const auto& c : cases) {
        json raw = {{"api.paginate_size", c.size}};
        if (!c.start.is_null()) raw["api.paginate_start"] = c.start;
        Args a(raw);
        ASSERT_TRUE(a.paginate()) << raw.dump();
        EXPECT_EQ(a.paginate()->start(), c.offset) << raw.dump();
        EXPECT_EQ(a.paginate()->size(), c.page) << raw.dump();
    }

    // Holds one good filter without a type and two bad ones: an unknown type, and a pattern that
    // does not compile. The bad ones are set aside as invalid and do not stop the rest. A bad sort
    // method is treated more mildly and replaced by the default.
    Args a({{"api.filter_column", "n"},
            {"api.filter_term", "x"},
            {"api.filter_column_0", "n"},
            {"api.filter_type_0", "bogus"},
            {"api.filter_column_1", "n"},
            {"api.filter_type_1", "matches"},
            {"api.filter_term_1", "("},
            {"api.sort_column", "size"},
            {"api.sort_column_0", "name"},
            {"api.sort_method_0", "nonsense"},
            {"api.sort_reverse_0", "1"},
            {"api.columns", "n"}},
           Args::ApiInfo{{{"sort_method", {{"size", "numeric"}}}}});
    ASSERT_EQ(a.filters().size(), 1u);
    EXPECT_EQ(a.filters()[0]->type(), Orvane::Api2::Filter::DEFAULT_TYPE);
    ASSERT_EQ(a.invalid_filters().size(), 2u);
    EXPECT_EQ(a.invalid_filters()[0].args["type"], "bogus");
    ASSERT_EQ(a.sorts().size(), 2u);
    // No method was given for "size", so it comes from the API's own information about that
    // column.
    EXPECT_EQ(a.sorts()[0]->method(), "numeric");
    EXPECT_EQ(a.sorts()[1]->method(), Orvane::Api2::Sort::DEFAULT_METHOD);
    EXPECT_TRUE(a.sorts()[1]->reverse());
    EXPECT_EQ(a.has_column("n"), 1);
    EXPECT_EQ(a.has_column("m"), 0);
    // Without a columns control, any column counts as wanted.
    EXPECT_EQ(Args(json{{"api.sort_column", "a"}}).has_column("m"), 1);
}

TEST(Args, IsEmptyAndKeysLike) {
    // Control arguments and those starting with "orvane_jsonapi_" do not count. When others
    // remain, is_empty() throws and lists them in sorted order, leaving out "api.x".
    EXPECT_EQ(Args(json{{"api.filter_column", "x"}, {"orvane_jsonapi_x", 1}}).is_empty(), 1);
    try {
        Args(json{{"zeta", 1}, {"alpha", 2}, {"api.x", 3}}).is_empty();
        FAIL();
    } catch (const Orvane::Exception::Generic& e) {
        EXPECT_NE(std::string(e.what()).find("alpha, zeta"), std::string::npos) << e.what();
    }
    Args a({{"dest_1", "a"}, {"dest_2", "b"}, {"other", "c"}});
    // This returns the names that match the pattern, while get_args_like returns the values stored
    // under them.
    EXPECT_EQ(a.get_keys_like("^dest_\\d$"), (std::vector<std::string>{"dest_1", "dest_2"}));
    EXPECT_EQ(a.get_args_like("^o"), (std::vector<json>{"c"}));
    EXPECT_THROW(a.get_keys_like("(("), Orvane::Exception::InvalidParameter);
}

class ArgsUploads : public form_test::FormTest {};

TEST_F(ArgsUploads, OnlyUploadsOfTheParsedFormCount) {
    using namespace form_test;
    auto form = parse(multipart({file_part("doc", "a.txt", "hello")}));
    ASSERT_TRUE(form->errors.empty());
    // The field holds the path of the temporary file that the form parser wrote.
    const std::string tmp = form->fields.get("file-a.txt");
    // An upload is a pair of arguments: "file-NAME-key" gives the form field and "file-NAME" the
    // path. Being shaped like such a pair is not enough: /etc/passwd was not written by the
    // parser, and the name ".." is dropped even though its path is a real upload.
    json raw = {{"file-a.txt-key", "doc"}, {"file-a.txt", tmp},
                // A plain argument naming an existing file is no upload.
                {"file-passwd-key", "forged"}, {"file-passwd", "/etc/passwd"},
                {"file-..-key", "dots"}, {"file-..", tmp}};
    json uploads = Args(raw).get_uploaded_files();
    EXPECT_EQ(uploads, json({{"doc", {{"path", tmp}, {"name", "a.txt"}}}}));
    ::unlink(tmp.c_str());
}

TEST(ResultTest, TextsAndStatus) {
    Result r;
    // Blank text and a missing error add nothing, so the result still counts as having no errors.
    r.error("   \n");
    r.raw_error(std::nullopt);
    EXPECT_FALSE(r.errors().has_value());
    EXPECT_EQ(r.data(json::array()), 1);
    r.stage("setup");
    // The stage is put before errors added while it is set. error() fills in the placeholder;
    // raw_error() below keeps "[_1]" as it is.
    r.error("The “[_1]” went wrong.", {"thing"});
    r.stage(std::nullopt);
    r.raw_error("plain [_1]");
    EXPECT_EQ(r.errors_as_string(), "setup: The “thing” went wrong.\nplain [_1]");
    EXPECT_EQ(r.messages_as_string(), "");
    // Setting data returns the status: 1 earlier, and 0 now that errors exist.
    EXPECT_EQ(r.data(1), 0);
    r.error_from_exception(Orvane::Exception::InvalidParameter("Bad “[_1]”.", {"x"}));
    EXPECT_EQ(r.errors()->back(), "Bad “x”.");
}

TEST(ResultTest, SortsAndPageWaitForUnfinishedFilters) {
    const json records = json::parse(R"([{"n":"c","s":3},{"n":"a","s":1},{"n":"b","s":2},{"n":"d","s":4}])");
    Args a({{"api.filter_column", "missing"}, {"api.filter_term", "x"}, {"api.sort_column", "n"},
            {"api.paginate_size", "2"}});
    Result r;
    r.data(records);
    r.apply_any_filters_sorts_pagination(a);
    // The filter's column is not in the records: the filter stays unfinished,
    // and neither sort nor page runs.
    EXPECT_EQ(r.data(), records);
    EXPECT_EQ(r.unfinished_filters(a).size(), 1u);
    EXPECT_EQ(r.metadata("records_before_filter"), 4);
    // Takes the page even though the filter is unfinished: two of four records, with the total
    // still 4.
    r.force_pagination(a);
    EXPECT_EQ(r.data().size(), 2u);
    EXPECT_EQ(r.total_results(), 4u);

    // A function that applied the filter itself marks it done.
    r.data(records);
    // New data drops the counts recorded for the old data.
    EXPECT_TRUE(r.metadata("records_before_filter").is_null());
    EXPECT_FALSE(r.total_results());
    // Once the filter is marked, the sort and the page may run. The four records become a, b, c,
    // d, and the first page of two is a and b.
    r.mark_as_done(a.filters()[0]);
    r.apply_any_filters_sorts_pagination(a);
    EXPECT_EQ(r.data(), json::parse(R"([{"n":"a","s":1},{"n":"b","s":2}])"));
    EXPECT_EQ(r.total_results(), 4u);
}

TEST(ResultTest, NewDataReEnablesFiltersAndSortStopsAtAMissingColumn) {
    Args a({{"api.filter_column", "n"}, {"api.filter_type", "ne"}, {"api.filter_term", "b"},
            {"api.sort_column", "nope"}, {"api.paginate_size", "1"}});
    Result r;
    r.data(json::parse(R"([{"n":"a"},{"n":"b"}])"));
    r.apply_any_filters_sorts_pagination(a);
    EXPECT_EQ(r.data(), json::parse(R"([{"n":"a"}])"));
    // Setting new data also forgets which filters are finished, so the same filter runs again and
    // removes "b".
    r.data(json::parse(R"([{"n":"b"},{"n":"c"},{"n":"d"}])"));
    r.apply_any_filters_sorts_pagination(a);
    EXPECT_EQ(r.data(), json::parse(R"([{"n":"c"},{"n":"d"}])"));  // sort unfinished: no page
    EXPECT_EQ(r.finished_sorts().size(), 0u);

    // Without records a sort counts as done, and the page follows.
    Args sort_only(json{{"api.sort_column", "nope"}, {"api.paginate_size", "1"}});
    Result empty;
    empty.data(json::array());
    empty.apply_any_filters_sorts_pagination(sort_only);
    EXPECT_EQ(empty.finished_sorts().size(), 1u);
    EXPECT_EQ(empty.total_results(), 0u);
}

TEST(ResultTest, ColumnsAndPublicForm) {
    // Only the requested column stays in the records. The unknown one is listed in the metadata
    // and brings a message, not an error.
    Args a(json{{"api.columns", "n"}, {"api.columns_0", "bogus"}});
    Result r;
    r.data(json::parse(R"([{"n":"a","x":1}])"));
    r.apply_any_filters_sorts_pagination(a);
    EXPECT_EQ(r.data(), json::parse(R"([{"n":"a"}])"));
    EXPECT_EQ(r.metadata("invalid_columns"), json::array({"bogus"}));
    ASSERT_TRUE(r.messages());

    // Gives the result a private entry. for_public() leaves out the keys that start with an
    // underscore, while TO_JSON() keeps them, and a result rebuilt from the public form must yield
    // that form again.
    r.stage("x");
    const json pub = r.for_public();
    for (auto it = pub.begin(); it != pub.end(); ++it) EXPECT_NE(it.key()[0], '_') << it.key();
    EXPECT_TRUE(r.TO_JSON().contains("_stage"));
    Result copy = Result::new_from_hashref(pub);
    EXPECT_EQ(copy.for_public(), pub);
}

TEST(ResultTest, TypedErrors) {
    Result r;
    // The call returns the result itself, so the status can be set in the same chain.
    r.set_typed_error("TooMany", {{"limit", 3}}).status(false);
    EXPECT_EQ(r.data(), json({{"type", "TooMany"}, {"detail", {{"limit", 3}}}}));
    EXPECT_EQ(Orvane::APICommon::Error::get_type(r.data()), "TooMany");
    EXPECT_EQ(Orvane::APICommon::Error::convert_to_payload("X")["detail"], nullptr);
    EXPECT_FALSE(Orvane::APICommon::Error::get_type(json("text")));
    Orvane::Exception::Generic typed(Orvane::Exception::Fields{{"type", "Quota"}});
    // A "type" field in the exception takes precedence; without one, the class name serves as the
    // type.
    EXPECT_EQ(Orvane::APICommon::Error::get_type(typed), "Quota");
    EXPECT_EQ(Orvane::APICommon::Error::get_type(Orvane::Exception::Empty()), "Orvane::Exception::Empty");
}

TEST(ApiDispatcher, ExecuteJournalsFailuresAndOverrides) {
    // The journal is shared by the whole process, so it is emptied before its entries are counted.
    Orvane::API::clear_calls();
    Orvane::API::register_function("Test", "echo", [](Args& a, Result& r) {
        r.data(a.get("x"));
        return true;
    });
    Orvane::API::register_function("Test", "boom", [](Args&, Result&) -> bool {
        throw Orvane::Exception::Generic("It broke.");
    });
    Result ok = Orvane::API::execute("Test", "echo", {{"x", 5}, {"password", "secret"}, {"password_hash", "$6$"}});
    EXPECT_EQ(ok.status(), 1);
    EXPECT_EQ(ok.data(), 5);
    ASSERT_EQ(Orvane::API::calls().size(), 1u);
    // The password and its hash reached the dispatcher but are left out of the journal.
    EXPECT_EQ(Orvane::API::calls()[0].args, json({{"x", 5}}));

    // execute() turns an exception from the function into an error in the result, and an
    // unregistered function gives status 0. execute_or_die() throws instead.
    EXPECT_EQ(Orvane::API::execute("Test", "boom").errors_as_string(), "It broke.");
    EXPECT_EQ(Orvane::API::execute("Test", "none").status(), 0);
    EXPECT_THROW(Orvane::API::execute_or_die("Test", "boom"), Orvane::Exception::Generic);

    // The function stays registered. The injected failure hides it until the failures are cleared.
    Orvane::API::set_failure("Test", "echo", "injected");
    EXPECT_EQ(Orvane::API::execute("Test", "echo").errors_as_string(), "injected");
    Orvane::API::clear_failures();
    {
        // The replacement lasts as long as this object. After the block the registered function
        // answers again.
        Orvane::API::Override o("Test", "echo", [](Args&, Result& r) {
            r.raw_error("overridden");
            return false;
        });
        EXPECT_EQ(Orvane::API::execute("Test", "echo").errors_as_string(), "overridden");
    }
    EXPECT_EQ(Orvane::API::execute("Test", "echo", {{"x", 1}}).data(), 1);
}
