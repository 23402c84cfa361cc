#!/usr/bin/python3
"""Makes the window's caption font: the glyphs of every non-ASCII character that the given
source files hold, taken from one face of a system font, under a family name of its own.

    caption_font.py SOURCE_FONT FACE_FAMILY OUTPUT FAMILY FILE_LIST

SOURCE_FONT is a font file or collection, FACE_FAMILY the family of the face to take from it
("Noto Sans CJK SC"), OUTPUT the font written, FAMILY its family name, FILE_LIST a file that
names one source file per line. Needs fontTools (Debian package fonttools).
"""
import sys

from fontTools import subset
from fontTools.ttLib import TTCollection, TTFont


def face_of(path, family):
    """The face of the font or collection at path whose family name is family."""
    if path.lower().endswith((".ttc", ".otc")):
        faces = TTCollection(path, lazy=True).fonts
    else:
        faces = [TTFont(path, lazy=True)]
    for index, face in enumerate(faces):
        if face["name"].getDebugName(1) == family:
            return index
    sys.exit(f"caption_font.py: no face of family '{family}' in {path}")


def characters(file_list):
    found = set()
    with open(file_list, encoding="utf-8") as names:
        for name in names.read().splitlines():
            if name:
                with open(name, encoding="utf-8") as source:
                    found.update(c for c in source.read() if ord(c) > 0x7F)
    return "".join(sorted(found))


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    source, face_family, output, family, file_list = sys.argv[1:]
    options = subset.Options()
    options.font_number = face_of(source, face_family)
    options.name_IDs = ["*"]  # the copyright and the licence go along
    options.name_languages = ["*"]
    font = subset.load_font(source, options)
    subsetter = subset.Subsetter(options)
    subsetter.populate(text=characters(file_list))
    subsetter.subset(font)
    # A family of its own: the window asks for it by name, beside the system's fonts.
    postscript = family.replace(" ", "") + "-Regular"
    for record in font["name"].names:
        if record.nameID in (1, 4, 16):
            record.string = family
        elif record.nameID in (3, 6):
            record.string = postscript
    if "CFF " in font:
        font["CFF "].cff.fontNames = [postscript]
    font.save(output)


if __name__ == "__main__":
    main()
