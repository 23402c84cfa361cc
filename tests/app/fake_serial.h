/*
 * Stands in for the serial port behind serial::SerialApi without touching hardware: opening,
 * configuring and closing append a line of text to calls in the order they happen, while input
 * stays empty and writes leave no entry.
 */
#pragma once

#include <string>
#include <vector>

#include "serial/serial_api.h"

// Records the calls the core makes; every operation succeeds.
class FakeSerial final : public serial::SerialApi {
  public:
    int serial_open(const std::string& port) override { return note("open " + port); }
    int serial_set_line(const std::string& port, int baud, int mode) override {
        return note("set_line " + port + " " + std::to_string(baud) + " " + std::to_string(mode));
    }
    int serial_set_timeouts(const std::string& port, int, int) override {
        return note("set_timeouts " + port);
    }
    int serial_on_receive(const std::string& port, serial::ReceiveHandler, int) override {
        return note("on_receive " + port);
    }
    int serial_input_count(const std::string&) override { return 0; }
    int serial_read(const std::string&, std::uint8_t*, int) override { return 0; }
    // Returns the full count, so the caller sees a complete write.
    int serial_write(const std::string&, const std::uint8_t*, int count) override { return count; }
    int serial_close(const std::string& port) override { return note("close " + port); }

    std::vector<std::string> calls;

  private:
    // Adds the entry and gives the success code 0 in one expression.
    int note(std::string call) {
        calls.push_back(std::move(call));
        return 0;
    }
};
