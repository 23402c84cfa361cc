#pragma once

#include <functional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace cli {

// An output stream that hands on whole lines: each line written to it (without its '\n')
// goes to `on_line` once it is complete, and a last unfinished line when the stream goes. A
// session puts its line number into each JSON object this way, and several ports at once put
// their names before their lines without cutting into each other's.
class LineStream : public std::ostream {
  public:
    using OnLine = std::function<void(std::string_view line)>;

    explicit LineStream(OnLine on_line);
    ~LineStream() override;
    LineStream(const LineStream&) = delete;
    LineStream& operator=(const LineStream&) = delete;

  private:
    class Buffer : public std::streambuf {
      public:
        explicit Buffer(OnLine on_line) : on_line_(std::move(on_line)) {}
        void finish();

      protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;

      private:
        OnLine on_line_;
        std::string pending_;
    };
    Buffer buffer_;
};

// A JSON object's line with one more member in front: {"line":3,...}. Any other line as it is.
[[nodiscard]] std::string with_member(std::string_view line, std::string_view key,
                                      std::string_view json_value);

}  // namespace cli
