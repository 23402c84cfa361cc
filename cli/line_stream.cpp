/*
 * Cuts what is written to a stream into lines and hands each to a callback, however the text was
 * split up; flushing does not release an unfinished line.
 */
#include "cli/line_stream.h"

#include <utility>

namespace cli {

// The base is built before buffer_, so it starts without a buffer; rdbuf() then attaches it and
// clears the error state.
LineStream::LineStream(OnLine on_line) : std::ostream(nullptr), buffer_(std::move(on_line)) {
    rdbuf(&buffer_);
}

LineStream::~LineStream() {
    buffer_.finish();
}

void LineStream::Buffer::finish() {
    if (!pending_.empty())
        on_line_(std::exchange(pending_, {}));
}

LineStream::Buffer::int_type LineStream::Buffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    xsputn(&ch, 1);
    return c;
}

std::streamsize LineStream::Buffer::xsputn(const char* s, std::streamsize n) {
    for (std::streamsize i = 0; i < n; ++i) {
        if (s[i] == '\n')
            on_line_(std::exchange(pending_, {}));
        else
            pending_ += s[i];
    }
    return n;
}

// Key and value go in unescaped, so json_value must already be JSON.
std::string with_member(std::string_view line, std::string_view key, std::string_view json_value) {
    if (!line.starts_with('{'))
        return std::string(line);
    std::string out = "{\"" + std::string(key) + "\":" + std::string(json_value);
    const std::string_view rest = line.substr(1);
    if (!rest.starts_with('}'))
        out += ',';
    out += rest;
    return out;
}

}  // namespace cli
