#pragma once

#include <cstdint>
#include <string>

#include "device/field_memory.h"
#include "device/reg_image.h"
#include "ui/ui_sink.h"

// The display step of one register address, run right after the register was stored.
// Reads what it shows from the image; phase_text accumulates over one read reply. What a
// page field is made to show is recorded in memory with the words it was shown from.
void show_register(std::uint8_t address, const RegImage& image, ui::UiSink& ui, bool english,
                   std::string& phase_text, FieldMemory& memory);
