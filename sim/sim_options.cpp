/*
 * Turns the command line into a SimOptions value or an error text. parse_options() walks the
 * arguments once, handles flags directly and looks up every option with a value in a table that
 * pairs a setter with a description of what it accepts. Setters check the text through the small
 * converters at the top and write into the shared result. Rules that involve two options are
 * checked after the walk, so the order of options does not matter to them.
 */
#include "sim/sim_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

namespace sim {

namespace {

// Requires a leading digit because strtoull() would also accept spaces and signs, and would turn
// "-1" into a huge value. Twenty characters are enough for the largest 64-bit number; errno is
// cleared first, since strtoull() sets it on overflow but never resets it.
std::optional<unsigned long long> to_unsigned(const std::string& text, unsigned long long max) {
    if (text.empty() || text.size() > 20 || text[0] < '0' || text[0] > '9') {
        return std::nullopt;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v > max) {
        return std::nullopt;
    }
    return v;
}

// The character filter keeps out forms strtod() would accept, such as "inf", "nan", hexadecimal
// and leading spaces, while "1e-3" passes. Text with no number in it, such as "e", passes the
// filter but leaves `end` at its start and is refused there.
std::optional<double> to_probability(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789.eE+-") != std::string::npos) {
        return std::nullopt;
    }
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !std::isfinite(v) || v < 0.0 || v > 1.0) {
        return std::nullopt;
    }
    return v;
}

// The name becomes a single entry in the ports folder, so a slash, "." and ".." are refused: they
// would lead to another place than a new link there.
bool valid_name(const std::string& name) {
    return !name.empty() && name.size() <= 64 && name != "." && name != ".." &&
           name.find_first_of("/ \t\n") == std::string::npos && name[0] != '-';
}

// The error text of --baud lists the same rates; a rate added here belongs there too.
bool valid_baud(unsigned long long b) {
    switch (b) {
        case 1200:
        case 2400:
        case 4800:
        case 9600:
        case 19200:
        case 38400:
        case 57600:
        case 115200:
        case 230400:
            return true;
        default:
            return false;
    }
}

}  // namespace

// One start bit, 8 data bits, an optional parity bit and the stop bits: 8N1 gives 10, 8E1 and 8N2
// give 11.
unsigned bits_per_character(const SimOptions& o) {
    return 1 + 8 + (o.parity == 'N' ? 0 : 1) + o.stop_bits;
}

// Ranges and defaults are written out by hand here, so a change to a setter or a default needs the
// same change in this text.
std::string usage_text() {
    return "Usage: servosim [OPTIONS]\n"
           "Simulated servo board: a Modbus RTU slave on a pseudo-terminal (published as a\n"
           "virtual port) or on a serial device. Prints 'READY <path>' once it serves.\n"
           "\n"
           "  --address N      slave address, 1-255 (default 1)\n"
           "  --name NAME      virtual port name of the pseudo-terminal (default ttySIM0)\n"
           "  --device PATH    serve on this serial device instead of a pseudo-terminal\n"
           "  --baud B         line speed: device speed and request framing (default 9600)\n"
           "  --framing F      character framing 8N1 (default), 8E1, 8O1 or 8N2: of the\n"
           "                   device, and of the character time of the request pause\n"
           "                   and of --wire\n"
           "  --wire           take the time of a real line at --baud and --framing: a\n"
           "                   request is served when its last character would have\n"
           "                   arrived, reply bytes leave one character time apart\n"
           "  --tcp HOST:PORT  also serve the board over TCP, RTU frames unchanged as a\n"
           "                   serial device server passes them in its raw mode (client\n"
           "                   port tcp:HOST:PORT); one client at a time; port 0 picks a\n"
           "                   free port, printed as 'TCP tcp:HOST:PORT' before READY\n"
           "  --tcp-any        allow a --tcp address that is not loopback (anyone who\n"
           "                   reaches it can write to the board)\n"
           "  --state FILE     load parameters and program memory from FILE at start,\n"
           "                   save them there at exit\n"
           "  --fault-code N   report fault code N (0-65535) in register 30\n"
           "  --id ID          device identifier of the board, 0-65535 (register 0,\n"
           "                   default 1001)\n"
           "  --also-address N[:ID]\n"
           "                   a second board at slave address N on the same line, with\n"
           "                   its own registers and program memory (not in --state) and\n"
           "                   device identifier ID (default 1001)\n"
           "  --weak-chunk N   acknowledge download chunk N (0-63, 8 records at\n"
           "                   0x0803C000 + 128 N) but store its words with bit 0 inverted\n"
           "  --follow-address a write of register 113 moves the board to that slave\n"
           "                   address (1-247) once it has acknowledged the write\n"
           "  --seed S         seed of the fault injection, 0-4294967295 (default: random,\n"
           "                   shown on stderr when a fault is enabled)\n"
           "  --drop P         probability 0-1 that a reply is not sent\n"
           "  --corrupt P      probability that one reply bit is flipped\n"
           "  --delay-ms D     send every reply D ms late (0-60000)\n"
           "  --foreign P      probability that a reply carries another slave address\n"
           "  --split P        probability that a reply goes out one byte at a time\n"
           "  --garbage P      probability of random bytes before a reply\n"
           "  --exception P    probability of exception 04 instead of the reply\n"
           "  --verbose        log every frame to stderr as hex\n"
           "  --help           show this text\n"
           "  --version        show the version\n";
}

// The setters hold references into `o`, so the table must not outlive this call. When an option
// with a value is repeated, the later value replaces the earlier one.
ParsedOptions parse_options(std::span<const std::string> args) {
    SimOptions o;
    using Setter = std::function<bool(const std::string&)>;
    // Builds a setter bound to one field of `o`; the field keeps its old value when the text is
    // refused.
    const auto probability = [](double& field) {
        return Setter([&field](const std::string& v) {
            const auto p = to_probability(v);
            if (p) {
                field = *p;
            }
            return p.has_value();
        });
    };
    const std::map<std::string, std::pair<Setter, const char*>> with_value = {
        {"--address",
         {[&](const std::string& v) {
              const auto n = to_unsigned(v, 255);
              // to_unsigned() checks only the upper limit, so zero is refused here.
              if (n && *n >= 1) {
                  o.address = static_cast<std::uint8_t>(*n);
              }
              return n && *n >= 1;
          },
          "a slave address from 1 to 255"}},
        {"--name",
         {[&](const std::string& v) {
              o.name = v;
              // Remembers that the name was given, so that the check against --device can tell it
              // from the default.
              o.name_given = true;
              return valid_name(v);
          },
          "a port name without '/' or spaces, at most 64 characters"}},
        {"--device",
         {[&](const std::string& v) {
              o.device = v;
              return !v.empty();
          },
          "a device path"}},
        {"--tcp",
         {[&](const std::string& v) {
              o.tcp = v;
              // Only the presence of a colon is checked here, not the host or the port number.
              return !v.empty() && v.find(':') != std::string::npos;
          },
          "HOST:PORT, such as 127.0.0.1:5020"}},
        {"--baud",
         {[&](const std::string& v) {
              const auto n = to_unsigned(v, 1'000'000);
              if (n && valid_baud(*n)) {
                  o.baud = static_cast<unsigned>(*n);
              }
              return n && valid_baud(*n);
          },
          "one of 1200 2400 4800 9600 19200 38400 57600 115200 230400"}},
        {"--framing",
         {[&](const std::string& v) {
              if (v == "8N1" || v == "8E1" || v == "8O1" || v == "8N2") {
                  // The text is one of four fixed forms, so indexes 1 and 2 exist: "8E1" gives
                  // parity 'E' and 1 stop bit.
                  o.parity = v[1];
                  o.stop_bits = static_cast<unsigned>(v[2] - '0');
                  return true;
              }
              return false;
          },
          "8N1, 8E1, 8O1 or 8N2"}},
        {"--state",
         {[&](const std::string& v) {
              o.state_file = v;
              return !v.empty();
          },
          "a file path"}},
        {"--fault-code",
         {[&](const std::string& v) {
              const auto n = to_unsigned(v, 0xFFFF);
              if (n) {
                  o.fault_code = static_cast<std::uint16_t>(*n);
              }
              return n.has_value();
          },
          "a number from 0 to 65535"}},
        {"--id",
         {[&](const std::string& v) {
              const auto n = to_unsigned(v, 0xFFFF);
              if (n) {
                  o.id = static_cast<std::uint16_t>(*n);
              }
              return n.has_value();
          },
          "a device identifier from 0 to 65535"}},
        {"--also-address",
         {[&](const std::string& v) {
              // Without a colon, substr(0, npos) yields the whole text. "5:1002" gives address 5
              // and identifier 1002, while "5:" fails because an empty identifier is not a number.
              const auto colon = v.find(':');
              const auto n = to_unsigned(v.substr(0, colon), 255);
              std::optional<unsigned long long> id;
              if (colon != std::string::npos) {
                  id = to_unsigned(v.substr(colon + 1), 0xFFFF);
                  if (!id) {
                      return false;
                  }
              }
              if (!n || *n < 1) {
                  return false;
              }
              o.also_address = static_cast<std::uint8_t>(*n);
              // Clears the identifier of an earlier --also-address: "5:1002" followed by "6"
              // leaves address 6 without one.
              o.also_id.reset();
              if (id) {
                  o.also_id = static_cast<std::uint16_t>(*id);
              }
              return true;
          },
          "a slave address from 1 to 255, not the board's own, optionally followed by ':' and "
          "a device identifier from 0 to 65535 (5:1002)"}},
        {"--weak-chunk",
         {[&](const std::string& v) {
              const auto n = to_unsigned(v, 63);
              if (n) {
                  o.weak_chunk = static_cast<std::uint16_t>(*n);
              }
              return n.has_value();
          },
          "a chunk number from 0 to 63"}},
        {"--seed",
         {[&](const std::string& v) {
              const auto n = to_unsigned(v, 0xFFFFFFFFULL);
              if (n) {
                  o.faults.seed = static_cast<std::uint32_t>(*n);
                  o.seed_given = true;
              }
              return n.has_value();
          },
          "a number from 0 to 4294967295"}},
        {"--delay-ms",
         {[&](const std::string& v) {
              const auto n = to_unsigned(v, 60000);
              if (n) {
                  o.faults.delay = std::chrono::milliseconds(*n);
              }
              return n.has_value();
          },
          "a number of milliseconds from 0 to 60000"}},
        {"--drop", {probability(o.faults.drop), "a probability from 0 to 1"}},
        {"--corrupt", {probability(o.faults.corrupt), "a probability from 0 to 1"}},
        {"--foreign", {probability(o.faults.foreign), "a probability from 0 to 1"}},
        {"--split", {probability(o.faults.split), "a probability from 0 to 1"}},
        {"--garbage", {probability(o.faults.garbage), "a probability from 0 to 1"}},
        {"--exception", {probability(o.faults.exception), "a probability from 0 to 1"}},
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string opt = args[i];
        std::optional<std::string> value;
        // Splits at the first '=' only, so "--name=a=b" has the value "a=b". Options with a single
        // dash are not split: "-v=1" stays whole and is reported as unknown.
        if (const auto eq = opt.find('='); opt.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = opt.substr(eq + 1);
            opt.resize(eq);
        }
        // Parsing goes on after --help and --version, so a bad option later on the line still
        // gives an error.
        if (opt == "--help" || opt == "-h") {
            o.help = true;
            continue;
        }
        if (opt == "--version") {
            o.version = true;
            continue;
        }
        // The last branch of the selection below stands for both --verbose and -v; a flag added to
        // this condition needs a branch of its own, or it would switch on verbose.
        if (opt == "--verbose" || opt == "-v" || opt == "--wire" || opt == "--follow-address" ||
            opt == "--tcp-any") {
            if (value) {
                return {std::nullopt, "option " + opt + " takes no value"};
            }
            (opt == "--wire"             ? o.wire
             : opt == "--follow-address" ? o.follow_address
             : opt == "--tcp-any"        ? o.tcp_any
                                         : o.verbose) = true;
            continue;
        }
        const auto it = with_value.find(opt);
        if (it == with_value.end()) {
            return {std::nullopt, "unknown option '" + args[i] + "' (see --help)"};
        }
        // An empty value after '=' still counts as given: "--state=" does not take the next
        // argument but reaches the setter, which refuses it.
        if (!value) {
            if (i + 1 >= args.size()) {
                return {std::nullopt, "option " + opt + " needs a value: " + it->second.second};
            }
            // The next argument is taken as it is, even with a leading dash, so "--drop -1" is
            // reported as a bad value and not as an unknown option. Advancing `i` keeps the loop
            // from reading it again as an option.
            value = args[++i];
        }
        if (!it->second.first(*value)) {
            return {std::nullopt,
                    "bad value '" + *value + "' for " + opt + ": expected " + it->second.second};
        }
    }
    // This cannot be checked in the setter, because --address may come later on the line.
    if (o.also_address == o.address) {
        return {std::nullopt, "--also-address must differ from the board's own --address"};
    }
    if (o.tcp_any && o.tcp.empty()) {
        return {std::nullopt, "--tcp-any goes with --tcp HOST:PORT"};
    }
    if (!o.device.empty() && o.name_given) {
        return {std::nullopt, "--name publishes the pseudo-terminal; it cannot go with --device"};
    }
    // Success is options with an empty error text; every failure above returns no options and a
    // message.
    return {o, {}};
}

}  // namespace sim
