#include "device/display_steps.h"

#include <cstdio>

#include "device/conversions.h"
#include "device/register_map.h"
#include "device/status_texts.h"

namespace {

using ui::ControlUpdate;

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
            return;
    }
    ui.update(ControlUpdate::set_text(std::string(row.field), text->pick(english)));
}

}  // namespace

void show_register(std::uint8_t address, const RegImage& image, ui::UiSink& ui, bool english,
                   std::string& phase_text) {
    (void)phase_text;  // the phase-order digits are shown by the motor parameter page
    const RegisterDef* row = register_shown_at(address);
    if (row == nullptr)
        return;
    const std::string field(row->field);
    switch (row->display) {
        case ShowAs::Number:
            ui.update(ControlUpdate::set_text(field, format_register(*row, image)));
            if (address == 22) {
                // The differential voltage: IN1 - IN2 reduced to 16 bits, signed.
                const auto diff = static_cast<std::int16_t>(
                    static_cast<std::uint16_t>(image.word(21) - image.word(22)));
                ui.update(ControlUpdate::set_text("Label41", std::to_string(diff)));
            }
            break;
        case ShowAs::Version: {
            char text[16];
            std::snprintf(text, sizeof text, "V%d.%d", image.high_byte(address),
                          image.low_byte(address));
            ui.update(ControlUpdate::set_text(field, text));
            break;
        }
        case ShowAs::Status:
            show_status(*row, image, ui, english);
            break;
        case ShowAs::Check:
            ui.update(ControlUpdate::check(field, image.word(address) != 0));
            break;
        case ShowAs::List:
            ui.update(ControlUpdate::select(field, image.word(address)));
            break;
        case ShowAs::Phase:
        case ShowAs::None:
            break;
    }
}
