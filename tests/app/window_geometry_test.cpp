/*
 * Checks that window positions and sizes survive a round trip through an INI file shared with
 * other settings, and that an entry that cannot be used reads as no value.
 */
#include "app/window_geometry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/temp_dir.h"

namespace {

std::string read_all(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(WindowGeometry, WrittenBesideOtherLinesAndReadBack) {
    TempDir dir;
    const std::string path = dir.file("paraset.ini");
    std::ofstream(path) << "[USART_PARA]\nbaudrate=3\n";
    app::write_window_geometry(path, "monitor", {10, -20, 640, 480});
    app::write_window_geometry(path, "plot", {1, 2, 3, 4});
    // The second write for monitor replaces its line where it stands, ahead of plot, and leaves
    // the other section untouched.
    app::write_window_geometry(path, "monitor", {11, 21, 800, 600});
    EXPECT_EQ(read_all(path),
              "[USART_PARA]\nbaudrate=3\n[WINDOWS]\nmonitor=11,21,800,600\nplot=1,2,3,4\n");
    EXPECT_EQ(app::read_window_geometry(path, "monitor"), (app::WindowGeometry{11, 21, 800, 600}));
}

TEST(WindowGeometry, UnusableValuesReadAsNone) {
    TempDir dir;
    const std::string path = dir.file("paraset.ini");
    // Too few numbers, a zero as the third, a letter and too many numbers are all refused, while
    // spaces around the numbers in e are accepted.
    std::ofstream(path)
        << "[WINDOWS]\na=1,2,3\nb=1,2,0,4\nc=x,2,3,4\nd=1,2,3,4,5\ne= 5 , 6 ,7, 8\n";
    for (const char* key : {"a", "b", "c", "d", "missing"})
        EXPECT_FALSE(app::read_window_geometry(path, key).has_value()) << key;
    EXPECT_EQ(app::read_window_geometry(path, "e"), (app::WindowGeometry{5, 6, 7, 8}));
    EXPECT_FALSE(app::read_window_geometry(dir.file("none.ini"), "a").has_value());
}

}  // namespace
