// What the commands print: JSON for scripts, aligned tables for people.
#include "cli/output.h"

#include <gtest/gtest.h>

namespace {

// Text is a std::string because one case holds a NUL in its middle, which a C string would cut
// short; the expected JSON has no raw NUL, so a plain pointer serves there.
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
        {"bad\xFF.ini", R"("bad\\xFF.ini")"},  // not UTF-8: escaped, still valid JSON
    };
    for (const auto& c : cases)
        EXPECT_EQ(cli::json_quote(c.text), c.json) << c.text;
}

// Well-formed UTF-8 stays; every byte outside it becomes \xNN.
TEST(Output, PrintableKeepsUtf8AndEscapesTheRest) {
    // An ill-formed sequence is escaped byte by byte, and a good character after it survives, as
    // the parenthesis after C3 does. The literal with FF and b is split in two because a hex
    // escape would take the b as a further digit.
    const std::pair<std::string, std::string> cases[] = {
        {"ascii", "ascii"},
        {"电机 ℃ \xF0\x9F\x98\x80", "电机 ℃ \xF0\x9F\x98\x80"},  // up to four bytes
        {"a\xFF"
         "b",
         "a\\xFFb"},
        {"\xC3", "\\xC3"},                             // cut short at the end
        {"\xC3(", "\\xC3("},                           // a lead byte without its continuation
        {"\xC0\xAF", "\\xC0\\xAF"},                    // overlong
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},           // a surrogate
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // above U+10FFFF
        {"\x80", "\\x80"},                             // a lone continuation byte
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(cli::printable(in), out) << in;
}

TEST(Output, JsonObjectsKeepTheirOrder) {
    cli::Json object = cli::Json::object();
    // Members come out in the order they were set, not sorted: z stays ahead of a. Keys are quoted
    // by the same rules as values.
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
    // The first column is as wide as its widest cell plus two blanks, here 14 + 2 = 16. Rows may
    // differ in length, and empty cells at a row's end leave no trailing blanks.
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
    // Width counts screen columns: three wide characters give 6, the full-width colon and "!" give
    // 2 + 1, and ℃ counts as one.
    EXPECT_EQ(cli::text_width("未达到"), 6u);
    EXPECT_EQ(cli::text_width("：!"), 3u);
    EXPECT_EQ(cli::text_width("℃ ok"), 4u);
}

}  // namespace
