/*
 * Calls the button handlers of the motor control page and the live status group and checks the
 * frames recorded in serial.written. The fixture fills the form, a test changes fields and calls a
 * handler, and helpers pick the register address and values out of the last frame. Tests set
 * waiting, write_lock and port_open by hand to free, block or close the link. The last test runs a
 * second thread against the register image.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "device/live_status_group.h"
#include "device/motor_control_page.h"
#include "tests/support/link_rig.h"

namespace {

class MotorControl : public ::testing::Test, protected PageRig {
  protected:
    MotorControl() {
        comm.attach(&form);
        form.set_text("Edit3", "200");
        form.set_text("Edit4", "10");
        form.set_text("Edit5", "10000");
        form.set_index("ComboBox3", 0);
        form.set_index("RadioGroup1", 0);
        form.set_index("RadioGroup2", 0);
        form.set_index("RadioGroup3", 0);
    }

    // Values of the registers carried by the last frame written (06 or 16).
    std::vector<std::uint16_t> sent_values() {
        const Bytes& f = serial.written.back();
        std::vector<std::uint16_t> v;
        // Function 06 has its single value right after the register address, at byte 4; function
        // 16 puts a register count and a byte count in between, so its values start at byte 7. The
        // last two bytes are the CRC.
        const std::size_t first = f[1] == 0x06 ? 4 : 7;
        const std::size_t end = f.size() - 2;
        for (std::size_t i = first; i < end; i += 2) {
            v.push_back(static_cast<std::uint16_t>(f[i] << 8 | f[i + 1]));
        }
        return v;
    }
    std::uint16_t sent_start() {
        const Bytes& f = serial.written.back();
        return static_cast<std::uint16_t>(f[2] << 8 | f[3]);
    }
    // No reply is fed in these tests, so the waiting mark is cleared by hand before another frame
    // is sent.
    void next() { comm.waiting = 0; }

    MotorControlPage page{page_link, form, form};
};

TEST_F(MotorControl, StartModesWriteTheirRegisters) {
    struct Case {
        int mode;
        const char* speed;
        const char* position;
        int position_type;
        std::uint8_t function;
        std::uint16_t start;
        std::vector<std::uint16_t> values;
    };
    // Mode 0 sends the speed to 49, mode 1 the torque to 54, mode 2 four registers from 50: speed,
    // position type and the position, high word first. In mode 0, -300 goes out as 65536 - 300 =
    // 65236, but in mode 2 as its magnitude, 300.
    const Case cases[] = {
        {0, "-300", "0", 0, 0x06, 49, {65236}},
        {0, "32767", "0", 0, 0x06, 49, {32767}},
        {0, "-32768", "0", 0, 0x06, 49, {32768}},
        {1, "0", "0", 0, 0x06, 54, {10}},
        {2, "-300", "-1000", 1, 0x10, 50, {300, 1, 65535, 64536}},
        {2, "200", "100000", 0, 0x10, 50, {200, 0, 1, 34464}},
    };
    for (const auto& c : cases) {
        next();
        form.set_index("RadioGroup1", c.mode);
        form.set_text("Edit3", c.speed);
        form.set_text("Edit5", c.position);
        form.set_index("ComboBox3", c.position_type);
        page.Button1Click();
        ASSERT_EQ(serial.written.back()[1], c.function) << c.mode;
        EXPECT_EQ(sent_start(), c.start);
        EXPECT_EQ(sent_values(), c.values) << c.mode << " " << c.speed;
        EXPECT_EQ(comm.write_lock, 0);
    }
}

TEST_F(MotorControl, BadFieldsShowTheConversionErrorAndSendNothing) {
    struct Case {
        int mode;
        const char* field;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {1, "Edit4", "", "'' is not a valid integer value."},
        {0, "Edit3", "12a", "'12a' is not a valid integer value."},
        {0, "Edit3", "70000", "'70000' is out of range."},
        // target speed and torque are signed on the board
        {0, "Edit3", "40000", "'40000' is out of range."},
        {0, "Edit3", "32768", "'32768' is out of range."},
        {0, "Edit3", "-32769", "'-32769' is out of range."},
        {1, "Edit4", "40000", "'40000' is out of range."},
        {2, "Edit5", "1.5", "'1.5' is not a valid integer value."},
        {2, "Edit3", "-70000", "'-70000' is out of range."},
        // Hexadecimal spells the number itself: no wrap into a value of the register.
        {0, "Edit3", "$FFFF", "'$FFFF' is out of range."},
        {2, "Edit5", "$FFFFFFFF", "'$FFFFFFFF' is out of range."},
        {2, "Edit5", "2147483648", "'2147483648' is out of range."},
    };
    for (const auto& c : cases) {
        // The previous row left its bad text in a field, so good values are put back first;
        // otherwise that field could be the one reported.
        form.set_text("Edit3", "200");
        form.set_text("Edit4", "10");
        form.set_text("Edit5", "10000");
        form.clear_boxes();
        form.set_index("RadioGroup1", c.mode);
        form.set_text(c.field, c.text);
        page.Button1Click();
        ASSERT_EQ(form.boxes().size(), 1u) << c.text;
        EXPECT_EQ(form.boxes()[0], (ui::MessageBox{ui::BoxKind::ErrorReport, "", c.message}));
        EXPECT_TRUE(serial.written.empty());
        EXPECT_EQ(comm.waiting, 0);
    }
    // in position mode the speed is already filled when the position fails
    image.set_word(50, 0);
    form.set_text("Edit3", "200");
    form.set_index("RadioGroup1", 2);
    form.set_text("Edit5", "x");
    page.Button1Click();
    // The word was set to 0 above, so 200 comes from this press: a failing field leaves the image
    // partly filled.
    EXPECT_EQ(image.word(50), 200);
}

TEST_F(MotorControl, StopAndTestWriteTheSelectedItem) {
    form.set_index("RadioGroup2", 1);
    page.Button4Click();
    // Register 0x0030 is 48, and the word after it is the selected index, 1.
    EXPECT_EQ(serial.written.back(), (Bytes{0x01, 0x06, 0x00, 0x30, 0x00, 0x01, 0x48, 0x05}));
    next();
    form.set_index("RadioGroup3", 3);
    page.Button6Click();
    EXPECT_EQ(sent_start(), 55);
    EXPECT_EQ(sent_values(), (std::vector<std::uint16_t>{3}));
}

TEST_F(MotorControl, ClosedPortWarnsAndBusyLinkDoesNothing) {
    usart.port_open = 0;
    page.Button4Click();
    EXPECT_EQ(form.boxes().size(), 1u);
    usart.port_open = 1;
    comm.write_lock = 1;
    page.Button1Click();
    page.Button6Click();
    EXPECT_TRUE(serial.written.empty());
    // Still the one box from the closed port: a busy link is passed over in silence.
    EXPECT_EQ(form.boxes().size(), 1u);
}

// A mode enables just the fields that its start command sends.
TEST_F(MotorControl, StartModeEnablesItsFields) {
    const struct {
        int mode;
        bool edit3, edit4, edit5, combo3;
    } cases[] = {{0, true, false, false, false},
                 {1, false, true, false, false},
                 {2, true, false, true, true}};
    for (const auto& c : cases) {
        form.set_index("RadioGroup1", c.mode);
        page.RadioGroup1Click();
        EXPECT_EQ(form.control("Edit3").enabled, c.edit3);
        EXPECT_EQ(form.control("Edit4").enabled, c.edit4);
        EXPECT_EQ(form.control("Edit5").enabled, c.edit5);
        EXPECT_EQ(form.control("ComboBox3").enabled, c.combo3);
    }
}

TEST_F(MotorControl, PositionResetAndAutomaticRead) {
    LiveStatusGroup live{page_link};
    // The position starts out nonzero, so the zeros in the frame must come from the reset.
    image.set_pair(19, 0x12345678);
    live.Button15Click();
    EXPECT_EQ(serial.written.back(),
              (Bytes{0x01, 0x10, 0x00, 0x13, 0x00, 0x02, 0x04, 0, 0, 0, 0, 0xB2, 0xB6}));
    EXPECT_EQ(comm.write_lock, 0);

    // the automatic read is silent on a closed port and marks itself when it goes out
    next();
    usart.port_open = 0;
    live.automatic_read();
    EXPECT_TRUE(form.boxes().empty());
    usart.port_open = 1;
    live.automatic_read();
    EXPECT_EQ(usart.auto_refresh, 1);
    // Reads 0x16 = 22 registers from 16 on, that is 16 to 37.
    EXPECT_EQ(serial.written.back(), (Bytes{0x01, 0x03, 0x00, 0x10, 0x00, 0x16, 0xC5, 0xC1}));
}

TEST_F(MotorControl, PositionResetSendsZeroWhileRepliesAreStored) {
    // A reply stored between the fill and the frame would send the live position instead.
    LiveStatusGroup live{page_link};
    std::atomic<bool> stop{false};
    std::thread replies([&] {
        std::uint16_t v = 1;
        while (!stop) {
            // Held over both stores and released each round, so the handler can get its turn in
            // between.
            auto lock = image.lock();
            image.set_word(19, v);
            image.set_word(20, v);
            ++v;
        }
    });
    const Bytes zero_reset{0x01, 0x10, 0x00, 0x13, 0x00, 0x02, 0x04, 0, 0, 0, 0, 0xB2, 0xB6};
    int wrong = 0;
    // Mismatches are counted, not asserted: leaving the test early would destroy a thread that is
    // still joinable, which terminates the program.
    for (int i = 0; i < 20000; ++i) {
        next();
        live.Button15Click();
        if (serial.written.back() != zero_reset)
            ++wrong;
    }
    // Must precede join(), which would otherwise never return.
    stop = true;
    replies.join();
    EXPECT_EQ(wrong, 0);
    // Shows that each press sent its frame; one that sent nothing would have compared the previous
    // round's frame and passed.
    EXPECT_EQ(serial.written.size(), 20000u);
}

}  // namespace
