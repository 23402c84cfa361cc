/*
 * Checks how a program file is read into memory and how the page's load command presents it. The
 * plain tests write files into a temporary folder, read them with ProgramFile::read and compare
 * the resulting words, in one test also after copying them into an image. The LoadCommand tests go
 * through the page: a file is written, the form is primed with its path as the dialog's answer,
 * the button is clicked, and then controls, message boxes and image are inspected. Page and tests
 * share the fixture's image and language flag, so a test can switch language between loads.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "download/program_file.h"
#include "download/user_program_page.h"
#include "tests/support/link_rig.h"
#include "tests/support/program_files.h"
#include "tests/support/temp_dir.h"

namespace {

using Words = std::vector<std::uint32_t>;

TEST(ProgramFile, BytesAreLittleEndianRecordsOfFourWords) {
    TempDir dir;
    const std::string path = dir.file("p.uprg");
    // The header of one step, version 1.23, then the step: raw bytes, not the helper.
    write_file(path, std::string("\x01\x00\x00\x00\x7B\x00\x00\x00\x11\x22\x33\x44\xFF\xEE\xDD\xCC"
                                 "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10",
                                 32));
    // The explicit length of 32 is needed because the bytes contain zeros: a string built from the
    // literal alone would end after the first 0x01. The lowest byte comes first, so 7B 00 00 00
    // reads as 123.
    const auto program = ProgramFile::read(path);
    ASSERT_TRUE(program);
    EXPECT_EQ(program->words(), (Words{1, 123, 0x44332211, 0xCCDDEEFF, 0x04030201, 0x08070605,
                                       0x0C0B0A09, 0x100F0E0D}));
}

TEST(ProgramFile, WhatLoadsAndWhatIsRefused) {
    struct Case {
        const char* name;
        Words file;
        std::size_t cut_bytes;  // taken off the end of the file
        bool loads;
        // The header takes a record as well, so this is (N + 1) * 4: two steps give 12 words.
        std::size_t loaded_words;  // records 0..N
    };
    Words extra = sample_program(2);
    const Words tail = sample_program(3, 100, 7);
    extra.insert(extra.end(), tail.begin() + 12, tail.end());  // two records more than N says
    // 511 steps make 512 records, or 2048 words, and one step more is refused. With 0xFFFFFFFF, N
    // + 1 wraps to 0 in 32 bits, so a size computed that way would seem to fit any file.
    const Case cases[] = {
        {"header alone", sample_program(0), 0, true, 4},
        {"records beyond N are not read", extra, 0, true, 12},
        {"the most that fits", sample_program(511), 0, true, 2048},
        {"one step too many", sample_program(512), 0, false, 0},
        {"a step count far out", Words{0xFFFFFFFFu, 1, 2, 3}, 0, false, 0},
        {"last record cut short", sample_program(3), 1, false, 0},
        {"last record missing", sample_program(3), 16, false, 0},
        {"header cut short", sample_program(0), 6, false, 0},
        {"empty file", Words{}, 0, false, 0},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("p.uprg");
        write_program(path, c.file);
        // Sets the exact byte length, also when nothing is cut: three steps are 16 words or 64
        // bytes, and a cut of 1 leaves 63.
        std::filesystem::resize_file(path, c.file.size() * 4 - c.cut_bytes);
        const auto program = ProgramFile::read(path);
        // An ASSERT, because the lines below dereference the optional.
        ASSERT_EQ(program.has_value(), c.loads);
        if (!c.loads)
            continue;
        EXPECT_EQ(program->words(), Words(c.file.begin(), c.file.begin() + c.loaded_words));
        ProgramImage image;
        // The pattern tells words that copy_into left alone from words it cleared to zero.
        image.fill(0x5A5A5A5A);
        program->copy_into(image);
        EXPECT_TRUE(std::equal(program->words().begin(), program->words().end(), image.begin()));
        EXPECT_TRUE(std::all_of(image.begin() + c.loaded_words, image.end(),
                                [](std::uint32_t w) { return w == 0x5A5A5A5A; }));
    }
    EXPECT_FALSE(ProgramFile::read(dir.file("missing.uprg")));
}

// Root may write any file whatever its mode, but not an immutable one: so the file is made
// immutable too where the file system allows it, and the flag is taken off again at the end.
class Immutable {
  public:
    // Read access is enough for the flag calls, and the descriptor stays open so that the
    // destructor can undo the change on the same file.
    explicit Immutable(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY)) {
        int flags = 0;
        // The flags are read first so that setting this one keeps the others. Where either call
        // fails, set_ stays false and the file is simply not immutable.
        if (fd_ >= 0 && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            set_ = ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
        }
    }
    // Clears the flag only if the constructor set it. An immutable file cannot be unlinked, so
    // this object must be declared after the TempDir that holds the file, to be destroyed before
    // it.
    ~Immutable() {
        int flags = 0;
        if (set_ && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            (void)::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
        }
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would clear the flag early and close the descriptor twice.
    Immutable(const Immutable&) = delete;
    Immutable& operator=(const Immutable&) = delete;

  private:
    int fd_;
    bool set_ = false;
};

TEST(ProgramFile, AReadOnlyFileLoads) {
    // Nothing is ever written to a program file: a protected one loads like any other.
    TempDir dir;
    const std::string path = dir.file("released.uprg");
    write_program(path, sample_program(4));
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    // Comes after the write and the chmod, since an immutable file refuses both.
    const Immutable immutable(path);
    // Only probes whether writing is refused. Without O_TRUNC the content survives even if the
    // open succeeds, and the test then goes on with a note.
    const int writable = ::open(path.c_str(), O_RDWR);
    if (writable >= 0)
        ::close(writable);
    if (writable >= 0)
        std::fprintf(stderr, "note: root could still write %s here\n", path.c_str());
    const auto program = ProgramFile::read(path);
    ASSERT_TRUE(program);
    EXPECT_EQ(program->step_count(), 4u);
}

TEST(ProgramFile, VersionAndNameTexts) {
    // The number counts hundredths. Trailing zeros and a bare point are dropped (150 gives 1.5,
    // 100 gives 1), but a zero after the point stays when a digit follows: 5 gives 0.05.
    const std::pair<std::uint32_t, const char*> versions[] = {
        {123, "1.23"}, {150, "1.5"}, {100, "1"},      {0, "0"},
        {5, "0.05"},   {10, "0.1"},  {1001, "10.01"}, {4294967295u, "42949672.95"}};
    for (const auto& [hundredths, text] : versions)
        EXPECT_EQ(program_version_text(hundredths), text) << hundredths;

    // Both separators count on any platform, and the last one of either kind ends the folder part.
    const std::pair<const char*, const char*> names[] = {
        {"D:\\work\\prog\\axis1.uprg", "axis1.uprg"},
        {"/home/op/prog/axis1.uprg", "axis1.uprg"},
        {"C:\\mixed/dir\\last.uprg", "last.uprg"},
        {"dir\\sub/last.uprg", "last.uprg"},
        {"plain.uprg", "plain.uprg"}};
    for (const auto& [path, name] : names)
        EXPECT_EQ(program_file_name(path), name) << path;
}

// The load command of the page, with the in-memory form answering the open dialog.
class LoadCommand : public ::testing::Test, protected LinkRig {
  protected:
    LoadCommand() { comm.attach(&form); }

    // Loads a file through the page, the dialog answered with path.
    void load(const std::string& path) {
        // The answer must be in place before the click, which opens the dialog and finishes the
        // load before it returns.
        form.answer_open(path);
        page.Button21Click();
    }
    std::string text(const char* control) { return form.control(control).text; }

    TempDir dir;
    // Starts as zeros, which the test of the smaller program relies on for the words that no load
    // reached.
    ProgramImage program_image{};
    PRO_LOAD download;
    // Declared last because it is built from the members above and works on them directly.
    UserProgramPage page{comm, program_image, download, form, form, english, {}};
};

TEST_F(LoadCommand, ShowsThePathAndThreeInfoLines) {
    const std::string path = dir.file("axis1.uprg");
    write_program(path, sample_program(20, 123));
    load(path);
    EXPECT_EQ(text("Edit40"), path);
    EXPECT_EQ(text("Memo1"), "程序文件名称：axis1.uprg\n程序版本：1.23\n过程步骤总数：20");
    EXPECT_TRUE(form.boxes().empty());

    english = 1;
    write_program(path, sample_program(0, 100));
    load(path);
    EXPECT_EQ(text("Memo1"),
              "Program file name：axis1.uprg\nProgram version：1\nTotal process steps：0");
}

TEST_F(LoadCommand, AFailedLoadChangesNothing) {
    // The page names the program that the image holds: a download sends exactly that.
    const std::string good = dir.file("good.uprg");
    const Words first = sample_program(9, 150);
    write_program(good, first);
    load(good);
    const ProgramImage loaded = program_image;
    const std::string lines = text("Memo1");

    const std::string cut = dir.file("cut.uprg");
    write_program(cut, sample_program(20));
    // Leaves 320 bytes, which is 20 records, while the header and 20 steps need 21.
    std::filesystem::resize_file(cut, 20 * 16);
    const std::string too_long = dir.file("long.uprg");
    write_program(too_long, sample_program(512));
    struct Case {
        std::string path;
        bool english;
        const char* warning;
    };
    const Case cases[] = {{cut, false, "文件打开失败！"},
                          {too_long, false, "文件打开失败！"},
                          {dir.file("missing.uprg"), true, "File open failed!"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        english = c.english ? 1 : 0;
        // Boxes and updates are cleared so that the checks below see this load alone.
        form.clear_boxes();
        form.clear_updates();
        load(c.path);
        ASSERT_EQ(form.boxes().size(), 1u);
        EXPECT_EQ(form.boxes()[0],
                  ui::warning(ui::Text{"文件打开失败！", "File open failed!"}, c.english));
        EXPECT_EQ(form.boxes()[0].text, c.warning);
        EXPECT_EQ(text("Edit40"), good);
        // In the last case the language is already English, yet the memo must keep the Chinese
        // lines of the first load.
        EXPECT_EQ(text("Memo1"), lines);
        EXPECT_EQ(program_image, loaded);
        EXPECT_TRUE(form.updates().empty());
    }

    // A cancelled dialog changes nothing and says nothing.
    form.clear_boxes();
    // No answer was given for this click, so the dialog counts as cancelled.
    page.Button21Click();
    EXPECT_TRUE(form.boxes().empty());
    EXPECT_EQ(text("Edit40"), good);
}

TEST_F(LoadCommand, ASmallerProgramLeavesTheTailOfTheLargerOne) {
    const Words large = sample_program(20, 100, 1);
    const Words small = sample_program(3, 100, 2);
    write_program(dir.file("large.uprg"), large);
    write_program(dir.file("small.uprg"), small);
    load(dir.file("large.uprg"));
    load(dir.file("small.uprg"));
    // The small program covers words 0 to 15, the larger one still shows in words 16 to 83, and
    // the rest was never written.
    Words expected = small;
    expected.insert(expected.end(), large.begin() + small.size(), large.end());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), program_image.begin()));
    EXPECT_TRUE(std::all_of(program_image.begin() + expected.size(), program_image.end(),
                            [](std::uint32_t w) { return w == 0; }));
}

}  // namespace
