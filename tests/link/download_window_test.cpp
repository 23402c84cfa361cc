// The user program page against servosim, through the real window: every download ends with
// the board's program memory equal to the file, read back through a link of our own, and no
// download that lost or had refused a chunk reports success.

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QTest>
#include <cstdio>
#include <string>
#include <vector>

#include "app/qt/tform1.h"
#include "sim/fault_injector.h"
#include "tests/link/program_memory.h"
#include "tests/link/sim_window.h"
#include "tests/support/program_files.h"

namespace {

using Words = std::vector<std::uint32_t>;

const QString kReadProgramInfo = "01 40 08 03 C0 00 00 04 B8 88 ";
constexpr const char* kPartial = "程序下载未完成：板上程序不完整，请重新下载！";

// The first seed with which servosim lets the first `good` replies through and gives the
// next one the fault: the injector draws the same values for every reply, whatever it is.
std::uint32_t seed_faulting_reply(int good, bool drop) {
    for (std::uint32_t seed = 1;; ++seed) {
        sim::FaultSettings settings;
        settings.seed = seed;
        (drop ? settings.drop : settings.exception) = 0.5;
        sim::FaultInjector faults(settings);
        const modbus::Frame ack{0x01, 0x41, 0x08, 0x03, 0xC0, 0x00, 0x00, 0x20, 0x00, 0x00};
        int passed = 0;
        while (passed < good) {
            const auto chunks = faults.apply(ack);
            if (chunks.empty() || chunks[0].bytes[1] != 0x41)
                break;
            ++passed;
        }
        if (passed == good) {
            const auto next = faults.apply(ack);
            if (drop ? next.empty() : (!next.empty() && next[0].bytes[1] == 0xC1))
                return seed;
        }
    }
}

// A simulator state whose program memory holds `words` from 0x0803C000 on.
void write_state(const std::string& path, const Words& words) {
    std::string text = "servosim-state 1\n";
    char line[80];
    for (std::size_t i = 0; i + 4 <= words.size(); i += 4) {
        std::snprintf(line, sizeof line, "mem %08zX %08X %08X %08X %08X\n", 0x0803C000 + 4 * i,
                      words[i], words[i + 1], words[i + 2], words[i + 3]);
        text += line;
    }
    write_file(path, text);
}

// The window on a simulator that logs every request, with the user program page in front
// and the port open.
class ProgramRig {
  public:
    explicit ProgramRig(std::vector<std::string> faults = {}) : rig_(with_log(std::move(faults))) {
        TForm1& form1 = rig_.window().form1();
        QObject::connect(&form1.progress_bar(), &QProgressBar::valueChanged, &form1,
                         [this](int value) { bar_.push_back(value); });
        rig_.boxes().on_box([this, &form1](const ui::MessageBox& box) {
            form1_at_box_.push_back(QString::fromStdString(box.text) +
                                    (form1.isVisible() ? " (progress shown)" : ""));
        });
        ready_ = rig_.ready() && rig_.open_simulator_port();
        if (ready_)
            rig_.show_page(5);
    }

    [[nodiscard]] bool ready() const { return ready_; }
    [[nodiscard]] SimWindow& rig() { return rig_; }

    // Loads the program through "浏  览".
    [[nodiscard]] bool load(const Words& program, const std::string& name = "program.uprg") {
        const std::string path = dir_.file(name);
        write_program(path, program);
        rig_.boxes().answer_open(path);
        rig_.click("Button21");
        return rig_.text("Edit40") == QString::fromStdString(path);
    }

    // Presses "下  载" and waits until the download has ended (its window closed and the
    // pump idle); false when it did not end within `seconds`.
    [[nodiscard]] bool download(int seconds) {
        form1_at_box_.clear();
        rig_.boxes().clear();
        rig_.click("Button22");
        bar_.clear();  // the start's 0: the worker's values come only from the event loop
        const TForm1& form1 = rig_.window().form1();
        if (!form1.isVisible() || form1.isModal() || QApplication::activeModalWidget() != nullptr)
            return false;
        const QPoint corner = rig_.window().frameGeometry().topLeft();
        if (form1.pos() != corner + TForm1::kOffset)
            return false;
        return QTest::qWaitFor(
            [&] {
                return !form1.isVisible() && rig_.context().pro_load.state().active == 0 &&
                       rig_.context().communication.idle();
            },
            seconds * 1000);
    }

    // The program memory read back with servocfg's port closed; the port opens again after.
    [[nodiscard]] Words board_memory(std::size_t words) {
        rig_.click("Button5");
        auto memory = read_program_memory(rig_.sim().path(), words);
        rig_.click("Button5");
        return memory.value_or(Words{});
    }

    // The program memory the simulator saved to its state file as it ended: for a board
    // that damages replies on purpose, which would damage the reads too.
    [[nodiscard]] Words board_memory_at_exit(const std::string& state, std::size_t words) {
        rig_.click("Button5");
        if (rig_.sim().stop() != 0)
            return {};
        return state_program_memory(read_file(state), words);
    }

    [[nodiscard]] std::vector<LoggedChunk> chunks() {
        return logged_chunks(rig_.sim().stderr_text());
    }
    [[nodiscard]] const std::vector<int>& bar() const { return bar_; }
    // The texts of the boxes, each marked when the progress window was up as it came.
    [[nodiscard]] const QStringList& boxes() const { return form1_at_box_; }

  private:
    static std::vector<std::string> with_log(std::vector<std::string> args) {
        args.emplace_back("--verbose");
        return args;
    }

    TempDir dir_;
    SimWindow rig_;
    std::vector<int> bar_;
    QStringList form1_at_box_;
    bool ready_ = false;
};

// The chunks that a program of N steps goes out in, and the bar after each acknowledgement.
std::vector<LoggedChunk> expected_chunks(std::uint32_t steps) {
    std::vector<LoggedChunk> chunks;
    for (std::uint32_t r = 0; r <= steps; r += 8)
        chunks.push_back({0x0803C000 + 16 * r, 4 * std::min<std::size_t>(8, steps + 1 - r)});
    return chunks;
}

std::vector<int> expected_bar(std::uint32_t steps) {
    std::vector<int> bar;
    for (std::uint32_t r = 8; r <= steps; r += 8)
        bar.push_back(static_cast<int>(r * 100 / (steps + 1)));
    bar.push_back(100);
    return bar;
}

// A click on a check box's indicator, where the operator ticks it (the box is wider than
// its caption, and a click beyond the caption does nothing).
void tick(QCheckBox& box) {
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(6, box.height() / 2));
}

}  // namespace

class DownloadWindowTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void downloadsLeaveTheBoardHoldingTheFile() {
        ProgramRig program;
        QVERIFY(program.ready());
        std::size_t logged = 0;
        for (const std::uint32_t steps : {0u, 7u, 8u, 20u}) {
            const QByteArray tag = QByteArray::number(steps) + " steps";
            const Words file = sample_program(steps, 100 + steps, steps);
            QVERIFY2(program.load(file), tag);
            QVERIFY2(program.download(10), tag);
            QCOMPARE(program.boxes(), QStringList{utf8("程序下载成功！")});
            QCOMPARE(program.bar(), expected_bar(steps));
            const auto chunks = program.chunks();
            QVERIFY2(chunks.size() >= logged, tag);
            QCOMPARE(
                std::vector<LoggedChunk>(chunks.begin() + static_cast<long>(logged), chunks.end()),
                expected_chunks(steps));
            logged = chunks.size();
            QCOMPARE(program.board_memory(file.size()), file);
        }
        // The board now holds 20 steps of version 1.2: "读取信息" reads its header.
        SimWindow& rig = program.rig();
        QVERIFY(rig.press_until_sent("Button20", kReadProgramInfo));
        QTRY_COMPARE_WITH_TIMEOUT(rig.text("Label117"), QString("20"), 3000);
        QCOMPARE(rig.text("Label115"), QString("1.2"));
    }

    void theFullProgramMemory() {
        Watchdog watchdog(std::chrono::seconds(90), "a download of 512 records");
        ProgramRig program;
        QVERIFY(program.ready());
        watchdog.also_kill(program.rig().sim().pid());
        const Words file = sample_program(511, 321);
        QVERIFY(program.load(file));
        QVERIFY(program.download(60));
        QCOMPARE(program.boxes(), QStringList{utf8("程序下载成功！")});
        QCOMPARE(program.bar(), expected_bar(511));
        const auto chunks = program.chunks();
        QCOMPARE(chunks, expected_chunks(511));
        QCOMPARE(chunks.back().address, 0x0803DF80u);
        QCOMPARE(program.board_memory(file.size()), file);
    }

    void automaticRefreshDuringADownload() {
        ProgramRig program;
        QVERIFY(program.ready());
        SimWindow& rig = program.rig();
        rig.click("CheckBox1");
        const Words file = sample_program(40);
        QVERIFY(program.load(file));
        QVERIFY(program.download(15));
        QCOMPARE(program.boxes(), QStringList{utf8("程序下载成功！")});
        QCOMPARE(program.chunks(), expected_chunks(40));
        // The status reads go on afterwards.
        rig.child<QLineEdit>("Edit1")->clear();
        QTRY_COMPARE_WITH_TIMEOUT(rig.text("Edit1"), kReadLiveStatus, 3000);
        rig.click("CheckBox1");
        QVERIFY(QTest::qWaitFor([&] { return rig.context().communication.idle(); }, 3000));
        QCOMPARE(program.board_memory(file.size()), file);
    }

    void aLostChunkEndsInTheTimeout() {
        // The board starts with other contents; chunks 1 and 2 are acknowledged, the reply
        // to chunk 3 is lost.
        TempDir dir;
        const Words before = sample_program(30, 999, 77);
        write_state(dir.file("board.state"), before);
        ProgramRig program({"--state", dir.file("board.state"), "--seed",
                            std::to_string(seed_faulting_reply(2, true)), "--drop", "0.5"});
        QVERIFY(program.ready());
        const Words file = sample_program(30);
        QVERIFY(program.load(file));
        QVERIFY(program.download(10));
        // The cause while the progress window is still up, then, once it closed, what the
        // board now holds.
        QCOMPARE(program.boxes(),
                 (QStringList{utf8("通信超时！ (progress shown)"), utf8(kPartial)}));
        QCOMPARE(program.bar(), (std::vector<int>{25, 51}));
        const auto all = expected_chunks(30);
        QCOMPARE(program.chunks(), (std::vector<LoggedChunk>(all.begin(), all.begin() + 3)));
        // The board wrote the three chunks it received (the third one's reply was lost on
        // the way back) and nothing after them.
        const Words memory = program.board_memory_at_exit(dir.file("board.state"), file.size());
        QCOMPARE(memory.size(), file.size());
        QCOMPARE(Words(memory.begin(), memory.begin() + 96),
                 Words(file.begin(), file.begin() + 96));
        QCOMPARE(Words(memory.begin() + 96, memory.end()),
                 Words(before.begin() + 96, before.end()));
    }

    void aRefusedChunkEndsAfterTheDeviceError() {
        // Chunk 1 acknowledged, chunk 2 answered with an exception.
        ProgramRig program(
            {"--seed", std::to_string(seed_faulting_reply(1, false)), "--exception", "0.5"});
        QVERIFY(program.ready());
        QVERIFY(program.load(sample_program(30)));
        QVERIFY(program.download(10));
        QCOMPARE(program.boxes(),
                 (QStringList{utf8("设备回复错误！ (progress shown)"), utf8(kPartial)}));
        QCOMPARE(program.bar(), (std::vector<int>{25}));
        QCOMPARE(program.chunks().size(), std::size_t{2});
    }

    // "下载后校验" through its own signal: off, a board that stores one chunk damaged still
    // reports success; on, the read-back finds the first word that differs. A sound board
    // then reports the download verified, in the language in force.
    void verifyAfterDownloadReadsTheProgramBack() {
        const Words file = sample_program(20, 123);
        {
            ProgramRig weak({"--weak-chunk", "1"});
            QVERIFY(weak.ready());
            SimWindow& rig = weak.rig();
            auto* verify = rig.child<QCheckBox>("CheckBox11");
            QVERIFY(verify != nullptr && verify->isVisible());
            QVERIFY(!verify->isChecked());
            QCOMPARE(verify->text(), utf8("下载后校验"));
            QVERIFY(weak.load(file));
            QVERIFY(weak.download(10));
            QCOMPARE(weak.boxes(), QStringList{utf8("程序下载成功！")});

            tick(*verify);
            QVERIFY(verify->isChecked());
            QVERIFY(weak.download(15));
            char text[160];
            std::snprintf(text, sizeof text,
                          "程序校验失败！地址 0x0803C080：应为 0x%08X，读出 0x%08X", file[32],
                          file[32] ^ 1);
            QCOMPARE(weak.boxes(), QStringList{utf8(text)});
            // The writes' bar, then the read-back's from 0 until the chunk that differs (the
            // reads follow each other at once, so the window may show only the last of them).
            const auto& bar = weak.bar();
            QVERIFY(bar.size() >= 3);
            QCOMPARE(std::vector<int>(bar.begin(), bar.begin() + 2), (std::vector<int>{38, 76}));
            QCOMPARE(bar.back(), 38);
        }
        ProgramRig sound;
        QVERIFY(sound.ready());
        SimWindow& rig = sound.rig();
        auto* english = rig.window().findChild<QAction*>("English1");
        QVERIFY(english != nullptr);
        english->trigger();
        QCOMPARE(rig.child<QCheckBox>("CheckBox11")->text(), QString("Verify after download"));
        tick(*rig.child<QCheckBox>("CheckBox11"));
        QVERIFY(sound.load(file));
        QVERIFY(sound.download(15));
        QCOMPARE(sound.boxes(), QStringList{"Program downloaded and verified successfully！"});
        const auto& bar = sound.bar();
        QVERIFY(bar.size() >= 3);
        QCOMPARE(std::vector<int>(bar.begin(), bar.begin() + 2), (std::vector<int>{38, 76}));
        QCOMPARE(bar.back(), 100);
        QVERIFY(std::find(bar.begin() + 2, bar.end(), 100) == bar.end() - 1);
        QCOMPARE(sound.board_memory(file.size()), file);
    }

    // Two boards on the line: the download goes to the one it started with. The port list,
    // baud rate, framing and address fields cannot be used while it runs, so a 2 typed into
    // the address field changes nothing; board 2 stays untouched.
    void theAddressFieldIsFixedDuringADownload() {
        Watchdog watchdog(std::chrono::seconds(60), "a download beside a second board");
        ProgramRig program({"--also-address", "2"});
        QVERIFY(program.ready());
        SimWindow& rig = program.rig();
        watchdog.also_kill(rig.sim().pid());
        const Words file = sample_program(60, 201);
        QVERIFY(program.load(file));
        rig.click("Button5");
        const auto board2_before = read_program_memory(rig.sim().path(), file.size(), 2);
        rig.click("Button5");
        QVERIFY(board2_before && *board2_before != file);
        rig.click("Button22");
        const QProgressBar& bar = rig.window().form1().progress_bar();
        QVERIFY(QTest::qWaitFor([&] { return bar.value() > 0; }, 5000));
        for (const char* field : {"ComboBox1", "ComboBox2", "ComboBox5", "Edit52"})
            QVERIFY2(!rig.child<QWidget>(field)->isEnabled(), field);
        rig.type_into("Edit52", "2");
        QTest::keyClick(rig.child<QLineEdit>("Edit52"), Qt::Key_Return);
        QCOMPARE(rig.text("Edit52"), QString("1"));
        QCOMPARE(rig.context().communication.address, std::uint8_t{1});
        QVERIFY(QTest::qWaitFor(
            [&] {
                return !rig.window().form1().isVisible() &&
                       rig.context().pro_load.state().active == 0 &&
                       rig.context().communication.idle();
            },
            20000));
        QCOMPARE(program.boxes(), QStringList{utf8("程序下载成功！")});
        for (const char* field : {"ComboBox1", "ComboBox2", "ComboBox5", "Edit52"})
            QVERIFY2(rig.child<QWidget>(field)->isEnabled(), field);
        rig.click("Button5");
        QCOMPARE(read_program_memory(rig.sim().path(), file.size(), 1), std::optional<Words>(file));
        QCOMPARE(read_program_memory(rig.sim().path(), file.size(), 2), board2_before);
    }

    // "关闭串口" with a chunk in flight ends the download at once: the progress window closes,
    // the operator learns that the port is closed and that the board holds a partial program.
    // Once through the click, once through the button's accessible press action.
    void closingThePortEndsTheDownload() {
        for (const bool accessible : {false, true}) {
            ProgramRig program;
            QVERIFY(program.ready());
            SimWindow& rig = program.rig();
            QVERIFY(program.load(sample_program(60)));
            rig.click("Button22");
            const QProgressBar& bar = rig.window().form1().progress_bar();
            QVERIFY(QTest::qWaitFor([&] { return bar.value() > 0; }, 5000));
            if (accessible) {
                QAccessibleInterface* button =
                    QAccessible::queryAccessibleInterface(rig.child<QWidget>("Button5"));
                QVERIFY(button != nullptr && button->actionInterface() != nullptr);
                button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            } else {
                rig.click("Button5");
            }
            QVERIFY(QTest::qWaitFor(
                [&] {
                    return !rig.window().form1().isVisible() &&
                           rig.context().pro_load.state().active == 0 && rig.boxes().count() == 2;
                },
                3000));
            QCOMPARE(program.boxes(), (QStringList{utf8("串口未打开！"), utf8(kPartial)}));
            QCOMPARE(rig.context().pro_load.ended(), PRO_LOAD::Ended::Stopped);
            QVERIFY(rig.child<QWidget>("Edit52")->isEnabled());
        }
    }

    void theBroadcastAddressIsRefused() {
        ProgramRig program;
        QVERIFY(program.ready());
        SimWindow& rig = program.rig();
        rig.type_into("Edit52", "0");
        QTest::keyClick(rig.child<QLineEdit>("Edit52"), Qt::Key_Return);
        QCOMPARE(rig.context().communication.address, std::uint8_t{0});
        QVERIFY(program.load(sample_program(3)));
        rig.click("Button22");
        QCOMPARE(rig.boxes().count(), std::size_t{1});
        const auto& box = rig.boxes().shown()[0].box;
        QCOMPARE(QString::fromStdString(box.text), utf8("广播地址不能下载程序！"));
        QCOMPARE(QString::fromStdString(box.title), utf8("警告："));
        QVERIFY(!rig.window().form1().isVisible());
        QCOMPARE(rig.context().pro_load.state().active, std::uint8_t{0});
        QVERIFY(rig.text("Edit1").isEmpty());
    }

    // With SERVOCFG_SCREENSHOT_DOWNLOAD=<folder>, the user program page with a program loaded,
    // the board's program read and a download half way is saved as servocfg_download.png
    // (run under Xvfb with QT_QPA_PLATFORM=xcb: the progress window is a window of its own,
    // so the screen is grabbed).
    void screenshotOfADownload() {
        const QString folder = qEnvironmentVariable("SERVOCFG_SCREENSHOT_DOWNLOAD");
        if (folder.isEmpty())
            QSKIP("SERVOCFG_SCREENSHOT_DOWNLOAD not set");
        ProgramRig program;
        QVERIFY(program.ready());
        SimWindow& rig = program.rig();
        QVERIFY(program.load(sample_program(20, 123), "axis1.uprg"));
        QVERIFY(program.download(10));
        QVERIFY(rig.press_until_sent("Button20", kReadProgramInfo));
        QTRY_COMPARE_WITH_TIMEOUT(rig.text("Label117"), QString("20"), 3000);
        QVERIFY(program.load(sample_program(200, 150), "axis2.uprg"));
        QVERIFY(QTest::qWaitFor([&] { return rig.context().communication.idle(); }, 3000));
        rig.click("Button22");
        const QProgressBar& bar = rig.window().form1().progress_bar();
        QVERIFY(QTest::qWaitFor([&] { return bar.value() >= 50; }, 20000));
        QCoreApplication::processEvents();
        const QRect frame = rig.window().frameGeometry();
        const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(
            0, frame.x(), frame.y(), frame.width(), frame.height());
        QVERIFY(screen.save(folder + "/servocfg_download.png"));
        QVERIFY(QTest::qWaitFor([&] { return !rig.window().form1().isVisible(); }, 20000));
    }
};

QTEST_MAIN(DownloadWindowTest)
#include "download_window_test.moc"
