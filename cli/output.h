#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace cli {

// A JSON value as the commands print it: texts, whole numbers, flags, lists and objects whose
// members keep the order they were added in.
class Json {
  public:
    using Member = std::pair<std::string, Json>;

    Json() = default;
    Json(std::string text) : value_(std::move(text)) {}  // NOLINT: a value is a text
    Json(const char* text) : value_(std::string(text)) {}
    Json(long long number) : value_(number) {}
    Json(int number) : value_(static_cast<long long>(number)) {}
    Json(unsigned number) : value_(static_cast<long long>(number)) {}
    Json(bool flag) : value_(flag) {}

    [[nodiscard]] static Json object() { return Json(Tag::Object); }
    [[nodiscard]] static Json array() { return Json(Tag::Array); }

    // Adds a member to an object; returns it for chaining.
    Json& set(std::string key, Json value);
    // Appends to an array.
    Json& push(Json value);

    // One line, no spaces between tokens.
    [[nodiscard]] std::string dump() const;

  private:
    enum class Tag { Object, Array };
    explicit Json(Tag tag);
    struct Object {
        std::vector<Member> members;
    };
    struct Array {
        std::vector<Json> items;
    };
    std::variant<std::monostate, std::string, long long, bool, Object, Array> value_;
};

// Bytes as valid UTF-8: each byte that is not part of a well-formed UTF-8 sequence (a file
// name in another encoding) becomes the four characters "\xNN"; the rest stays as it is.
[[nodiscard]] std::string printable(std::string_view text);

// A JSON string literal of printable(text): quotes, backslash escapes for '"', '\\' and the control
// characters
// (\n, \t, \r, \b, \f, others as \u00XX); everything else, UTF-8 included, as it is.
[[nodiscard]] std::string json_quote(std::string_view text);

// A table for people: columns left-aligned to their widest cell (in terminal columns, so
// Chinese status texts line up), two spaces between columns, no trailing blanks.
[[nodiscard]] std::string format_table(const std::vector<std::vector<std::string>>& rows);

// The terminal columns a UTF-8 text takes: two for an East Asian wide character, one for
// any other character.
[[nodiscard]] std::size_t text_width(std::string_view text);

}  // namespace cli
