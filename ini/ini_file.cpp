/*
 * Holds an INI text as two parallel vectors, the lines and their endings, so that an edit touches
 * only the lines it concerns. load() passes the file's content to parse(); reads by key and writes
 * locate their line with find(), and text() joins both vectors again for save(). No table of keys
 * is kept: each lookup scans the lines afresh, so an edit only has to keep the two vectors equally
 * long. Line indexes from find() are good until the next insertion.
 */
#include "ini/ini_file.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "files/atomic_file.h"
#include "text/number_text.h"

namespace ini {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v';
}

// The result is a view into the caller's text and lives no longer than that; a text of nothing but
// spaces gives an empty view.
std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_space(s.back()))
        s.remove_suffix(1);
    return s;
}

// Only A to Z change, whatever the locale; bytes of UTF-8 names pass through and must match
// exactly.
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// "[name]" -> name; false for any other line.
bool section_name(std::string_view line, std::string_view& name) {
    const auto t = trim(line);
    if (t.empty() || t.front() != '[')
        return false;
    const auto close = t.find(']');
    if (close == std::string_view::npos)
        return false;
    // Whatever follows the first ']' is ignored: "[ Axis ] ; main" gives "Axis".
    name = trim(t.substr(1, close - 1));
    return true;
}

// "key=value" -> key; false for comments and lines without '='.
bool key_name(std::string_view line, std::string_view& key) {
    const auto t = trim(line);
    if (t.empty() || t.front() == ';' || t.front() == '#')
        return false;
    const auto eq = line.find('=');
    if (eq == std::string_view::npos)
        return false;
    // The first '=' ends the key, so "a=b=c" has the key "a". A line such as "=5" has an empty key
    // and does not count as a key line.
    key = trim(line.substr(0, eq));
    return !key.empty();
}

}  // namespace

// On failure value is left as it was.
bool parse_profile_integer(std::string_view text, int& value) {
    // The profile value is trimmed at both ends; the number itself follows the field rules.
    const auto number = text::parse_integer(trim(text));
    if (!number)
        return false;
    value = *number;
    return true;
}

IniFile IniFile::load(const std::string& path) {
    IniFile ini;
    ini.path_ = path;
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    // A missing file is no error: the profile stays empty and save() may create the file.
    if (!std::filesystem::exists(status))
        return ini;
    std::ifstream in(path, std::ios::binary);
    // The type is tested as well as the stream, so a folder at that path is also marked
    // unreadable, which makes save() throw.
    if (!std::filesystem::is_regular_file(status) || !in) {
        ini.unreadable_ = true;
        return ini;
    }
    std::ostringstream content;
    content << in.rdbuf();
    ini.parse(content.str());
    return ini;
}

void IniFile::parse(std::string_view text) {
    lines_.clear();
    endings_.clear();
    crlf_ = false;
    // An editor's UTF-8 byte-order mark is not part of the first line: left there, it would
    // hide the first section's header from every lookup and write. text() puts it back.
    bom_ = text.starts_with(kBom);
    if (bom_)
        text.remove_prefix(kBom.size());
    bool first_ending = true;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto nl = text.find('\n', start);
        // A last line without a newline gets an empty ending. A text that does end in a newline
        // adds no empty line after it.
        if (nl == std::string_view::npos) {
            lines_.emplace_back(text.substr(start));
            endings_.emplace_back();
            break;
        }
        auto line = text.substr(start, nl - start);
        const bool cr = !line.empty() && line.back() == '\r';
        if (cr)
            line.remove_suffix(1);
        // The first ending decides the style of lines inserted later: after "a\r\nb\n" new lines
        // get "\r\n", while b keeps its "\n".
        if (first_ending) {
            crlf_ = cr;
            first_ending = false;
        }
        lines_.emplace_back(line);
        endings_.emplace_back(cr ? "\r\n" : "\n");
        start = nl + 1;
    }
}

// at may run from 0 to lines_.size(), the latter appending. Both vectors take their new element at
// the same index, or every later line would be paired with the wrong ending.
void IniFile::insert_line(std::size_t at, std::string line) {
    const char* eol = crlf_ ? "\r\n" : "\n";
    // A last line without an ending gets one before anything follows it.
    if (at > 0 && endings_[at - 1].empty())
        endings_[at - 1] = eol;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
    endings_.insert(endings_.begin() + static_cast<std::ptrdiff_t>(at), eol);
}

// The scan goes on after the key is found, because last_key needs the whole section. With the
// lines "[A]", "x=1", ";c", "y=2", "[B]", looking for x in a gives header 0, key 1 and last_key 3.
IniFile::Position IniFile::find(std::string_view section, std::string_view key) const {
    Position pos;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        std::string_view name;
        if (section_name(lines_[i], name)) {
            // Any header ends the section, even one that repeats its name, so keys below a
            // repeated header are not seen here.
            if (pos.header != npos)
                break;  // end of the first matching section
            if (same_name(name, section))
                pos.header = i;
            continue;
        }
        if (pos.header == npos || !key_name(lines_[i], name))
            continue;
        pos.last_key = i;
        if (pos.key == npos && same_name(name, key))
            pos.key = i;
    }
    return pos;
}

bool IniFile::has_section(std::string_view section) const {
    std::string_view name;
    for (const auto& line : lines_) {
        if (section_name(line, name) && same_name(name, section))
            return true;
    }
    return false;
}

bool IniFile::has_key(std::string_view section, std::string_view key) const {
    return find(section, key).key != npos;
}

// Unlike find(), this does not stop at the end of the first matching section: each header switches
// `inside` on or off anew.
std::vector<std::size_t> IniFile::key_lines(std::string_view section, std::string_view key) const {
    std::vector<std::size_t> found;
    bool inside = false;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        std::string_view name;
        if (section_name(lines_[i], name))
            inside = same_name(name, section);
        else if (inside && key_name(lines_[i], name) && same_name(name, key))
            found.push_back(i + 1);
    }
    return found;
}

std::string IniFile::read_string(std::string_view section, std::string_view key,
                                 const std::string& fallback) const {
    const auto pos = find(section, key);
    if (pos.key == npos)
        return fallback;
    const std::string_view line = lines_[pos.key];
    // A key with nothing after '=' gives an empty string, not the fallback. The '=' is certain to
    // be there, as find() accepts only lines that have one.
    return std::string(trim(line.substr(line.find('=') + 1)));
}

int IniFile::read_integer(std::string_view section, std::string_view key, int fallback) const {
    const auto pos = find(section, key);
    if (pos.key == npos)
        return fallback;
    int value = 0;
    return parse_profile_integer(read_string(section, key, {}), value) ? value : fallback;
}

void IniFile::write_string(std::string_view section, std::string_view key, std::string_view value) {
    const auto pos = find(section, key);
    if (pos.key != npos) {
        // Keep the key's spelling and the spacing around '='; only the value changes.
        auto& line = lines_[pos.key];
        auto keep = line.find('=') + 1;
        // Writing 25 over "Speed =  10 ;rpm" gives "Speed =  25": all that follows the spacing is
        // replaced, a remark behind the old value included.
        while (keep < line.size() && (line[keep] == ' ' || line[keep] == '\t'))
            ++keep;
        line = line.substr(0, keep) + std::string(value);
        return;
    }
    std::string entry = std::string(key) + "=" + std::string(value);
    if (pos.header != npos) {
        // Going in behind the last key keeps the blank lines and comments that close the section
        // below the new entry. A section without keys gets it right under its header.
        const auto after = (pos.last_key != npos ? pos.last_key : pos.header) + 1;
        insert_line(after, std::move(entry));
        return;
    }
    // The size is read again for the second call, so the entry lands below the new header.
    insert_line(lines_.size(), "[" + std::string(section) + "]");
    insert_line(lines_.size(), std::move(entry));
}

void IniFile::write_integer(std::string_view section, std::string_view key, int value) {
    write_string(section, key, std::to_string(value));
}

std::string IniFile::text() const {
    // Every line keeps the ending it was read with, so saving an unchanged file changes
    // no byte, whatever mix of endings it has.
    std::string out(bom_ ? kBom : std::string_view{});
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        out += lines_[i];
        out += endings_[i];
    }
    return out;
}

// A profile that was only parsed has no path, so saving it throws too.
void IniFile::save() const {
    if (path_.empty() || unreadable_ || !files::save_file(path_, text()))
        throw std::runtime_error("Unable to write to " + path_);
}

}  // namespace ini
