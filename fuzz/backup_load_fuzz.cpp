// The backup loader under arbitrary files: a file is taken whole or not at all. A refused file
// changes no field and nothing in the page state; a file that is taken holds every key, and
// loading it marks every field of the four pages loaded (the phase order only when the file
// gives it).

#include <cstdio>
#include <cstdlib>
#include <variant>

#include "backup/parameter_backup.h"
#include "device/page_state.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/temp_file.h"
#include "ui/memory_form.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = fuzz_write_file(data, size);
    ui::MemoryForm form;
    PageState state;
    const bool english = size > 0 && data[0] % 2;
    const auto read = backup::read_backup(path);
    const auto* values = std::get_if<backup::FileValues>(&read);
    if (values == nullptr) {
        FUZZ_CHECK(!std::get<backup::Refusal>(read).en.empty());
        return 0;
    }
    const bool phase = values->words[77].has_value();
    const auto loaded = backup::load_values(*values, state, form, english);
    // Nothing of the board is known, but a whole file needs none of it.
    FUZZ_CHECK(std::holds_alternative<std::vector<const PageField*>>(loaded));
    for (const PageField& field : page_fields()) {
        if (field.page == 6)
            continue;  // the general registers are no part of the file
        const bool expected = field.field != "Edit37" || phase;
        FUZZ_CHECK((state.origin(field.field) == FieldOrigin::Loaded) == expected);
        if (expected)
            FUZZ_CHECK(state.words_to_send(field)->size() == field.words);
    }
    return 0;
}
