/*
 * Turns the text of a session into a list of commands, each with complete options, before any of
 * them runs. parse_session cuts the text into lines, split_words cuts a line into words much as a
 * shell does, and parse_arguments checks them as it would a command line. The address carries over
 * from line to line, while port, baud, framing and JSON output come from the session's own
 * options. The first error drops all commands gathered so far and names its line.
 */
#include "cli/session_file.h"

#include <algorithm>
#include <array>

namespace cli {
namespace {

// The carriage return counts as a blank so that files with Windows line ends parse alike.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// Options that belong to the session's command line, not to one of its commands.
bool session_option(const std::string& word) {
    static constexpr std::array<std::string_view, 9> kOptions = {
        "-p",      "--port",   "-b",           "--baud", "--parity",
        "--ports", "--record", "--keep-going", "--json"};
    // Cuts the value off, so "--baud=9600" is recognised as "--baud"; a word without "=" is
    // compared whole.
    const std::string_view name = std::string_view(word).substr(0, word.find('='));
    return std::find(kOptions.begin(), kOptions.end(), name) != kOptions.end();
}

}  // namespace

// An empty result means a blank line or an error, so the caller has to look at error first.
std::vector<std::string> split_words(std::string_view line, std::string& error) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_blank(line[i]))
            ++i;
        // A "#" opens a comment only where a word would start: "a#b" stays one word.
        if (i == line.size() || line[i] == '#')
            break;
        // Plain and quoted parts join until a blank outside quotes, so a'b c'd gives the one word
        // "ab cd", and '' gives an empty word.
        std::string word;
        while (i < line.size() && !is_blank(line[i])) {
            const char c = line[i++];
            if (c == '\\' && i < line.size()) {
                word += line[i++];
            } else if (c == '\'' || c == '"') {
                const std::size_t end = line.find(c, i);
                if (end == std::string_view::npos) {
                    error = std::string("a ") + (c == '\'' ? "'" : "\"") + " is not closed";
                    return {};
                }
                std::string_view quoted = line.substr(i, end - i);
                for (std::size_t k = 0; k < quoted.size(); ++k) {
                    if (c == '"' && quoted[k] == '\\' && k + 1 < quoted.size())
                        ++k;
                    word += quoted[k];
                }
                i = end + 1;
            } else {
                word += c;
            }
        }
        words.push_back(std::move(word));
    }
    return words;
}

SessionFile parse_session(std::string_view text, const Options& base) {
    SessionFile file;
    int address = base.address;
    int number = 0;
    const auto fail = [&](const std::string& why) {
        file.commands.clear();
        file.error = "line " + std::to_string(number) + ": " + why;
        return file;
    };
    // With "<=" the text after the last line break is a line too; when it is empty it is skipped
    // like other blank lines.
    for (std::size_t begin = 0; begin <= text.size();) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(begin, end - begin);
        begin = end + 1;
        // Blank and comment lines count as well, so the number matches what an editor shows.
        ++number;
        std::string error;
        const auto words = split_words(line, error);
        if (!error.empty())
            return fail(error);
        if (words.empty())
            continue;
        for (const std::string& word : words) {
            if (session_option(word))
                return fail(word.substr(0, word.find('=')) +
                            " is the session's: give it on the command line of 'run'");
        }
        if (words.size() == 2 && (words[0] == "-a" || words[0] == "--address")) {
            // The "info" only completes a command line, so that the address passes the same checks
            // as elsewhere. Nothing is added to the commands; the address holds for the lines that
            // follow.
            std::vector<std::string> args = {"-p", base.port, "-a", words[1], "info"};
            const auto parsed = parse_arguments(args);
            if (!parsed.options)
                return fail(parsed.error);
            address = parsed.options->address;
            continue;
        }
        std::vector<std::string> args = {"-p", base.port, "-a", std::to_string(address)};
        args.insert(args.end(), words.begin(), words.end());
        const auto parsed = parse_arguments(args);
        if (!parsed.options)
            return fail(parsed.error);
        Options options = *parsed.options;
        if (options.command == Command::Run)
            return fail("a session runs no session");
        if (options.help || options.version)
            return fail("--help and --version go on the command line");
        // The line was parsed without these settings, so they are copied from the session, which
        // keeps one port and one framing throughout.
        options.baud = base.baud;
        options.baud_code = base.baud_code;
        options.framing_index = base.framing_index;
        options.json = base.json;
        options.ports = {base.port};
        file.commands.push_back({number, std::string(line), std::move(options)});
    }
    return file;
}

}  // namespace cli
