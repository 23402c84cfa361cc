// The backup file through servocfg's real window against servosim: what the four pages read
// from a board, saved and loaded back after the board changed, goes back to the board
// exactly. libmodbus, an independent master, sets and reads the board while servocfg's port
// is closed.

#include <QAction>
#include <QTest>
#include <algorithm>
#include <array>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "tests/link/modbus_master.h"
#include "tests/link/page_blocks.h"
#include "tests/link/sim_window.h"
#include "ui/memory_form.h"

namespace {

using Words = std::vector<std::uint16_t>;
using Board = std::array<Words, 4>;  // the blocks of kBlocks, in that order

constexpr int kPhaseFirst = 77;

// Random contents of the four blocks, small values too so that lists and flags also hold
// values inside their range. The phase registers hold an order of 1 to 6, the only phase
// data the file keeps.
Board random_board(std::mt19937& random, bool small) {
    Board board;
    for (std::size_t b = 0; b < board.size(); ++b) {
        board[b].resize(static_cast<std::size_t>(kBlocks[b].count));
        for (auto& w : board[b])
            w = static_cast<std::uint16_t>(small ? random() % 8 : random());
    }
    std::array<std::uint16_t, 6> order{};
    std::iota(order.begin(), order.end(), std::uint16_t{1});
    std::shuffle(order.begin(), order.end(), random);
    for (std::size_t r = 0; r < 3; ++r) {
        board[0][kPhaseFirst - kBlocks[0].start + r] =
            static_cast<std::uint16_t>(order[2 * r + 1] << 8 | order[2 * r]);
    }
    return board;
}

// Every register different from the board's.
Board other_board(const Board& board, std::mt19937& random) {
    Board other = board;
    for (auto& block : other) {
        for (auto& w : block)
            w = static_cast<std::uint16_t>(w + 1 + random() % 65535);
    }
    return other;
}

QString phase_text(const Board& board) {
    QStringList digits;
    for (int r = 0; r < 3; ++r) {
        const auto w = board[0][static_cast<std::size_t>(kPhaseFirst - kBlocks[0].start + r)];
        digits << QString::number(w & 0xFF) << QString::number(w >> 8);
    }
    return digits.join(QLatin1Char(','));
}

}  // namespace

class BackupWindowTest : public QObject {
    Q_OBJECT

  private:
    ui::MemoryForm dialogs_;  // answers the file dialogs, records the boxes
    std::unique_ptr<SimWindow> rig_;

    [[nodiscard]] bool idle() {
        return QTest::qWaitFor([&] { return rig_->context().communication.idle(); }, 3000);
    }
    [[nodiscard]] bool set_board(const Board& board) {
        Master master(rig_->sim().path());
        for (std::size_t b = 0; b < board.size(); ++b) {
            if (!master.write(kBlocks[b].start, board[b]))
                return false;
        }
        return true;
    }
    [[nodiscard]] Board board() {
        Master master(rig_->sim().path());
        Board board;
        for (std::size_t b = 0; b < board.size(); ++b)
            board[b] = master.read(kBlocks[b].start, kBlocks[b].count);
        return board;
    }
    // The last box's text, once there are n.
    [[nodiscard]] QString box(std::size_t n) {
        if (!QTest::qWaitFor([&] { return dialogs_.boxes().size() >= n; }, 3000))
            return QStringLiteral("<%1 boxes>").arg(dialogs_.boxes().size());
        return QString::fromStdString(dialogs_.boxes().back().text);
    }
    // Opens the port, reads the four pages into the fields and closes the port again.
    void read_pages() {
        rig_->click("Button5");
        QVERIFY(rig_->context().communication.port_open());
        for (const Block& b : kBlocks) {
            rig_->show_page(b.page);
            QVERIFY(idle());
            rig_->child<QLineEdit>("Edit2")->clear();
            rig_->click(b.read_button);
            QTRY_VERIFY2_WITH_TIMEOUT(rig_->text("Edit2").startsWith("01 03 "), b.name, 3000);
        }
        QVERIFY(idle());
        rig_->click("Button5");
    }
    // Opens the port, writes the four pages from the fields and closes the port again.
    void write_pages() {
        rig_->click("Button5");
        QVERIFY(rig_->context().communication.port_open());
        for (const Block& b : kBlocks) {
            rig_->show_page(b.page);
            QVERIFY(idle());
            const std::size_t boxes = dialogs_.boxes().size();
            rig_->click(b.write_button);
            QVERIFY2(rig_->text("Edit1").startsWith("01 10 "), b.name);
            QCOMPARE(box(boxes + 1), utf8("设置成功！"));
        }
        QVERIFY(idle());
        rig_->click("Button5");
    }
    void trigger(const char* action) { rig_->child<QAction>(action)->trigger(); }

  private Q_SLOTS:
    void init() {
        dialogs_.clear_boxes();
        rig_ = std::make_unique<SimWindow>(std::vector<std::string>{}, &dialogs_);
        QVERIFY(rig_->ready());
        QVERIFY(rig_->open_simulator_port());
        rig_->click("Button5");  // closed: the port is libmodbus's while it sets the board
    }
    void cleanup() { rig_.reset(); }

    void cancelledDialogsGiveTheFailureBoxes() {
        dialogs_.answer_save(std::nullopt);
        trigger("N5");
        QCOMPARE(box(1), utf8("参数备份失败！"));
        dialogs_.answer_open(std::nullopt);
        trigger("N4");
        QCOMPARE(box(2), utf8("参数加载失败！"));
        const auto asked = dialogs_.file_dialogs();
        QCOMPARE(asked.size(), std::size_t{2});
        QVERIFY(asked[0].save && !asked[1].save);
        for (const auto& dialog : asked)
            QCOMPARE(QString::fromStdString(dialog.filter), QString("ini files (*.ini)|*.ini"));
    }

    void savedPagesGoBackToTheBoard_data() {
        QTest::addColumn<unsigned>("seed");
        QTest::addColumn<bool>("small");
        QTest::newRow("full range") << 1u << false;
        QTest::newRow("small values") << 2u << true;
        QTest::newRow("full range again") << 3u << false;
    }

    void savedPagesGoBackToTheBoard() {
        QFETCH(unsigned, seed);
        QFETCH(bool, small);
        TempDir dir;
        const auto path = dir.file("machine.ini");
        std::mt19937 random(seed);
        const Board original = random_board(random, small);
        QVERIFY(set_board(original));
        read_pages();
        if (QTest::currentTestFailed())
            return;
        dialogs_.answer_save(path);
        trigger("N5");
        QCOMPARE(box(1), utf8("参数备份成功！"));

        // Another board: the fields show it before the load.
        const Board other = other_board(original, random);
        QVERIFY(set_board(other));
        read_pages();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(rig_->text("Edit37"), phase_text(other));

        dialogs_.answer_open(path);
        trigger("N4");
        QCOMPARE(box(2), utf8("参数加载成功！"));
        QCOMPARE(rig_->text("Edit37"), phase_text(original));
        write_pages();
        if (QTest::currentTestFailed())
            return;
        const Board after = board();
        for (std::size_t b = 0; b < after.size(); ++b)
            QVERIFY2(after[b] == original[b], kBlocks[b].name);
    }
};

QTEST_MAIN(BackupWindowTest)
#include "backup_window_test.moc"
