/*
 * Checks reading, editing and saving of INI files, first on text in memory and then on real files.
 * The in-memory tests parse a text, read or write keys, and compare values or the whole resulting
 * text, so a change to an unrelated line shows up. The file tests follow the order load, write,
 * save: load remembers the path and gives an empty object when there is nothing to read, and a
 * failed save is reported by an exception. They also check what a save leaves around the file: its
 * permissions, links to it, and other entries in the folder.
 */
#include "ini/ini_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "tests/support/temp_dir.h"

using ini::IniFile;

namespace {

IniFile from_text(const std::string& text) {
    IniFile ini;
    ini.parse(text);
    return ini;
}

TEST(IniFileRead, NamesAreCaseInsensitiveAndValuesTrimmed) {
    // $1F is hexadecimal, 16 + 15 = 31. The default of -9 differs from both values, so a key that
    // was not found cannot pass.
    const auto ini = from_text("[Usart_Para]\n  BaudRate =  3  \n check=\t$1F\t\n");
    EXPECT_EQ(ini.read_integer("USART_PARA", "baudrate", -9), 3);
    EXPECT_EQ(ini.read_integer("usart_para", "CHECK", -9), 31);
    EXPECT_EQ(ini.read_string("USART_PARA", "baudrate", "x"), "3");
}

TEST(IniFileRead, CrlfFileReadsLikeLf) {
    // A CR left on the line would show in the string and would make 0x10 unreadable as a number,
    // giving the default 0.
    const auto ini = from_text("; comment\r\n[A]\r\nk=v w\r\nn=0x10\r\n");
    EXPECT_EQ(ini.read_string("A", "k", ""), "v w");
    EXPECT_EQ(ini.read_integer("A", "n", 0), 16);
}

TEST(IniFileRead, FirstSectionAndKeyWin) {
    // A second section of the same name is not merged into the first: its key is invisible even
    // when the first section lacks it.
    const auto ini = from_text("[A]\nk=1\nk=2\n[B]\nk=3\n[A]\nk=4\nonly=5\n");
    EXPECT_EQ(ini.read_integer("A", "k", 0), 1);
    EXPECT_EQ(ini.read_integer("B", "k", 0), 3);
    EXPECT_FALSE(ini.has_key("A", "only"));
}

TEST(IniFileRead, KeyLinesAreEveryLineThatGivesTheKeyInASectionOfThatName) {
    struct Case {
        std::string text;
        std::vector<std::size_t> lines;  // of A.k
    };
    const Case cases[] = {
        {"[A]\nk=1\n", {2}},
        {"[A]\nk=1\n; k=2\nK = 3\n", {2, 4}},
        {"[A]\r\nk=1\r\n[B]\r\nk=2\r\n[a]\r\nk=3\r\n", {2, 6}},
        {"k=0\n[B]\nk=1\n[ A ]\n\nk\n k =2", {7}},
        // After a byte-order mark the first line is still line 1.
        {"\xEF\xBB\xBF[A]\nx=1\nk=2\nk=3\n", {3, 4}},
        {"[A]\nkk=1\n", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(from_text(c.text).key_lines("A", "k"), c.lines) << c.text;
}

TEST(IniFileRead, SectionsAreFoundByNameWithOrWithoutKeys) {
    // Brackets make a section only when they open the line, not inside a comment or a value.
    // Spaces within them are trimmed.
    const auto ini = from_text("; [Commented]\nk=[Value]\n[ Empty ]\n[Motor_Para]\nk=1\n");
    EXPECT_TRUE(ini.has_section("MOTOR_PARA"));
    EXPECT_TRUE(ini.has_section("empty"));
    EXPECT_FALSE(ini.has_section("Commented"));
    EXPECT_FALSE(ini.has_section("Value"));
    EXPECT_FALSE(from_text("").has_section("empty"));
}

TEST(IniFileRead, CommentsAndKeysOutsideSectionsAreNotKeys) {
    const auto ini = from_text("k=1\n[A]\n;k=2\n#k=3\nnoequals\n");
    EXPECT_FALSE(ini.has_key("A", "k"));
    EXPECT_FALSE(ini.has_key("A", "noequals"));
    EXPECT_EQ(ini.read_string("A", "k", "none"), "none");
}

TEST(IniFileRead, IntegerForms) {
    struct Case {
        const char* text;
        int expected;
    };
    // Hexadecimal may use all 32 bits and is taken as a signed pattern, so $FFFFFFFF is -1, while
    // $100000000 needs 33 bits and is refused. Decimal must fit a signed int: 2147483648 is one
    // too many, but its negative is the lowest value. A sign may stand before the hexadecimal
    // prefix, so -$10 is -16.
    const Case cases[] = {
        {"0", 0},
        {"5", 5},
        {"-1", -1},
        {"+7", 7},
        {"0x3", 3},
        {"0X1f", 31},
        {"$3", 3},
        {"$ff", 255},
        {"-$10", -16},
        {"$FFFFFFFF", -1},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        // Anything else reads as the default.
        {"", 42},
        {"abc", 42},
        {"3x", 42},
        {"0x", 42},
        {"$", 42},
        {"0xg", 42},
        {"1.5", 42},
        {"1 2", 42},
        {"2147483648", 42},
        {"$100000000", 42},
        {"--1", 42},
        {"0b1", 42},
    };
    for (const auto& c : cases) {
        const auto ini = from_text(std::string("[S]\nk=") + c.text + "\n");
        EXPECT_EQ(ini.read_integer("S", "k", 42), c.expected) << '"' << c.text << '"';
    }
    // A key that is absent gives the default just like an empty value.
    EXPECT_EQ(from_text("[S]\n").read_integer("S", "k", 42), 42);
}

TEST(IniFileWrite, ReplacesInPlaceAndKeepsEveryOtherLine) {
    auto ini = from_text(
        "; settings\n"
        "[Other]\n"
        "x = 1\n"
        "\n"
        "[USART_PARA]\n"
        "; the rate\n"
        "BaudRate = 4\n"
        "check=2\n"
        "\n"
        "[Tail]\n"
        "y=2\n");
    // Only the value changes. The key keeps the file's spelling and the spaces around its equals
    // sign, whatever case the caller used.
    ini.write_integer("usart_para", "baudrate", 0);
    ini.write_string("USART_PARA", "check", "-1");
    EXPECT_EQ(ini.text(),
              "; settings\n"
              "[Other]\n"
              "x = 1\n"
              "\n"
              "[USART_PARA]\n"
              "; the rate\n"
              "BaudRate = 0\n"
              "check=-1\n"
              "\n"
              "[Tail]\n"
              "y=2\n");
}

TEST(IniFileWrite, AddsKeyAfterLastKeyOfItsSection) {
    auto ini = from_text("[A]\na=1\n; note\n\n[B]\nb=2\n");
    // The new line goes right behind the last key, ahead of the comment and blank line that close
    // the section.
    ini.write_integer("A", "new", 5);
    EXPECT_EQ(ini.text(), "[A]\na=1\nnew=5\n; note\n\n[B]\nb=2\n");

    auto empty_section = from_text("[A]\n; nothing yet\n[B]\n");
    // With no key to follow, the line goes directly under the section header, above the comment.
    empty_section.write_integer("A", "k", 1);
    EXPECT_EQ(empty_section.text(), "[A]\nk=1\n; nothing yet\n[B]\n");
}

TEST(IniFileWrite, AddsMissingSectionAtEndInWriteOrder) {
    IniFile ini;
    ini.write_integer("USART_PARA", "baudrate", 0);
    // Must find the section that the previous write created; otherwise a second header would
    // appear.
    ini.write_integer("USART_PARA", "check", 0);
    ini.write_integer("SYSTERM", "english", 0);
    EXPECT_EQ(ini.text(), "[USART_PARA]\nbaudrate=0\ncheck=0\n[SYSTERM]\nenglish=0\n");

    auto no_newline = from_text("[A]\na=1");
    // The unfinished last line has to be ended first, or the new header would run on from a=1.
    no_newline.write_integer("B", "b", 2);
    EXPECT_EQ(no_newline.text(), "[A]\na=1\n[B]\nb=2\n");
}

TEST(IniFileWrite, KeepsCrlfLineEndings) {
    auto ini = from_text("[A]\r\na=1\r\n");
    ini.write_integer("A", "a", 2);
    // Lines added to a CRLF file take its ending too, both the header and the key.
    ini.write_integer("B", "b", 3);
    EXPECT_EQ(ini.text(), "[A]\r\na=2\r\n[B]\r\nb=3\r\n");
}

TEST(IniFileWrite, AnUnchangedFileIsWrittenBackByteForByte) {
    // The first text needs its length spelled out because it contains a zero byte.
    const std::string texts[] = {
        std::string("4\n\0\r\r", 5),  // a line ending in CR in an LF file
        "a=1\r\nb=2\n[S]\nc=3\r\n",   // mixed endings
        "[S]\nk=v",                   // no ending on the last line
        "\n\n\r\n",
        "",
    };
    for (const auto& text : texts) {
        auto ini = from_text(text);
        EXPECT_EQ(ini.text(), text);
        // Where S.k is absent this adds it with an empty value, so from here on values are
        // compared rather than the whole text.
        ini.write_string("S", "k", ini.read_string("S", "k", ""));
        EXPECT_EQ(from_text(ini.text()).read_string("S", "k", "?"), ini.read_string("S", "k", "?"));
    }
}

TEST(IniFileWrite, AKeyAddedAfterALastLineWithoutEndingStartsALineOfItsOwn) {
    auto ini = from_text("[S]\nk=v");
    // The missing line ending must be supplied first, or the two keys would join into k=vx=1.
    ini.write_integer("S", "x", 1);
    ini.write_integer("T", "y", 2);
    EXPECT_EQ(ini.text(), "[S]\nk=v\nx=1\n[T]\ny=2\n");
}

// A byte-order mark in front of the first section hides nothing from the reader or the writer,
// and stays where it was: an update in place goes to the first section, never to a second
// one added at the end.
TEST(IniFileWrite, AByteOrderMarkStaysInFrontAndHidesNoSection) {
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        std::string text;
        std::string written;  // after writing A.k=2 and A.new=3
    };
    // Writing k changes the line in place, and new then goes behind it. With the mark alone, the
    // section follows it directly, without an empty line between. In the last case the marked line
    // is no section header, so a new [A] is added at the end.
    const Case cases[] = {
        {bom + "[A]\nk=1\n[B]\nk=9\n", bom + "[A]\nk=2\nnew=3\n[B]\nk=9\n"},
        {bom + "[a]\r\nK = 1\r\n", bom + "[a]\r\nK = 2\r\nnew=3\r\n"},
        {bom + "; note\n[A]\nk=1", bom + "; note\n[A]\nk=2\nnew=3\n"},
        {bom, bom + "[A]\nk=2\nnew=3\n"},
        // Only at the very start is it a mark; elsewhere it is part of the line.
        {"\n" + bom + "[A]\nk=1\n", "\n" + bom + "[A]\nk=1\n[A]\nk=2\nnew=3\n"},
    };
    for (const auto& c : cases) {
        auto ini = from_text(c.text);
        EXPECT_EQ(ini.text(), c.text);
        ini.write_integer("A", "k", 2);
        ini.write_integer("A", "new", 3);
        EXPECT_EQ(ini.text(), c.written) << c.text;
    }

    TempDir dir;
    const auto path = dir.file("marked.ini");
    // The same round trip through a real file: the mark must survive load and save, and the second
    // load must still find the section behind it.
    write_file(path, bom + "[A]\nk=1\n");
    auto file = IniFile::load(path);
    EXPECT_EQ(file.read_integer("A", "k", 0), 1);
    file.write_integer("A", "k", 5);
    file.save();
    EXPECT_EQ(read_file(path), bom + "[A]\nk=5\n");
    EXPECT_EQ(IniFile::load(path).read_integer("A", "k", 0), 5);
}

TEST(IniFileFile, MissingFileIsEmptyAndSaveCreatesIt) {
    TempDir dir;
    const auto path = dir.file("new.ini");
    // A missing file is no error here. The path is kept, and save() later creates the file there.
    auto ini = IniFile::load(path);
    EXPECT_EQ(ini.text(), "");
    ini.write_integer("S", "k", 1);
    ini.save();
    EXPECT_EQ(read_file(path), "[S]\nk=1\n");
    EXPECT_EQ(IniFile::load(path).read_integer("S", "k", 0), 1);
}

TEST(IniFileFile, SaveReplacesAtomicallyAndLeavesNoTemporaryFile) {
    TempDir dir;
    const auto path = dir.file("a.ini");
    write_file(path, "; keep me\r\n[S]\r\nk=1\r\n");
    // An uncommon mode, so that a replacement file created with default permissions would be
    // noticed.
    std::filesystem::permissions(path, std::filesystem::perms(0640));
    auto ini = IniFile::load(path);
    ini.write_integer("S", "k", 2);
    ini.save();
    EXPECT_EQ(read_file(path), "; keep me\r\n[S]\r\nk=2\r\n");
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0640));
    // Only the INI file itself may remain; a temporary file left behind would make the count 2.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST(IniFileFile, UnwritableFolderThrowsWithPathAndKeepsNothingBehind) {
    TempDir dir;
    // A folder path that goes through a regular file fails with ENOTDIR, even for root.
    write_file(dir.file("afile"), "x");
    const auto path = dir.file("afile") + "/paraset.ini";
    // Loading does not fail on the impossible path; the error comes only with save().
    auto ini = IniFile::load(path);
    ini.write_integer("S", "k", 1);
    try {
        ini.save();
        FAIL() << "save() did not throw";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "Unable to write to " + path);
    }
    EXPECT_EQ(read_file(dir.file("afile")), "x");
}

// Removes write permission from a folder for the test's length. Permission bits do not
// stop every user (root, or a capability): refused() says whether they stop this one.
class ReadOnlyFolder {
  public:
    // Declare it after the TempDir and after the files are created: the folder then refuses new
    // entries, and it must be writable again before the TempDir cleans up.
    explicit ReadOnlyFolder(const std::filesystem::path& folder) : folder_(folder) {
        std::filesystem::permissions(folder_, std::filesystem::perms(0555));
    }
    ~ReadOnlyFolder() {
        // The error code overload is used because an exception leaving a destructor would end the
        // program. The mode goes back to a fixed 0755, not to the one found before.
        std::error_code ec;
        std::filesystem::permissions(folder_, std::filesystem::perms(0755), ec);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // Tries to create a file and removes it again. Any failure counts as a refusal, so with O_EXCL
    // an existing entry called probe would count as one too.
    [[nodiscard]] bool refused() const {
        const auto probe = (folder_ / "probe").string();
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0)
            return true;
        ::close(fd);
        ::unlink(probe.c_str());
        return false;
    }

  private:
    std::filesystem::path folder_;
};

// A file name that fits the folder's name limit while its temporary name does not.
std::string longest_name(const TempDir& dir) {
    // pathconf gives -1 when there is no limit or the call fails, and 255 is used then. That makes
    // 251 letters plus the 4 of .ini, exactly 255.
    const long limit = ::pathconf(dir.path().c_str(), _PC_NAME_MAX);
    return std::string(static_cast<std::size_t>(limit > 0 ? limit : 255) - 4, 'p') + ".ini";
}

TEST(IniFileFile, ReadOnlyFolderRefusesTheSaveAndKeepsTheFileWhole) {
    TempDir dir;
    const auto path = dir.file("a.ini");
    write_file(path, "; keep me\n[S]\nk=1\n");
    // The file itself stays writable for its owner, so a save that fell back to overwriting it in
    // place would succeed. The exception expected below shows that it does not.
    std::filesystem::permissions(path, std::filesystem::perms(0640));
    const ReadOnlyFolder read_only(dir.path());
    if (!read_only.refused()) {
        GTEST_SKIP() << "permission bits do not stop this user (root?)";
    }
    auto ini = IniFile::load(path);
    ini.write_integer("S", "k", 22);
    EXPECT_THROW(ini.save(), std::runtime_error);
    EXPECT_EQ(read_file(path), "; keep me\n[S]\nk=1\n");
}

TEST(IniFileFile, NameAtTheFoldersLimitIsStillReplacedWhole) {
    TempDir dir;
    // Anything appended to this name exceeds the limit, so the save has to manage with a temporary
    // name that is not simply longer.
    const auto path = dir.file(longest_name(dir));
    write_file(path, "; keep me\n[S]\nk=1\n");
    std::filesystem::permissions(path, std::filesystem::perms(0640));
    auto ini = IniFile::load(path);
    ini.write_integer("S", "k", 22);
    ASSERT_NO_THROW(ini.save());
    EXPECT_EQ(read_file(path), "; keep me\n[S]\nk=22\n");
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0640));
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

// A save through a symbolic link replaces the file it points to; the link stays a link. Also
// a relative link, a chain of links, and a link whose target does not exist yet.
TEST(IniFileFile, ASaveThroughALinkReplacesItsTargetAndKeepsTheLink) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("real"));
    struct Case {
        const char* name;
        std::string target;       // what the link points to
        std::string target_file;  // the file that must hold the content
        std::string first_link;   // an extra link in front, or empty
    };
    // A relative target is resolved from the folder of the link, not from the working directory.
    // In the chain case chain.ini points to link-chain.ini, which points to real/c.ini.
    const Case cases[] = {
        {"absolute", dir.file("real/a.ini"), dir.file("real/a.ini"), ""},
        {"relative", "real/b.ini", dir.file("real/b.ini"), ""},
        {"chain", dir.file("real/c.ini"), dir.file("real/c.ini"), dir.file("chain.ini")},
        {"dangling", "real/d.ini", dir.file("real/d.ini"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string link = dir.file(std::string("link-") + c.name + ".ini");
        if (std::string(c.name) != "dangling")
            write_file(c.target_file, "; keep me\n[S]\nk=1\n");
        std::filesystem::create_symlink(c.target, link);
        std::string path = link;
        if (!c.first_link.empty()) {
            std::filesystem::create_symlink(link, c.first_link);
            path = c.first_link;
        }
        auto ini = IniFile::load(path);
        ini.write_integer("S", "k", 5);
        ASSERT_NO_THROW(ini.save());
        // is_symlink looks at the entry itself without following it. Renaming a new file over the
        // link's own path would have turned it into a regular file.
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        if (!c.first_link.empty()) {
            EXPECT_TRUE(std::filesystem::is_symlink(c.first_link));
        }
        // The dangling case had no earlier content, so its file holds just the section and key
        // written here.
        EXPECT_EQ(read_file(c.target_file),
                  std::string(c.name) == "dangling" ? "[S]\nk=5\n" : "; keep me\n[S]\nk=5\n");
    }
}

TEST(IniFileFile, FolderAndFileThatRefuseWritingThrowAndKeepTheFile) {
    TempDir dir;
    const auto path = dir.file("a.ini");
    write_file(path, "[S]\nk=1\n");
    std::filesystem::permissions(path, std::filesystem::perms(0444));
    // Comes after the file is written, since the folder accepts no new entries from here on. Now
    // neither replacing the file nor writing into it is permitted.
    const ReadOnlyFolder read_only(dir.path());
    if (!read_only.refused()) {
        GTEST_SKIP() << "permission bits do not stop this user (root?)";
    }
    auto ini = IniFile::load(path);
    ini.write_integer("S", "k", 2);
    try {
        ini.save();
        FAIL() << "save() did not throw";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "Unable to write to " + path);
    }
    EXPECT_EQ(read_file(path), "[S]\nk=1\n");
}

TEST(IniFileFile, ExistingFileThatCannotBeReadIsNotReplaced) {
    TempDir dir;
    // A folder where the file should be: it exists, cannot be read as a file, and saving
    // must not silently drop whatever it held.
    const auto path = dir.file("paraset.ini");
    std::filesystem::create_directory(path);
    write_file(path + "/inside", "data");
    auto ini = IniFile::load(path);
    // The unreadable path loads as an empty object, so reads give their defaults; it is the save
    // that must refuse.
    EXPECT_EQ(ini.read_integer("S", "k", 7), 7);
    ini.write_integer("S", "k", 1);
    EXPECT_THROW(ini.save(), std::runtime_error);
    EXPECT_EQ(read_file(path + "/inside"), "data");
}

}  // namespace
