# The window's caption font: the glyphs of every non-ASCII character in the window's sources
# (its Chinese captions and messages, a few hundred), taken at build time from the system's
# CJK font and built into the program as the resource ":/fonts/servocfg-captions.otf".
# The window then draws its captions without opening the system's CJK font, tens of
# megabytes, which start-up would otherwise read a page at a time.
#
# Needs the font (Debian package fonts-noto-cjk) and fontTools (fonttools). Without them the
# program is built without the resource and draws its captions from the system's fonts.

set(SERVOCFG_CAPTION_FONT_SOURCE "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
    CACHE FILEPATH "Font or collection the window's caption font is taken from")
set(SERVOCFG_CAPTION_FONT_FACE "Noto Sans CJK SC"
    CACHE STRING "Family of the face of SERVOCFG_CAPTION_FONT_SOURCE the captions come from")
# Debian's own Python first: fontTools is installed for it.
find_program(SERVOCFG_FONT_PYTHON NAMES python3 HINTS /usr/bin)

# Adds the caption font to target's resources when it can be made, and defines
# SERVOCFG_HAS_CAPTION_FONT for target and its users if so.
function(servocfg_caption_font target)
    set(why "")
    if(NOT EXISTS "${SERVOCFG_CAPTION_FONT_SOURCE}")
        set(why "no ${SERVOCFG_CAPTION_FONT_SOURCE} (Debian package fonts-noto-cjk)")
    elseif(NOT SERVOCFG_FONT_PYTHON)
        set(why "no python3")
    else()
        execute_process(COMMAND ${SERVOCFG_FONT_PYTHON} -c "import fontTools.subset"
                        RESULT_VARIABLE no_fonttools OUTPUT_QUIET ERROR_QUIET)
        if(no_fonttools)
            set(why "no fontTools for ${SERVOCFG_FONT_PYTHON} (Debian package fonttools)")
        endif()
    endif()
    if(why)
        message(WARNING "The window's caption font is not built in: ${why}. The window draws "
                        "its captions from the system's fonts, and starts slower.")
        return()
    endif()

    set(sources "")
    foreach(dir app ui text device backup download files ini link modbus monitor plot serial)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*.h)
        list(APPEND sources ${found})
    endforeach()
    list(SORT sources)
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/caption_font)
    list(JOIN sources "\n" listed)
    # Rewritten only when the list changes.
    file(CONFIGURE OUTPUT ${folder}/sources.txt CONTENT "${listed}\n")
    set(font ${folder}/servocfg-captions.otf)
    add_custom_command(
        OUTPUT ${font}
        COMMAND ${SERVOCFG_FONT_PYTHON} ${PROJECT_SOURCE_DIR}/scripts/caption_font.py
                "${SERVOCFG_CAPTION_FONT_SOURCE}" "${SERVOCFG_CAPTION_FONT_FACE}" ${font}
                "servocfg captions" ${folder}/sources.txt
        DEPENDS ${PROJECT_SOURCE_DIR}/scripts/caption_font.py ${folder}/sources.txt ${sources}
        COMMENT "Making the window's caption font"
        VERBATIM)
    # Uncompressed: the font is read straight from the program's image.
    qt_add_resources(${target} caption_font PREFIX /fonts BASE ${folder} FILES ${font}
                     OPTIONS --no-compress)
    target_compile_definitions(${target} PUBLIC SERVOCFG_HAS_CAPTION_FONT)
endfunction()
