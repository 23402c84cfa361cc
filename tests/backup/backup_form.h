#pragma once

#include <map>
#include <string>
#include <vector>

#include "device/page_state.h"
#include "tests/support/temp_dir.h"
#include "ui/memory_form.h"

// The four parameter pages' fields in an in-memory form, with each list as many items as the
// window gives it, so that a value beyond the items shows no selection as it does there.
inline const std::map<std::string, int> kListItems = {
    {"ComboBox4", 2},   {"ComboBox8", 2},  {"ComboBox6", 3},  {"ComboBox7", 4},
    {"ComboBox11", 5},  {"ComboBox12", 4}, {"ComboBox9", 9},  {"ComboBox17", 3},
    {"ComboBox18", 13}, {"ComboBox16", 2}, {"ComboBox13", 7}, {"ComboBox21", 2},
};

// A field's state as the operator leaves it: the text of an edit, the index of a list
// ("-1" for none), "1"/"0" for a check box.
struct FieldValue {
    const char* field;
    const char* state;
};

// One value for every field of the four pages; backup_file_test.cpp holds the file they give.
inline const std::vector<FieldValue> kFixedFields = {
    // motor
    {"Edit6", "1.5"},
    {"Edit7", "2.25"},
    {"Edit18", "3.5"},
    {"Edit10", "3000"},
    {"Edit12", "4000"},
    {"Edit11", "100"},
    {"Edit13", "200"},
    {"Edit14", "300"},
    {"Edit15", "400"},
    {"Edit16", "10"},
    {"CheckBox9", "1"},
    {"Edit17", "4"},
    {"ComboBox4", "1"},
    {"Edit37", "1,2,3,4,5,6"},
    {"ComboBox8", "0"},
    {"Edit8", "65535"},
    {"Edit9", "654.36"},
    // system
    {"ComboBox6", "-1"},
    {"ComboBox7", "3"},
    {"Edit20", "0.53"},
    {"Edit22", "100"},
    {"Edit23", "3300"},
    {"Edit21", "1650"},
    {"Edit24", "1.05"},
    {"Edit25", "65436"},
    {"Edit26", "50"},
    {"ComboBox11", "4"},
    {"ComboBox12", "2"},
    {"Edit27", "5"},
    {"Edit28", "500"},
    {"ComboBox9", "8"},
    {"ComboBox17", "2"},
    {"ComboBox18", "12"},
    {"ComboBox16", "1"},
    {"Edit53", "7"},
    // PID
    {"Edit29", "1.5"},
    {"Edit30", "2.5"},
    {"Edit57", "0.0001"},
    {"Edit31", "131071"},
    {"Edit32", "1"},
    {"Edit58", "0"},
    {"Edit33", "65535.99997"},
    {"Edit34", "10"},
    {"Edit62", "0.5"},
    {"Edit35", "100"},
    {"Edit36", "0.25"},
    {"Edit63", "3"},
    // advanced
    {"ComboBox13", "6"},
    {"Edit41", "100000"},
    {"Edit39", "60"},
    {"Edit42", "800"},
    {"Edit43", "12.5"},
    {"CheckBox10", "1"},
    {"CheckBox2", "0"},
    {"Edit19", "1000"},
    {"Edit38", "2000"},
    {"ComboBox21", "1"},
    {"Edit56", "1500"},
    {"Edit64", "2500"},
};

inline void set_field(ui::MemoryForm& form, const std::string& field, const std::string& state) {
    if (field.starts_with("ComboBox")) {
        form.set_index(field, std::stoi(state));
    } else if (field.starts_with("CheckBox")) {
        form.set_checked(field, state == "1");
    } else {
        form.set_text(field, state);
    }
}

// What the field shows, in the notation of FieldValue.
inline std::string field_state(const ui::MemoryForm& form, const std::string& field) {
    const auto c = form.control(field);
    if (field.starts_with("ComboBox"))
        return std::to_string(c.index);
    if (field.starts_with("CheckBox"))
        return c.checked ? "1" : "0";
    return c.text;
}

// The pages' fields, a place for files, and what the pages remember of their fields.
struct BackupRig {
    BackupRig() {
        for (const auto& [name, count] : kListItems)
            form.set_items(name, std::vector<std::string>(static_cast<std::size_t>(count), "item"));
    }
    void set_fixed_fields() {
        for (const auto& f : kFixedFields)
            set_field(form, f.field, f.state);
    }

    ui::MemoryForm form;
    PageState state;
    TempDir dir;
};
