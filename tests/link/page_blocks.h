#pragma once

// The four parameter pages of the window: where each sits in PageControl1, its block of
// registers and its buttons.
struct Block {
    const char* name;
    int page;  // index in PageControl1
    int start;
    int count;
    const char* read_button;
    const char* write_button;
};

inline const Block kBlocks[] = {
    {"motor", 1, 64, 19, "Button9", "Button10"},
    {"system", 2, 96, 18, "Button11", "Button12"},
    {"pid", 3, 160, 24, "Button13", "Button14"},
    {"advanced", 4, 128, 13, "Button18", "Button19"},
};
