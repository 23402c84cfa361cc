/*
 * Turns results into text for the terminal and for scripts. Json values are built up with set and
 * push, and dump writes the whole tree by recursion. Strings in it go through json_quote, which
 * first has printable replace bytes that are not UTF-8. format_table aligns its columns by
 * text_width, which counts terminal columns rather than bytes.
 */
#include "cli/output.h"

#include <algorithm>
#include <cstdio>

namespace cli {

Json::Json(Tag tag) {
    if (tag == Tag::Object)
        value_ = Object{};
    else
        value_ = Array{};
}

// A value of another kind is dropped and replaced by an empty object first. Members are appended
// without a search, so they keep their order, and a key set twice is written twice.
Json& Json::set(std::string key, Json value) {
    if (!std::holds_alternative<Object>(value_))
        value_ = Object{};
    std::get<Object>(value_).members.emplace_back(std::move(key), std::move(value));
    return *this;
}

Json& Json::push(Json value) {
    if (!std::holds_alternative<Array>(value_))
        value_ = Array{};
    std::get<Array>(value_).items.push_back(std::move(value));
    return *this;
}

std::string Json::dump() const {
    struct Writer {
        std::string operator()(std::monostate) const { return "null"; }
        std::string operator()(const std::string& s) const { return json_quote(s); }
        std::string operator()(long long n) const { return std::to_string(n); }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(const Object& o) const {
            std::string out = "{";
            for (std::size_t i = 0; i < o.members.size(); ++i) {
                if (i > 0)
                    out += ',';
                out += json_quote(o.members[i].first) + ':' + o.members[i].second.dump();
            }
            return out + '}';
        }
        std::string operator()(const Array& a) const {
            std::string out = "[";
            for (std::size_t i = 0; i < a.items.size(); ++i) {
                if (i > 0)
                    out += ',';
                out += a.items[i].dump();
            }
            return out + ']';
        }
    };
    return std::visit(Writer{}, value_);
}

namespace {

// The length of the well-formed UTF-8 sequence at `at`, or 0 when none starts there.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at) {
    // Does no bounds check: `at` must lie inside the text, and later bytes may be read only after
    // the length check below.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned char b = byte(0);
    if (b < 0x80)
        return 1;
    std::size_t length = 0;
    // These limits hold for the second byte only; the later ones take the full 80..BF. So E0 80 80
    // fails on 80 < A0.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        low = b == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
        high = b == 0xED ? 0x9F : 0xBF;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        low = b == 0xF0 ? 0x90 : 0x80;
        high = b == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (at + length > text.size())
        return 0;
    if (byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(k) < 0x80 || byte(k) > 0xBF)
            return 0;
    }
    return length;
}

}  // namespace

// A bad byte is escaped alone and the scan resumes at the next one, so E9 followed by "A" gives
// "\xE9A". Control characters are valid UTF-8 and pass unchanged.
std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8_sequence_length(text, i);
        if (length == 0) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X",
                          static_cast<unsigned>(static_cast<unsigned char>(text[i])));
            out += escaped;
            ++i;
            continue;
        }
        out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

std::string json_quote(std::string_view raw) {
    // This must come before the escaping: the backslash printable adds is then doubled like any
    // other, and a parser reads back the text \xFF for a byte FF.
    const std::string text = printable(raw);
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                // Without the cast, bytes of a multibyte character would be negative where char is
                // signed and be escaped here.
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + '"';
}

std::size_t text_width(std::string_view text) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const std::size_t length = b < 0x80         ? 1
                                   : (b >> 5) == 6  ? 2
                                   : (b >> 4) == 14 ? 3
                                   : (b >> 3) == 30 ? 4
                                                    : 1;
        // Keeps the lead byte's payload bits, then six from each later byte: E9 A2 9D gives
        // U+989D, which is in the wide range 2E80..A4CF and counts two columns.
        char32_t c = length == 1 ? b : b & (0x7F >> length);
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
            c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += length;
        // East Asian wide characters take two columns of a terminal.
        const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                          (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                          (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                          (c >= 0xFFE0 && c <= 0xFFE6);
        width += wide ? 2 : 1;
    }
    return width;
}

std::string format_table(const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        // Rows may differ in length; the longest one sets the number of columns.
        if (widths.size() < row.size())
            widths.resize(row.size(), 0);
        for (std::size_t c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], text_width(row[c]));
    }
    std::string out;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            // The widest cell gets two spaces, a cell of 5 in a column of 10 gets 7. The
            // subtraction cannot wrap, since widths holds the maximum.
            if (c + 1 < row.size())
                line += std::string(widths[c] - text_width(row[c]) + 2, ' ');
        }
        // Empty cells at the end of a row would otherwise leave their padding behind.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out += line + '\n';
    }
    return out;
}

}  // namespace cli
