/*
 * Presses the buttons and leaves the fields of the port settings group, then compares what reaches
 * the fake serial port, the usart and comm settings, and the form. Each test gets a new
 * PortSettings fixture, so nothing carries over between tests, while inside one test the port
 * state, the collected boxes and the pages read build up from step to step. Button5Click is a
 * toggle, so what a press means depends on usart.port_open left by the press before. Failures are
 * injected by setting flags on the fake port before a press.
 */
#include "app/port_settings_group.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "tests/support/link_rig.h"

namespace {

// Reports two ports but a description for only one of them. The lists built in the tests hold an
// entry for ttySIM0 alone, which makes ttyS9 the case of a known port that cannot be picked from
// the list.
class TwoPorts final : public serial::PortEnumerator {
  public:
    std::vector<std::string> port_names() const override { return {"ttySIM0", "ttyS9"}; }
    std::vector<std::string> friendly_names() const override {
        return {"Simulated servo board (ttySIM0)"};
    }
};

class PortSettings : public ::testing::Test, protected LinkRig {
  protected:
    // The body runs after the members below are built, so these values reach the group only
    // through the shared objects. CheckBox4 and page index 4 together make a successful opening
    // read page 4.
    PortSettings() {
        usart.port_open = 0;
        usart.port = "ttySIM0";
        comm.attach(&form);
        form.set_checked("CheckBox4", true);
        form.set_index("PageControl1", 4);
        form.set_text("Edit52", "1");
    }

    ui::MessageBox plain(const char* text) { return {ui::BoxKind::Plain, "", text}; }

    TwoPorts ports;
    std::vector<int> pages_read;
    LineOperation line;
    // Declared last because its initializer uses ports, pages_read and line, which must exist
    // first. One form fills two parameters, so controls and message boxes are both looked up on
    // the same object. The callback only records the page number.
    app::PortSettingsGroup group{
        usart,   comm, line, ports,
        english, form, form, [this](int page) { pages_read.push_back(page); }};
};

TEST_F(PortSettings, OpeningAppliesTheLineAndReadsTheActivePage) {
    group.Button5Click();
    EXPECT_TRUE(serial.is_open());
    EXPECT_EQ(serial.opened_port, "ttySIM0");
    EXPECT_EQ(serial.last_baud, 12);
    EXPECT_EQ(serial.last_mode, 3);
    EXPECT_EQ(usart.port_open, 1);
    EXPECT_EQ(form.control("Button5").text, "关闭串口");
    EXPECT_EQ(pages_read, (std::vector<int>{4}));
    EXPECT_TRUE(form.boxes().empty());

    // The same handler closes the port now, and the caption returns to the offer to open.
    group.Button5Click();
    EXPECT_FALSE(serial.is_open());
    EXPECT_EQ(usart.port_open, 0);
    EXPECT_EQ(form.control("Button5").text, "打开串口");

    // the read on opening follows CheckBox4
    form.set_checked("CheckBox4", false);
    group.Button5Click();
    // The vector is not cleared in between, so the one entry is still that of the first opening:
    // this opening added none.
    EXPECT_EQ(pages_read.size(), 1u);
}

TEST_F(PortSettings, AFailedStepReportsAndLeavesThePortClosedForTheNextPress) {
    struct Case {
        // A pointer to member picks the flag of the fake to set, so one loop can run all four
        // failures through serial.*c.failure.
        bool FakeSerial::*failure;
        const char* message;
    };
    const Case cases[] = {
        {&FakeSerial::fail_open, "串口打开失败，请检查串口是否存在或已经被占用！"},
        {&FakeSerial::fail_line, "串口参数设置失败！"},
        {&FakeSerial::fail_timeouts, "串口超时设置失败！"},
        {&FakeSerial::fail_receive, "串口接收设置失败！"},
    };
    // Every round must start and end with a closed port, since a press on an open one would close
    // it. The first press fails, the second opens with the flag cleared, and the third closes
    // again for the next case.
    for (const auto& c : cases) {
        form.clear_boxes();
        pages_read.clear();
        serial.*c.failure = true;
        group.Button5Click();
        ASSERT_EQ(form.boxes().size(), 1u) << c.message;
        EXPECT_EQ(form.boxes()[0], plain(c.message));
        EXPECT_EQ(usart.port_open, 0);
        // Checked apart from port_open: a step that fails once the device is open must also close
        // the device, not just leave the setting at 0.
        EXPECT_FALSE(serial.is_open()) << c.message;
        EXPECT_TRUE(pages_read.empty());

        serial.*c.failure = false;
        group.Button5Click();
        EXPECT_EQ(usart.port_open, 1) << c.message;
        group.Button5Click();
    }
}

TEST_F(PortSettings, FailedCloseKeepsThePortOpenAndMessagesFollowTheLanguage) {
    // Set before the opening, because the caption written then is the one still expected after the
    // failed close.
    english = 1;
    group.Button5Click();
    serial.fail_close = true;
    group.Button5Click();
    EXPECT_EQ(usart.port_open, 1);
    EXPECT_EQ(form.control("Button5").text, "Close serial port");
    ASSERT_EQ(form.boxes().size(), 1u);
    EXPECT_EQ(form.boxes()[0], plain("Serial port closing failed"));
}

// Two different refusals are expected: text that is no whole number, such as '1a' or the empty
// text, and a number outside 0..255, such as '300'. A leading blank is accepted, so ' 7' gives 7.
TEST_F(PortSettings, SlaveAddressIsTakenOnlyInsideItsRange) {
    struct Case {
        const char* text;
        int address;  // -1: refused, the address keeps its value
        const char* error;
    };
    const Case cases[] = {
        {"0", 0, nullptr},
        {"255", 255, nullptr},
        {" 7", 7, nullptr},
        {"300", -1, "'300' is not a valid slave address (0..255)."},
        {"-1", -1, "'-1' is not a valid slave address (0..255)."},
        {"1a", -1, "'1a' is not a valid integer value."},
        {"", -1, "'' is not a valid integer value."},
    };
    for (const auto& c : cases) {
        // No accepted text in the table gives 9, so finding 9 afterwards shows that a refused text
        // left the address alone.
        comm.address = 9;
        form.clear_boxes();
        form.set_text("Edit52", c.text);
        group.Edit52Exit();
        if (c.address >= 0) {
            EXPECT_EQ(comm.address, c.address) << c.text;
            EXPECT_TRUE(form.boxes().empty());
        } else {
            EXPECT_EQ(comm.address, 9) << c.text;
            ASSERT_EQ(form.boxes().size(), 1u);
            // Unlike the port messages, this box is an ErrorReport, and its text is English
            // although english is not set here.
            EXPECT_EQ(form.boxes()[0], (ui::MessageBox{ui::BoxKind::ErrorReport, "", c.error}));
        }
    }
}

TEST_F(PortSettings, APortTheUserMayNotOpenSaysWhichGroupToJoin) {
    serial.fail_open = true;
    // EACCES selects the message about permissions in place of the general one for a failed
    // opening, and the path from usart.port appears in it.
    serial.open_error = EACCES;
    usart.port = "/tmp/servocfg-no-such-adapter";
    group.Button5Click();
    // Switching between two presses shows that the language is looked up when the message is made.
    english = 1;
    group.Button5Click();
    const auto boxes = form.boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], plain("串口打开失败：没有权限打开 /tmp/servocfg-no-such-adapter。只有 "
                              "dialout 组的成员可以打开它。请把当前用户加入该组（sudo usermod "
                              "-aG dialout $USER），然后注销并重新登录。"));
    EXPECT_EQ(boxes[1], plain("Failed to open the serial port: permission denied on "
                              "/tmp/servocfg-no-such-adapter. Only members of the group dialout "
                              "may open it. Add your user to the group (sudo usermod -aG dialout "
                              "$USER), then log out and log in again."));
    EXPECT_EQ(usart.port_open, 0);
}

TEST_F(PortSettings, PickingAnotherPortClosesTheOpenOne) {
    group.ComboBox1DropDown();
    // The port name moves to the front and the bracketed name is cut from the description, whose
    // blank before the bracket stays. That is why the entry ends in a space.
    EXPECT_EQ(form.control("ComboBox1").items,
              (std::vector<std::string>{"ttySIM0 Simulated servo board "}));
    group.Button5Click();
    form.set_text("ComboBox1", "/dev/pts/77");
    group.ComboBox1Typed();
    EXPECT_EQ(usart.port, "/dev/pts/77");
    EXPECT_EQ(usart.port_open, 0);
    EXPECT_FALSE(serial.is_open());
    EXPECT_EQ(form.control("Button5").text, "打开串口");

    // leaving the field with the same name keeps an open port open
    group.Button5Click();
    group.ComboBox1Typed();
    EXPECT_EQ(usart.port_open, 1);

    // The chosen entry carries the description too; only the part before the first blank becomes
    // usart.port.
    form.set_text("ComboBox1", "ttySIM0 Simulated servo board ");
    group.ComboBox1Change();
    EXPECT_EQ(usart.port, "ttySIM0");
    EXPECT_EQ(usart.port_open, 0);
}

TEST_F(PortSettings, StartUpAndTheCommandLineChooseAPortInTheListOrByName) {
    usart.port.clear();
    EXPECT_FALSE(group.restore_port("ttyS9"));  // no device mentions it: no entry
    EXPECT_EQ(form.control("ComboBox1").index, -1);
    EXPECT_EQ(usart.port, "");
    EXPECT_TRUE(group.restore_port("ttySIM0"));
    EXPECT_EQ(form.control("ComboBox1").index, 0);
    EXPECT_EQ(usart.port, "ttySIM0");

    // A name the list does not hold is taken as typed, and closes an open port.
    group.Button5Click();
    // Unlike restore_port, which left the port empty for ttyS9, choose_port accepts a name without
    // an entry.
    group.choose_port("/dev/pts/9");
    EXPECT_EQ(usart.port, "/dev/pts/9");
    EXPECT_EQ(form.control("ComboBox1").text, "/dev/pts/9");
    EXPECT_EQ(usart.port_open, 0);
    group.choose_port("ttySIM0");
    EXPECT_EQ(form.control("ComboBox1").index, 0);
    EXPECT_EQ(usart.port, "ttySIM0");

    // Zero is the lowest valid address and must not be treated as "none given"; the field held 1
    // before.
    group.choose_address(0);
    EXPECT_EQ(form.control("Edit52").text, "0");
    EXPECT_EQ(comm.address, 0);
}

// A port behind a serial device server: kept from the last run though no list holds it, its
// line settings disabled with the note beside them while it is chosen, and a run's end leaves
// them so; a device port takes them again.
TEST_F(PortSettings, APortBehindAGatewayLeavesTheLineToTheGateway) {
    line.attach(&form);
    // One digit per field, in the order port, baud rate, framing, address. "1001 note" thus means
    // that port and address can be edited, the two line settings cannot, and the note is visible.
    const auto line_fields = [this] {
        std::string state;
        for (const char* field : {"ComboBox1", "ComboBox2", "ComboBox5", "Edit52"})
            state += form.control(field).enabled ? '1' : '0';
        return state + (form.control(LineOperation::kGatewayNote).visible ? " note" : "");
    };
    usart.port.clear();
    EXPECT_TRUE(group.restore_port("tcp:192.168.1.20:4001"));
    EXPECT_EQ(usart.port, "tcp:192.168.1.20:4001");
    EXPECT_EQ(form.control("ComboBox1").text, "tcp:192.168.1.20:4001");
    EXPECT_EQ(line_fields(), "1001 note");

    // A run disables every line field; its end gives back the port and address only.
    ASSERT_FALSE(line.begin(LineOperation::Kind::WriteAll));
    EXPECT_EQ(line_fields(), "0000 note");
    line.end(LineOperation::Kind::WriteAll);
    EXPECT_EQ(line_fields(), "1001 note");

    form.set_text("ComboBox1", "ttySIM0 Simulated servo board ");
    group.ComboBox1Change();
    EXPECT_EQ(line_fields(), "1111");
    form.set_text("ComboBox1", "tcp:[::1]:5020");
    group.ComboBox1Typed();
    EXPECT_EQ(usart.port, "tcp:[::1]:5020");
    EXPECT_EQ(line_fields(), "1001 note");

    // A connection that fails names the host, the port and the cause, in either language.
    serial.fail_open = true;
    serial.open_error = ECONNREFUSED;
    group.Button5Click();
    english = 1;
    group.Button5Click();
    const auto boxes = form.boxes();
    ASSERT_EQ(boxes.size(), 2u);
    // Searching backwards from position 0 can only match at the start, so this compares the
    // beginning and leaves the rest of the text free. The brackets around the host are gone in the
    // message.
    EXPECT_EQ(boxes[0].text.rfind("无法连接 ::1 端口 5020：连接被拒绝", 0), 0u) << boxes[0].text;
    EXPECT_EQ(boxes[1].text.rfind("cannot connect to ::1 port 5020: connection refused", 0), 0u)
        << boxes[1].text;
    EXPECT_EQ(usart.port_open, 0);
}

TEST_F(PortSettings, LineChangesApplyToAnOpenPort) {
    group.Button5Click();
    const struct {
        int index;
        // Index 0 follows index 3 so that the mode has to change back from 7 to 3. With nothing
        // selected, index -1, the mode is that of index 0.
        int mode;
    } framings[] = {{1, 27}, {2, 11}, {3, 7}, {0, 3}, {-1, 3}};
    for (const auto& f : framings) {
        form.set_index("ComboBox5", f.index);
        group.ComboBox5Change();
        EXPECT_EQ(serial.last_mode, f.mode) << f.index;
    }
    // The baud code is 12 plus the list index: 4 gives 16 here, and 1 gives 13 below.
    form.set_index("ComboBox2", 4);
    group.ComboBox2Change();
    EXPECT_EQ(serial.last_baud, 16);

    serial.fail_line = true;
    form.set_index("ComboBox2", 1);
    group.ComboBox2Change();
    // A refused change is reported, but the new code stays in usart and the port is not closed.
    EXPECT_EQ(usart.baud_code, 13);
    EXPECT_EQ(usart.port_open, 1);
    ASSERT_EQ(form.boxes().size(), 1u);
    EXPECT_EQ(form.boxes()[0], plain("串口参数设置失败！"));
}

}  // namespace
