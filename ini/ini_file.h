#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ini {

// A small INI profile file: "[section]" lines open sections, "key=value" lines follow.
// Section and key names compare case-insensitively (ASCII), values are trimmed. Writing a
// key replaces its value on its own line, or adds it after the last key of its section, or
// adds the section at the end of the file; every other line (comments, blank lines, other
// sections) is kept as it was, and so is a UTF-8 byte-order mark in front of the first. QSettings
// would rewrite and reorder the file, so it does not fit files that people edit by hand.
class IniFile {
  public:
    IniFile() = default;
    // Reads path; a missing or unreadable file gives an empty profile bound to that path.
    // An existing file that cannot be read is never replaced by save(): its content would
    // be lost.
    [[nodiscard]] static IniFile load(const std::string& path);

    [[nodiscard]] const std::string& path() const { return path_; }

    // Whether a "[section]" line of that name is in the file, keys or not.
    [[nodiscard]] bool has_section(std::string_view section) const;
    // The first occurrence of the section and of the key in it wins, as with the platform's
    // profile functions.
    [[nodiscard]] bool has_key(std::string_view section, std::string_view key) const;
    // The lines (counted from 1) that give the key, in every section of that name; the reads
    // above take the first. For callers that refuse a file that gives a key more than once.
    [[nodiscard]] std::vector<std::size_t> key_lines(std::string_view section,
                                                     std::string_view key) const;
    [[nodiscard]] std::string read_string(std::string_view section, std::string_view key,
                                          const std::string& fallback) const;
    // Plain signed decimal, or hexadecimal after "0x" or "$" (32 bits, two's complement);
    // anything else, out of range included, gives fallback.
    [[nodiscard]] int read_integer(std::string_view section, std::string_view key,
                                   int fallback) const;

    void write_string(std::string_view section, std::string_view key, std::string_view value);
    void write_integer(std::string_view section, std::string_view key, int value);

    // Replaces the file atomically: a temporary file in the same folder is written, synced
    // and renamed over path, so an interrupted save never leaves half a file. A path that is
    // a symbolic link replaces the link's target, and the link stays. When the folder refuses
    // a temporary file (no write permission on it, for one), a folder of the same file system
    // elsewhere takes it, if the rename from there is let through; the file is never
    // rewritten in place.
    // Throws std::runtime_error("Unable to write to " + path) when no way works.
    void save() const;

    // The text that save() writes.
    [[nodiscard]] std::string text() const;

    // Parses text as the content of a file (no file access); for callers that read elsewhere.
    // A UTF-8 byte-order mark at the very start is no part of the first line, and text()
    // writes it back where it was.
    void parse(std::string_view text);

  private:
    struct Position {
        std::size_t header = npos;    // line index of the section header
        std::size_t last_key = npos;  // line index of the section's last key line
        std::size_t key = npos;       // line index of the key asked for
    };
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    [[nodiscard]] Position find(std::string_view section, std::string_view key) const;

    std::string path_;
    // Inserts a line with the file's line ending.
    void insert_line(std::size_t at, std::string line);

    std::vector<std::string> lines_;  // without line endings
    std::vector<std::string>
        endings_;              // each line's own: "\n", "\r\n", or "" for a last line without one
    bool crlf_ = false;        // line ending of the file as read; LF for new files
    bool bom_ = false;         // the file began with a UTF-8 byte-order mark
    bool unreadable_ = false;  // the file exists but could not be read
};

// Parses an integer the way the profile reader does; false when text is not one.
[[nodiscard]] bool parse_profile_integer(std::string_view text, int& value);

}  // namespace ini
