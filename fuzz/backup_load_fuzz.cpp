// The backup loader under arbitrary files: a file without any of the four sections changes
// no field and nothing remembered; any other file loads, and every field it fills is
// remembered with words of 16 bits, as a page read leaves them.

#include <cstdio>
#include <cstdlib>

#include "backup/parameter_backup.h"
#include "device/field_memory.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/temp_file.h"
#include "ui/memory_form.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = fuzz_write_file(data, size);
    ui::MemoryForm form;
    FieldMemory memory;
    const bool english = size > 0 && data[0] % 2;
    const bool loaded = backup::load_backup(path, form, memory, english);
    if (!loaded) {
        FUZZ_CHECK(form.updates().empty());
        FUZZ_CHECK(!memory.shown("Edit6") && !memory.shown("Edit29") && !memory.shown("Edit37"));
        // The one box that says the load failed, and nothing else.
        FUZZ_CHECK(form.boxes().size() <= 1);
        return 0;
    }
    // Every field of the four pages is filled: missing keys read as 0.
    for (const char* field :
         {"Edit6", "Edit9", "ComboBox18", "Edit29", "Edit63", "Edit41", "CheckBox2", "Edit53"}) {
        const auto shown = memory.shown(field);
        FUZZ_CHECK(shown.has_value());
        FUZZ_CHECK(!shown->words.empty() && shown->words.size() <= 3);
    }
    return 0;
}
