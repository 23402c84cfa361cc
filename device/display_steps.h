#pragma once

#include <cstdint>
#include <string>

#include "device/reg_image.h"
#include "ui/ui_sink.h"

// The display step of one register address, run right after the register was stored.
// Reads what it shows from the image; phase_text accumulates over one read reply.
void show_register(std::uint8_t address, const RegImage& image, ui::UiSink& ui, bool english,
                   std::string& phase_text);
