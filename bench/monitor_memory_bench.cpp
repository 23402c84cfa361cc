// Memory of the bus monitor over a long session: resident memory of this process after
// 10,000, 100,000 and 1,000,000 frame events have gone through the monitor's collector into
// its table model, with the filter and a table view on screen (offscreen), as in the window.
// The events are a 22-register status read and its reply, as the automatic refresh makes
// them, with an exception and a time-out now and then.

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/qt/bus_monitor_model.h"
#include "modbus/frames.h"
#include "monitor/event_collector.h"
#include "tests/support/resident_memory.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app::BusMonitorModel model([] { return false; });
    app::BusMonitorFilter filter;
    filter.setSourceModel(&model);
    QTableView view;
    view.setModel(&filter);
    view.resize(900, 500);
    view.show();
    QApplication::processEvents();

    monitor::EventCollector collector;
    const std::vector<std::uint8_t> request = modbus::build_read_registers(1, 16, 22);
    std::vector<std::uint8_t> reply{1, 0x03, 44};
    reply.resize(47, 0x5A);
    modbus::append_crc(reply);
    std::vector<std::uint8_t> exception{1, 0x83, 0x02};
    modbus::append_crc(exception);

    const long start_kb = resident_kb();
    std::printf("bus monitor memory (log bound %zu rows, %zu bytes of frames)\n",
                model.log().row_capacity(), model.log().byte_capacity());
    std::printf("  resident after opening:          %7ld kB\n", start_kb);
    long events = 0;
    QElapsedTimer timer;
    timer.start();
    std::vector<long> targets{10'000L, 100'000L, 1'000'000L};
    if (argc > 1 && std::atol(argv[1]) > targets.back())
        targets.push_back(std::atol(argv[1]));  // a longer session, when asked
    for (const long target : targets) {
        while (events < target) {
            // One batch: what arrives in one refresh of the window under heavy traffic.
            for (int i = 0; i < 500 && events < target; i += 2, events += 2) {
                FrameEvent sent;
                sent.kind = FrameEvent::Kind::Request;
                sent.at = std::chrono::steady_clock::now();
                sent.bytes = request;
                collector.frame_event(sent);
                FrameEvent got = sent;
                got.round_trip = std::chrono::microseconds(60'000);
                if (events % 1000 == 0) {
                    got.kind = FrameEvent::Kind::Timeout;
                    got.bytes = {};
                } else if (events % 700 == 0) {
                    got.kind = FrameEvent::Kind::Exception;
                    got.bytes = exception;
                } else {
                    got.kind = FrameEvent::Kind::Reply;
                    got.bytes = reply;
                }
                collector.frame_event(got);
            }
            model.append(collector.take());
            view.scrollToBottom();
            QApplication::processEvents();
        }
        std::printf("  resident after %8ld events:   %7ld kB  (%+ld kB since opening)\n", events,
                    resident_kb(), resident_kb() - start_kb);
    }
    std::printf("  %ld events in %.1f s: %.1f us per event into the model and the view\n", events,
                timer.elapsed() / 1000.0, timer.elapsed() * 1000.0 / events);
    return 0;
}
