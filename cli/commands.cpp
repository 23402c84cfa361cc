#include "cli/commands.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ostream>

#include "cli/output.h"
#include "device/device_info_group.h"
#include "device/live_status_group.h"
#include "link/probe_timing.h"
#include "serial/port_list.h"

namespace cli {
namespace {

// What the device information group shows, by field.
struct Shown {
    const char* field;
    const char* key;
};
constexpr Shown kInfo[] = {
    {"Label28", "identifier"},
    {"Label29", "firmware"},
    {"Label30", "max_current"},
};
// The live status group, in the order of its rows.
constexpr Shown kStatus[] = {
    {"Label33", "current"},      {"Label34", "speed"},
    {"Label35", "position"},     {"Label37", "complete"},
    {"Label38", "in1_voltage"},  {"Label39", "in2_voltage"},
    {"Label40", "in3_voltage"},  {"Label41", "differential_voltage"},
    {"Label42", "sq1_level"},    {"Label43", "sq2_level"},
    {"Label44", "pwm_duty"},     {"Label45", "pwm_frequency"},
    {"Label46", "pulses"},       {"Label47", "fault"},
    {"Label140", "load"},        {"Label12", "torque_reached"},
    {"Label32", "pwm2_duty"},    {"Label153", "supply_voltage"},
    {"Label155", "temperature"},
};

std::optional<Failure> read_info(BoardSession& s) {
    DeviceInfoGroup group(s.pages());
    return s.exchange([&] { group.Button7Click(); }, "read 0..4 (device information)");
}

std::optional<Failure> read_status(BoardSession& s) {
    LiveStatusGroup group(s.pages());
    return s.exchange([&] { group.Button8Click(); }, "read 16..37 (live status)");
}

template <std::size_t N>
void print_fields(const Shown (&fields)[N], BoardSession& s, const Options& o, Io& io) {
    if (o.json) {
        Json object = Json::object();
        object.set("address", static_cast<int>(o.address));
        for (const auto& f : fields)
            object.set(f.key, s.form().text(f.field));
        io.out << object.dump() << '\n';
        return;
    }
    std::vector<std::vector<std::string>> rows;
    for (const auto& f : fields)
        rows.push_back({f.key, s.form().text(f.field)});
    io.out << format_table(rows);
}

int run_ports(const Options& o, const serial::PortEnumerator& ports, Io& io) {
    std::vector<std::vector<std::string>> rows;
    Json list = Json::array();
    for (const std::string& entry : serial::build_port_list(ports)) {
        const std::string name = serial::port_name_of(entry);
        std::string description = entry.substr(std::min(entry.size(), name.size() + 1));
        while (!description.empty() && description.back() == ' ')
            description.pop_back();
        rows.push_back({name, description});
        list.push(Json::object().set("name", name).set("description", description));
    }
    if (o.json)
        io.out << Json::object().set("ports", std::move(list)).dump() << '\n';
    else
        io.out << format_table(rows);
    return kDone;
}

}  // namespace

int report(Io& io, const Failure& failure) {
    io.err << "servocfg-cli: " << printable(failure.message) << '\n' << std::flush;
    if (io.json) {
        io.out << Json::object().set("error", failure.message).set("code", failure.code).dump()
               << '\n'
               << std::flush;
    }
    return failure.code;
}

int output_lost(Io& io) {
    const int error = errno;
    // A reader that went on purpose (`| head -2`) is no failure, as for any program in a
    // pipe; anything else (a full disk) is.
    if (error == EPIPE)
        return kDone;
    return report(io, {kFileError, std::string("cannot write the output: ") +
                                       (error != 0 ? std::strerror(error) : "write failed")});
}

int run_scan(const Options& o, BoardSession& s, Io& io) {
    // Each address waits as long as a probe of the window's search on this line, unless
    // --timeout says otherwise; after a time-out the link waits the line's quiet.
    const auto plan = ProbeTiming::of(
        LineTiming::of(static_cast<std::uint16_t>(o.baud_code), framing_mode(o.framing_index)));
    s.link().set_reply_timeout(o.timeout.value_or(plan.timeout));
    std::vector<std::vector<std::string>> rows{{"address", "identifier", "firmware"}};
    Json boards = Json::array();
    for (int address = o.from; address <= o.to; ++address) {
        if (s.stop_requested())
            return report(
                io, {kInterrupted, "interrupted before address " + std::to_string(address) + "; " +
                                       std::to_string(rows.size() - 1) + " found"});
        // Where the scan is, for a person or a log; stdout keeps only the boards found.
        if (io.err_is_terminal)
            io.err << "\rtrying address " << address << " of " << o.from << ".." << o.to << "   "
                   << std::flush;
        else
            io.err << "trying address " << address << '\n' << std::flush;
        s.set_address(static_cast<std::uint8_t>(address));
        const auto failure = read_info(s);
        if (failure && failure->message.starts_with("no reply"))
            continue;
        if (failure && failure->code == kInterrupted)
            continue;  // reported at the top of the next round
        if (failure) {
            // Something answered there, but not with its identity.
            io.err << (io.err_is_terminal ? "\n" : "") << "servocfg-cli: address " << address
                   << ": " << failure->message << '\n';
            continue;
        }
        const std::string id = s.form().text("Label28");
        const std::string firmware = s.form().text("Label29");
        if (io.err_is_terminal)
            io.err << "\rfound address " << address << ": " << id << " " << firmware
                   << "          \n"
                   << std::flush;
        rows.push_back({std::to_string(address), id, firmware});
        boards.push(
            Json::object().set("address", address).set("identifier", id).set("firmware", firmware));
    }
    if (io.err_is_terminal)
        io.err << '\n' << std::flush;
    if (rows.size() == 1) {
        return report(io, {kNoReply, "no board answered at addresses " + std::to_string(o.from) +
                                         ".." + std::to_string(o.to) + " within " +
                                         duration_text(s.link().reply_timeout()) + " each"});
    }
    if (o.json)
        io.out << Json::object().set("boards", std::move(boards)).dump() << '\n';
    else
        io.out << format_table(rows);
    return kDone;
}

int run_info(const Options& o, BoardSession& s, Io& io) {
    if (auto failure = read_info(s))
        return report(io, *failure);
    print_fields(kInfo, s, o, io);
    return kDone;
}

int run_status(const Options& o, BoardSession& s, Io& io, StopRequest& stop) {
    if (!o.watch) {
        if (auto failure = read_status(s))
            return report(io, *failure);
        print_fields(kStatus, s, o, io);
        return kDone;
    }
    // One line per sample: a heading for people first, every value in a column as wide as
    // its heading or the widest value a status field takes.
    constexpr std::size_t kColumn = 12;
    const auto cell = [&](const std::string& text, std::size_t width) {
        return text + std::string(width > text_width(text) ? width - text_width(text) : 0, ' ');
    };
    const auto widths = [&](const Shown& f) {
        return std::max(kColumn, std::string(f.key).size());
    };
    if (!o.json) {
        std::string heading;
        for (const auto& f : kStatus)
            heading += cell(f.key, widths(f)) + "  ";
        while (!heading.empty() && heading.back() == ' ')
            heading.pop_back();
        io.out << heading << '\n' << std::flush;
    }
    auto next = std::chrono::steady_clock::now();
    int code = kDone;
    while (!stop.requested()) {
        if (auto failure = read_status(s)) {
            // A lost sample is reported and the watch goes on.
            code = report(io, *failure);
        } else if (o.json) {
            code = kDone;
            Json object = Json::object();
            object.set("address", static_cast<int>(o.address));
            for (const auto& f : kStatus)
                object.set(f.key, s.form().text(f.field));
            io.out << object.dump() << '\n' << std::flush;
        } else {
            code = kDone;
            std::string line;
            for (const auto& f : kStatus)
                line += cell(s.form().text(f.field), widths(f)) + "  ";
            while (!line.empty() && line.back() == ' ')
                line.pop_back();
            io.out << line << '\n' << std::flush;
        }
        if (!io.out) {
            // The reader went (`| head`), or the output cannot take more: the watch ends
            // here, and the session closes the port.
            return output_lost(io);
        }
        // A sample that took longer than the interval (a time-out) moves the next one on
        // rather than making up for the lost ones in a burst.
        next = std::max(next + o.interval, std::chrono::steady_clock::now());
        if (!stop.sleep_until(next))
            break;
    }
    // Ended by a signal: the last sample's outcome is what counts.
    return code;
}

// The board takes no request for 0.5 s after a write. The next command of a script
// (`download && write`) must not be lost to it: the process notes when the lock ends, for
// the next one to wait for, or waits it out itself when it cannot note it.
int after_writing(BoardSession& session, const WriteLockNotes& notes, int code) {
    const auto lock_end = session.link().write_lock_end();
    if (lock_end && !notes.leave(session.device(), *lock_end))
        session.wait_until_free();
    return code;
}

bool ends_on_write(Command command) {
    return command == Command::Write || command == Command::BackupLoad ||
           command == Command::ProgramDownload;
}

int run_on_session(const Options& o, BoardSession& s, Io& io, StopRequest& stop) {
    switch (o.command) {
        case Command::Scan:
            return run_scan(o, s, io);
        case Command::Info:
            return run_info(o, s, io);
        case Command::Status:
            return run_status(o, s, io, stop);
        case Command::Read:
            return run_read(o, s, io);
        case Command::Write:
            return run_write(o, s, io);
        case Command::BackupSave:
            return run_backup_save(o, s, io);
        case Command::BackupLoad:
            return run_backup_load(o, s, io);
        case Command::ProgramInfo:
            return run_program_info(o, s, io);
        case Command::ProgramDownload:
            return run_program_download(o, s, io);
        case Command::ProgramRead:
            return run_program_read(o, s, io);
        case Command::ProgramVerify:
            return run_program_verify(o, s, io);
        case Command::Ports:
        case Command::Keys:
        case Command::Run:
            break;
    }
    return kDone;
}

std::optional<Failure> open_session(BoardSession& session, const Options& o, StopRequest& stop,
                                    const WriteLockNotes& notes) {
    if (auto failure = session.open(o.port, o.baud_code, framing_mode(o.framing_index)))
        return failure;
    session.set_address(o.address);
    session.set_stop(&stop);
    // The previous command on this port ended on a write whose lock still holds.
    if (const auto lock_end = notes.lock_end(session.device(), std::chrono::steady_clock::now())) {
        if (!stop.sleep_until(*lock_end))
            return Failure{kInterrupted, "interrupted before the first request"};
    }
    return std::nullopt;
}

int run_command(const Options& o, serial::SerialApi& api, const serial::PortEnumerator& ports,
                Io& io, StopRequest& stop, const WriteLockNotes& notes) {
    if (o.command == Command::Ports)
        return run_ports(o, ports, io);
    if (o.command == Command::Keys)
        return run_keys(o, io);
    if (o.command == Command::Run)
        return run_sessions(o, api, ports, io, stop, notes);
    BoardSession session(api);
    if (auto failure = open_session(session, o, stop, notes))
        return report(io, *failure);
    const int code = run_on_session(o, session, io, stop);
    return ends_on_write(o.command) ? after_writing(session, notes, code) : code;
}

}  // namespace cli
