/*
 * Checks how port names and friendly device names are joined into list entries, and how a port
 * name is read back from an entry. ListedPorts feeds fixed lists through the PortEnumerator
 * interface, so no hardware is needed. with_plain_names comes before build_port_list and adds a
 * friendly name for ports that lack one.
 */
#include <gtest/gtest.h>

#include "serial/port_list.h"

namespace {

class ListedPorts final : public serial::PortEnumerator {
  public:
    ListedPorts(std::vector<std::string> names, std::vector<std::string> friendly)
        : names_(std::move(names)), friendly_(std::move(friendly)) {}
    std::vector<std::string> port_names() const override { return names_; }
    std::vector<std::string> friendly_names() const override { return friendly_; }

  private:
    std::vector<std::string> names_, friendly_;
};

// The cut falls before "(ttyUSB0)", so the space ahead of it stays at the end of the entry. ttyS4
// has no friendly name and gets no entry.
TEST(PortList, EntryIsNameSpaceAndFriendlyNameCutBeforeTheMatch) {
    const ListedPorts ports({"ttyUSB0", "ttySIM0", "ttyS4"},
                            {"USB Serial Port (ttyUSB0)", "Simulated servo board (ttySIM0)"});
    EXPECT_EQ(
        serial::build_port_list(ports),
        (std::vector<std::string>{"ttyUSB0 USB Serial Port ", "ttySIM0 Simulated servo board "}));
}

TEST(PortList, PortNameMatchesOnlyAsAWholeWord) {
    // ttyS1 must not take the device name of ttyS10, listed first
    const ListedPorts ports({"ttyS1", "ttyS10", "COM1"},
                            {"Modem (ttyS10)", "Console (ttyS1)", "Adapter (COM10)"});
    // COM1 is missing here because COM10 does not count as a match for it.
    EXPECT_EQ(serial::build_port_list(ports),
              (std::vector<std::string>{"ttyS1 Console ", "ttyS10 Modem "}));
}

TEST(PortList, PortsThatNoDeviceNamesGetAPlainNameAndSoAnEntry) {
    // COM1 has a device; COM10 is only mentioned inside another word, COM5 not at all.
    const std::vector<std::string> names{"COM1", "COM10", "COM5"};
    const auto friendly =
        serial::with_plain_names(names, {"Communications Port (COM1)", "Modem (xCOM10)"});
    EXPECT_EQ(friendly, (std::vector<std::string>{"Communications Port (COM1)", "Modem (xCOM10)",
                                                  "Serial port (COM10)", "Serial port (COM5)"}));
    // "Modem (xCOM10)" stays in the friendly list but yields no entry; COM10 takes the added plain
    // name.
    EXPECT_EQ(serial::build_port_list(ListedPorts(names, friendly)),
              (std::vector<std::string>{"COM1 Communications Port ", "COM10 Serial port ",
                                        "COM5 Serial port "}));
    EXPECT_TRUE(serial::with_plain_names({}, {}).empty());
}

// Leading spaces are skipped and the name ends at the next space.
TEST(PortList, NameOfAnEntryOrTypedText) {
    EXPECT_EQ(serial::port_name_of("ttyUSB0 USB Serial Port "), "ttyUSB0");
    EXPECT_EQ(serial::port_name_of("/dev/pts/3"), "/dev/pts/3");
    EXPECT_EQ(serial::port_name_of("  ttyS1"), "ttyS1");
    EXPECT_EQ(serial::port_name_of(""), "");
}

}  // namespace
