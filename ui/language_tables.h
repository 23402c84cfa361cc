#pragma once

#include <span>
#include <string_view>

#include "ui/message_box.h"

namespace ui {

// The main window's translated captions and lists, as data: what each control shows in
// Chinese and in English, and what the form starts with where that differs from the
// Chinese column. The language switches write these columns; nothing else in the program
// names these texts.

enum class CaptionKind {
    WindowTitle,
    MenuItem,
    Group,
    Label,
    Button,
    CheckBox,
    PageTab,
    RadioGroup,  // the group's title; its items are a list
};

struct Caption {
    const char* control;
    const char* area;  // the group or page that holds the control; nullptr: window and menu
    CaptionKind kind;
    const char* zh;
    const char* en;
    const char* form = nullptr;  // the form's text where it differs from zh

    [[nodiscard]] const char* pick(bool english) const { return english ? en : zh; }
    [[nodiscard]] const char* form_text() const { return form != nullptr ? form : zh; }
};

// What a refilled list selects.
enum class AfterSwitch {
    // Commands the operator sees before pressing a button: the first item, as on a fresh page.
    FirstItem,
    // A setting in force (the port's framing, the board's parameters): the same index, shown
    // in the new language, or no selection where the new list has no item there. A switch
    // must never change a setting the operator did not touch.
    KeepIndex,
};

struct ItemList {
    const char* control;
    const char* area;
    std::span<const char* const> zh;
    std::span<const char* const> en;
    std::span<const char* const> form;  // the form's items where they differ from zh; else empty
    AfterSwitch after_switch;

    [[nodiscard]] std::span<const char* const> pick(bool english) const {
        return english ? en : zh;
    }
    [[nodiscard]] std::span<const char* const> form_items() const {
        return form.empty() ? zh : form;
    }
};

// The open/close port button reads by the port's state.
struct PortButtonCaptions {
    const char* control;
    Text closed;
    Text open;

    [[nodiscard]] const char* pick(bool english, bool port_open) const {
        return (port_open ? open : closed).pick(english);
    }
};

inline constexpr PortButtonCaptions kPortButton{
    "Button5", {"打开串口", "Open serial port"}, {"关闭串口", "Close serial port"}};

// In the order the switches write them: window title and menu, the groups, then the pages.
[[nodiscard]] std::span<const Caption> caption_table();
[[nodiscard]] std::span<const ItemList> list_table();

// The row of a control, or nullptr.
[[nodiscard]] const Caption* find_caption(std::string_view control);
[[nodiscard]] const ItemList* find_list(std::string_view control);
// The items of a list that reads the same in both languages (the baud rates, the OUT1 modes,
// the drive modes); empty for any other control.
[[nodiscard]] std::span<const char* const> fixed_list_items(std::string_view control);

}  // namespace ui
