/*
 * Turns command-line words into list indices and a checked address, then plays the chosen options
 * onto the main window's core. The lookups give nullopt for text they do not accept, and an option
 * left unset leaves its setting untouched. Line settings, address and port are chosen before the
 * open button is pressed.
 */
#include "app/start_options.h"

#include <array>

#include "app/tmainform.h"
#include "text/number_text.h"
#include "ui/control_update.h"
#include "ui/ui_sink.h"

namespace app {
namespace {

// The position is the index returned, "38400" giving 2, so the order has to match ComboBox2.
constexpr std::array<std::string_view, PortSettingsGroup::kBaudEntries> kBauds = {
    "9600", "19200", "38400", "57600", "115200"};
constexpr std::array<std::string_view, PortSettingsGroup::kFramingEntries> kFramings = {
    "none", "even", "odd", "none2"};

template <std::size_t N>
std::optional<int> index_in(const std::array<std::string_view, N>& words, std::string_view text) {
    for (std::size_t i = 0; i < N; ++i) {
        if (words[i] == text)
            return static_cast<int>(i);
    }
    return std::nullopt;
}

}  // namespace

std::optional<int> baud_index_of(std::string_view text) {
    return index_in(kBauds, text);
}

std::optional<int> framing_index_of(std::string_view text) {
    return index_in(kFramings, text);
}

std::optional<int> slave_address_of(std::string_view text) {
    const auto value = text::parse_integer(text);
    // Both ends are accepted: 0 and 255 pass, 256 gives nullopt.
    if (!value || *value < 0 || *value > 255)
        return std::nullopt;
    return static_cast<int>(*value);
}

void apply_start_options(Tmainform& main, ui::UiSink& sink, const StartOptions& options) {
    if (options.english)
        *options.english ? main.English1Click() : main.N6Click();
    auto& port_settings = main.port_settings();
    if (options.baud_index)
        (void)port_settings.restore_baud_index(*options.baud_index);
    if (options.framing_index)
        (void)port_settings.restore_framing_index(*options.framing_index);
    if (options.address)
        port_settings.choose_address(*options.address);
    if (options.port)
        port_settings.choose_port(*options.port);
    if (!options.open)
        return;
    port_settings.Button5Click();
    if (!port_settings.is_open())
        return;
    // CheckBox1Click copies the tick from the form into the worker's mirror, so the tick has to be
    // set first.
    sink.update(ui::ControlUpdate::check("CheckBox1", true));
    main.CheckBox1Click();
}

}  // namespace app
