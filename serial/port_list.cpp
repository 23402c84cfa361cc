/*
 * Joins port names to device descriptions by searching each friendly name for the port name as a
 * whole word. build_port_list makes the entries, with_plain_names supplies friendly names where
 * there are none, and port_name_of gets the port name back out of an entry.
 */
#include "serial/port_list.h"

#include <cctype>

namespace serial {

namespace {

// The cast matters because isalnum is undefined for negative char values, which bytes of non-ASCII
// text can have.
bool is_name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// Position of name in text as a whole word (ttyS1 must not match ttyS10), or npos.
std::size_t find_word(std::string_view text, std::string_view name) {
    // A rejected match does not end the search: in "ttyS10 (ttyS1)", ttyS1 is refused at 0 and
    // found at 8.
    for (std::size_t pos = text.find(name); pos != std::string_view::npos;
         pos = text.find(name, pos + 1)) {
        const std::size_t end = pos + name.size();
        const bool starts = pos == 0 || !is_name_char(text[pos - 1]);
        const bool ends = end == text.size() || !is_name_char(text[end]);
        if (starts && ends)
            return pos;
    }
    return std::string_view::npos;
}

}  // namespace

std::vector<std::string> build_port_list(const PortEnumerator& ports) {
    std::vector<std::string> entries;
    const std::vector<std::string> friendly = ports.friendly_names();
    // Entries follow the order of the port names, and the first friendly name that mentions a port
    // supplies its text.
    for (const std::string& name : ports.port_names()) {
        if (name.empty())
            continue;
        for (const std::string& device : friendly) {
            const std::size_t pos = find_word(device, name);
            if (pos == std::string::npos)
                continue;
            // Drops the opening bracket before the name: in "USB Serial (ttyUSB0)" the match is at
            // 12 and the cut at 11, giving "ttyUSB0 USB Serial ".
            const std::size_t cut = pos == 0 ? 0 : pos - 1;
            entries.push_back(name + " " + device.substr(0, cut));
            break;
        }
    }
    return entries;
}

std::vector<std::string> with_plain_names(const std::vector<std::string>& names,
                                          std::vector<std::string> friendly) {
    // Fixed before anything is appended, so only the names passed in are searched. An unmentioned
    // port listed twice is therefore added twice.
    const std::size_t named = friendly.size();
    for (const std::string& name : names) {
        bool mentioned = false;
        for (std::size_t i = 0; i < named && !mentioned; ++i)
            mentioned = find_word(friendly[i], name) != std::string_view::npos;
        if (!mentioned && !name.empty())
            friendly.push_back("Serial port (" + name + ")");
    }
    return friendly;
}

// Leading spaces are skipped first, so "  ttyS1 x" gives "ttyS1". Text that is empty or all spaces
// gives an empty name.
std::string port_name_of(std::string_view entry) {
    std::size_t begin = 0;
    while (begin < entry.size() && entry[begin] == ' ')
        ++begin;
    const std::size_t end = entry.find(' ', begin);
    return std::string(entry.substr(begin, end == std::string_view::npos ? end : end - begin));
}

}  // namespace serial
