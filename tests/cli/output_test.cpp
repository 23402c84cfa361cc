// What the commands print: JSON for scripts, aligned tables for people.
#include "cli/output.h"

#include <gtest/gtest.h>

namespace {

TEST(Output, JsonQuoting) {
    struct Case {
        std::string text;
        const char* json;
    };
    const Case cases[] = {
        {"plain", R"("plain")"},
        {"", R"("")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"C:\\dir\\file.ini", R"("C:\\dir\\file.ini")"},
        {"two\nlines\r\n", R"("two\nlines\r\n")"},
        {"tab\there", R"("tab\there")"},
        {"\b\f", R"("\b\f")"},
        {std::string("nul\0x", 5), R"("nul\u0000x")"},
        {"\x1f\x7f", "\"\\u001f\x7f\""},
        {"未达到 (℃)", "\"未达到 (℃)\""},
        {"/path/with/slashes", R"("/path/with/slashes")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cli::json_quote(c.text), c.json) << c.text;
}

TEST(Output, JsonObjectsKeepTheirOrder) {
    cli::Json object = cli::Json::object();
    object.set("z", "last first")
        .set("a", 1)
        .set("flag", true)
        .set("off", false)
        .set("negative", -5)
        .set("list", cli::Json::array().push("x").push(2).push(cli::Json::object()))
        .set("empty", cli::Json::array())
        .set("key \"q\"", "v");
    EXPECT_EQ(object.dump(), R"({"z":"last first","a":1,"flag":true,"off":false,"negative":-5,)"
                             R"("list":["x",2,{}],"empty":[],"key \"q\"":"v"})");
    EXPECT_EQ(cli::Json().dump(), "null");
}

TEST(Output, TablesAlignByCharacters) {
    const std::string table = cli::format_table({
        {"fault", "none"},
        {"torque_reached", "未达到", "x"},
        {"a", "", ""},
    });
    EXPECT_EQ(table,
              "fault           none\n"
              "torque_reached  未达到  x\n"
              "a\n");
    EXPECT_EQ(cli::format_table({}), "");
    EXPECT_EQ(cli::text_width("未达到"), 6u);
    EXPECT_EQ(cli::text_width("：!"), 3u);
    EXPECT_EQ(cli::text_width("℃ ok"), 4u);
}

}  // namespace
