/*
 * Brings one freshly stored register to the controls that show it. The register's row selects the
 * kind of display, and the value is read back from the image, so the caller has to store the
 * register before asking for its display. Most kinds need just that one register; the phase order
 * and the differential voltage combine several, which makes the order of the calls matter.
 */
#include "device/display_steps.h"

#include <cstdio>

#include "device/conversions.h"
#include "device/register_map.h"
#include "device/status_texts.h"

namespace {

using ui::ControlUpdate;

// The address picks the pair of texts. Apart from the fault register, whose whole value selects
// the text, any nonzero word counts as on.
void show_status(const RegisterDef& row, const RegImage& image, ui::UiSink& ui, bool english) {
    const std::uint16_t value = image.word(row.address);
    const bool on = value != 0;
    const ui::Text* text = nullptr;
    switch (row.address) {
        case 18:
            text = on ? &kComplete : &kIncomplete;
            break;
        case 24:
        case 25:
            text = on ? &kLevelHigh : &kLevelLow;
            break;
        case 30:
            text = &fault_text(value);
            break;
        case 32:
            text = on ? &kTorqueReached : &kTorqueNotReached;
            break;
        default:
            // A status row at another address has no texts here, so its control is left untouched.
            return;
    }
    ui.update(ControlUpdate::set_text(std::string(row.field), text->pick(english)));
}

// The phase-order digits, two per register, low byte first; the text is shown once the
// reply has brought register 79.
void show_phase(std::uint8_t address, const RegImage& image, ui::UiSink& ui,
                std::string& phase_text) {
    constexpr std::uint8_t kFirst = kPhaseOrderFirst;
    constexpr std::uint8_t kLast = kPhaseOrderFirst + kPhaseOrderCount - 1;
    const auto low = std::to_string(image.low_byte(address));
    const auto high = std::to_string(image.high_byte(address));
    // The first register empties the string, so a new reply does not append to the digits of the
    // last one. The caller must pass the same string through the whole reply, addresses ascending.
    if (address == kFirst)
        phase_text.clear();
    phase_text += low + ",";
    if (address != kLast) {
        // Word 0x0201 adds "1,2,"; only the last register leaves out the trailing comma and sends
        // the text.
        phase_text += high + ",";
        return;
    }
    phase_text += high;
    ui.update(ControlUpdate::set_text("Edit37", phase_text));
}

}  // namespace

void show_register(std::uint8_t address, const RegImage& image, ui::UiSink& ui, bool english,
                   std::string& phase_text) {
    const RegisterDef* row = register_shown_at(address);
    // Addresses without a row of their own to show are passed over silently.
    if (row == nullptr)
        return;
    const std::string field(row->field);
    switch (row->display) {
        case ShowAs::Number: {
            ui.update(ControlUpdate::set_text(field, format_register(*row, image)));
            // Done at 22 because both inputs are needed; register 21 must already be stored. With
            // 100 in 21 and 300 in 22 the difference wraps to 65336, which the signed cast turns
            // into -200.
            if (address == 22) {
                // The differential voltage: IN1 - IN2 reduced to 16 bits, signed.
                const auto diff = static_cast<std::int16_t>(
                    static_cast<std::uint16_t>(image.word(21) - image.word(22)));
                ui.update(ControlUpdate::set_text("Label41", std::to_string(diff)));
            }
            break;
        }
        case ShowAs::Version: {
            // The longest text from two bytes, "V255.255", takes 9 characters with its terminator.
            char text[16];
            std::snprintf(text, sizeof text, "V%d.%d", image.high_byte(address),
                          image.low_byte(address));
            ui.update(ControlUpdate::set_text(field, text));
            break;
        }
        case ShowAs::Status:
            show_status(*row, image, ui, english);
            break;
        case ShowAs::Check: {
            ui.update(ControlUpdate::check(field, image.word(address) != 0));
            break;
        }
        case ShowAs::List: {
            // A value outside the list leaves the list without a selection; the page state
            // keeps the value itself.
            ui.update(ControlUpdate::select(field, image.word(address)));
            break;
        }
        case ShowAs::Phase:
            show_phase(address, image, ui, phase_text);
            break;
        case ShowAs::None:
            break;
    }
}
