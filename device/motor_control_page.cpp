/*
 * Turns the start, stop and test controls into writes of the command registers. Each write handler
 * takes a guarded command, puts its values into the image and sends from there; a typed value that
 * fails its check ends the command with nothing sent. Speed and torque starts send one word, a
 * position start sends four in one request.
 */
#include "device/motor_control_page.h"

#include "device/conversions.h"
#include "text/number_text.h"

namespace {

// The values are the indexes of RadioGroup1 and also the rows of kEnabled in RadioGroup1Click, so
// all three must keep the same order.
enum StartMode { kSpeed = 0, kTorque = 1, kPosition = 2 };

constexpr std::uint8_t kStop = 48;
constexpr std::uint8_t kTargetSpeed = 49;
constexpr std::uint8_t kPositionSpeed = 50;
constexpr std::uint8_t kPositionType = 51;
constexpr std::uint8_t kTargetPosition = 52;
constexpr std::uint8_t kTargetTorque = 54;
constexpr std::uint8_t kTest = 55;

constexpr std::int32_t kSigned16Min = -32768;
constexpr std::int32_t kSigned16Max = 32767;
constexpr std::int64_t kSigned32Min = -2147483648LL;
constexpr std::int64_t kSigned32Max = 2147483647LL;

}  // namespace

void MotorControlPage::Button1Click() {
    auto c = link_.command();
    if (!c)
        return;
    const int mode = form_.selected_index("RadioGroup1");
    RegImage& image = c.image();
    switch (mode) {
        case kSpeed:
        case kTorque: {
            // Target speed and torque are signed on the board: 40000 would run it backwards.
            const char* field = mode == kSpeed ? "Edit3" : "Edit4";
            const std::uint8_t reg = mode == kSpeed ? kTargetSpeed : kTargetTorque;
            const std::string typed = form_.text(field);
            const auto v = text::parse_whole(typed);
            if (!v)
                return c.fail(text::invalid_integer(typed));
            if (*v < kSigned16Min || *v > kSigned16Max)
                return c.fail(text::out_of_range(typed));
            // The cast keeps the two's complement bits: -5 goes out as 65531.
            image.set_word(reg, static_cast<std::uint16_t>(*v));
            c.write_register(reg);
            break;
        }
        case kPosition: {
            const std::string speed_text = form_.text("Edit3");
            const auto speed = text::parse_whole(speed_text);
            if (!speed)
                return c.fail(text::invalid_integer(speed_text));
            // A position start uses the speed's size without its sign, -300 as 300, so the bound
            // is that of an unsigned word and not the signed one above.
            const std::int64_t magnitude = *speed < 0 ? -*speed : *speed;
            if (magnitude > 65535)
                return c.fail(text::out_of_range(speed_text));
            image.set_word(kPositionSpeed, static_cast<std::uint16_t>(magnitude));
            const std::string position_text = form_.text("Edit5");
            const auto position = text::parse_whole(position_text);
            if (!position)
                return c.fail(text::invalid_integer(position_text));
            // A signed pair: $FFFFFFFF is 4294967295, no position, not -1.
            if (*position < kSigned32Min || *position > kSigned32Max)
                return c.fail(text::out_of_range(position_text));
            image.set_pair(kTargetPosition, static_cast<std::uint32_t>(*position));
            image.set_word(kPositionType,
                           static_cast<std::uint16_t>(form_.selected_index("ComboBox3")));
            // The four words are 50 to 53: speed, type and the position pair. They are
            // consecutive, so one request carries them, and they must all be in the image by now.
            c.write_registers(kPositionSpeed, 4);
            break;
        }
        // With no mode selected nothing is sent; leaving the function releases the command's
        // locks.
        default:
            break;
    }
}

void MotorControlPage::write_index(const char* control, std::uint8_t reg) {
    auto c = link_.command();
    if (!c)
        return;
    c.image().set_word(reg, static_cast<std::uint16_t>(form_.selected_index(control)));
    c.write_register(reg);
}

void MotorControlPage::Button4Click() {
    write_index("RadioGroup2", kStop);
}

void MotorControlPage::Button6Click() {
    write_index("RadioGroup3", kTest);
}

void MotorControlPage::RadioGroup1Click() {
    // Which fields each start mode reads: Edit3, Edit4, Edit5, ComboBox3.
    static constexpr bool kEnabled[3][4] = {
        {true, false, false, false},
        {false, true, false, false},
        {true, false, true, true},
    };
    const int mode = form_.selected_index("RadioGroup1");
    // The mode indexes kEnabled below, so a value outside 0..2, such as -1 for no selection, must
    // stop here.
    if (mode < 0 || mode > 2)
        return;
    const char* fields[] = {"Edit3", "Edit4", "Edit5", "ComboBox3"};
    for (int i = 0; i < 4; ++i) {
        ui_.update(ui::ControlUpdate::enable(fields[i], kEnabled[mode][i]));
    }
}
