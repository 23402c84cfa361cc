#pragma once

#include <optional>
#include <string>

#include "device/field_memory.h"
#include "ui/form_view.h"
#include "ui/ui_sink.h"

namespace backup {

// Saves the fields of the four parameter pages into the backup file at path: for each key
// the register value that the page's write would send for its field (a field still showing
// what a read or a load put there gives back the exact words it stands for). Every field is
// converted before the file is touched, and the file is then replaced in one step, keeping
// its other sections, keys and comments; so a failed save leaves the file as it was.
// Phase digits that are not an order of 1 to 6 leave the file's phase keys as they are.
// Returns the message for the error report (without the full stop): the first field that does
// not convert, in the file's order, or "Unable to write to <path>".
[[nodiscard]] std::optional<std::string> save_backup(const std::string& path,
                                                     const ui::FormView& form,
                                                     const FieldMemory& memory);

// Loads the backup file at path into the fields, each shown as a page read shows that
// register value, and remembered with the words it stands for, so that writing the pages then
// sends exactly the file's values. Keys that are missing or not integers read as 0. False,
// with no field changed, for a file that does not exist, cannot be read or holds none of the
// four sections: loading it as zeros would wipe four pages.
[[nodiscard]] bool load_backup(const std::string& path, ui::UiSink& ui, FieldMemory& memory,
                               bool english);

}  // namespace backup
