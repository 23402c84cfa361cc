#pragma once

#include <QFont>
#include <QString>

namespace app {

// The family of the caption font built into the program: the glyphs of the window's own
// Chinese texts, taken from the system's CJK font when the program was built. Empty until
// use_caption_font() added it, and in a build without it.
[[nodiscard]] QString caption_font_family();

// Lets the windows draw their captions from the caption font: the application's font keeps
// its family first, so that Latin text is drawn as before, and the caption font stands in
// for the characters that family lacks, ahead of the system's fonts. The system's CJK font,
// tens of megabytes, is then opened only for a character that no caption has.
//
// A program with the windows does it as its QApplication is made, before any widget exists:
// a widget made before keeps, for itself and its children, the font without the caption
// font. Later calls, and calls without a QApplication, change nothing.
void use_caption_font();

// font, with the caption font standing in for the characters its family lacks: for a font
// of its own that a widget sets, after use_caption_font().
[[nodiscard]] QFont with_caption_font(QFont font);

}  // namespace app
