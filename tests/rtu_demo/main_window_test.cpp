/*
 * Drives the real main window with simulated keys and clicks, then checks the frame text in Edit1,
 * the field texts and the errors reported. init gives each test function and each data row a fresh
 * window that owns a ScriptedErrorReport, and cleanup destroys both. build_data supplies the rows
 * for build, which compares the reports raised while typing separately from those raised by the
 * button. The last test uses a real message box instead and answers it from a timer.
 */
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "rtu_demo/main_window.h"
#include "rtu_demo/qt_error_report.h"
#include "rtu_demo/scripted_error_report.h"

namespace {

// What the window shows after the first build with its initial fields.
const QString kFirstFrame = QStringLiteral("01 03 00 01 00 01 D5 CA ");

// Converts the recorded reports so that QCOMPARE can compare them with a row's QStringList and
// name the first entry that differs.
QStringList as_list(const std::vector<std::string>& texts) {
    QStringList list;
    for (const auto& t : texts)
        list << QString::fromStdString(t);
    return list;
}

// Replaces a field's text the way a person does: select all, then type over it. Typing over a
// selection never passes through an empty text; emptying a field is select all + Backspace.
void retype(QLineEdit* field, const QString& text) {
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    // keyClicks with an empty text sends no key at all, which would leave the old text selected
    // but still in place.
    if (text.isEmpty()) {
        QTest::keyClick(field, Qt::Key_Backspace);
    } else {
        QTest::keyClicks(field, text);
    }
}

}  // namespace

// QTest finds the test functions among the private slots through the meta-object and pairs build
// with build_data by the name suffix, so the two must be renamed together.
class MainWindowTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<rtu_demo::Tmainform> window_;
    rtu_demo::ScriptedErrorReport* report_ = nullptr;  // owned by the window

    // Finds a child by type and object name. A missing control ends the run with qFatal, because
    // QVERIFY returns without a value and cannot be used in a function that returns a pointer.
    template <typename T>
    T* control(const QString& name) {
        auto* found = window_->findChild<T*>(name);
        if (!found)
            qFatal("control %s missing", qPrintable(name));
        return found;
    }
    QLineEdit* edit(const QString& name) { return control<QLineEdit>(name); }

  private Q_SLOTS:
    void init() {
        auto report = std::make_unique<rtu_demo::ScriptedErrorReport>();
        // The raw pointer has to be taken before the move, since report is null afterwards.
        report_ = report.get();
        window_ = std::make_unique<rtu_demo::Tmainform>(std::move(report));
        window_->show();
        // When a check in init fails, QTest skips the test function, so no keys go to a window
        // that did not appear.
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }
    void cleanup() {
        // Destroying the window frees the report as well, so report_ dangles until the next line
        // clears it.
        window_.reset();
        report_ = nullptr;
    }

    void windowFrame() {
        QCOMPARE(window_->windowTitle(), QStringLiteral("MODBUST RTU DEMO"));
        QCOMPARE(window_->size(), QSize(702, 431));
        // Equal minimum and maximum sizes keep the user from resizing the window.
        QCOMPARE(window_->minimumSize(), window_->maximumSize());
        const Qt::WindowFlags flags = window_->windowFlags();
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(flags & Qt::WindowSystemMenuHint);
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(window_->findChildren<QMenuBar*>().isEmpty());
    }

    void initialControls() {
        auto* combo = control<QComboBox>(QStringLiteral("ComboBox1"));
        QVERIFY(combo->isEditable());
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->itemText(0), QStringLiteral("03"));
        QCOMPARE(combo->itemText(1), QStringLiteral("06"));
        QCOMPARE(combo->itemText(2), QStringLiteral("16"));
        QCOMPARE(combo->currentIndex(), 0);
        QCOMPARE(combo->currentText(), QStringLiteral("03"));
        QCOMPARE(control<QPushButton>(QStringLiteral("Button1"))->text(),
                 QStringLiteral("生产数据包"));
        QCOMPARE(control<QLabel>(QStringLiteral("Label5"))->text(),
                 QStringLiteral("06、16指令的数据内容，起始地址为第1个数据，依次排列："));
        QCOMPARE(edit(QStringLiteral("Edit1"))->text(), QString());

        // Each field sits right of the label that names it.
        const std::pair<const char*, const char*> captions[] = {
            {"ComboBox1", "命令码"}, {"Edit5", "设备地址"}, {"Edit3", "起始地址"},
            {"Edit2", "数据个数"},   {"Edit1", "数据包"},
        };
        // Maps each buddy widget to its label, so a field's caption is found through the buddy
        // link and not through label names. Labels without a buddy are left out.
        QHash<QWidget*, QLabel*> label_of;
        for (QLabel* label : window_->findChildren<QLabel*>()) {
            if (label->buddy())
                label_of.insert(label->buddy(), label);
        }
        for (const auto& [name, caption] : captions) {
            auto* field = control<QWidget>(QString::fromLatin1(name));
            QVERIFY2(label_of.contains(field), name);
            QCOMPARE(label_of[field]->text(), QString::fromUtf8(caption));
            // Geometry is relative to the parent widget, so this comparison needs label and field
            // to share one.
            QVERIFY(label_of[field]->geometry().right() < field->geometry().left());
        }
        for (const char* name : {"Edit5", "Edit3", "Edit2"}) {
            QCOMPARE(edit(QString::fromLatin1(name))->text(), QStringLiteral("1"));
        }

        // Values 1..32 in Edit4, Edit6..Edit36: four columns of eight, top to bottom.
        for (int k = 1; k <= 32; ++k) {
            // Edit5 holds the device address, so the numbering of the values skips it: value 1 is
            // Edit4, value 2 is Edit6 and value 32 is Edit36.
            QLineEdit* field = edit(QStringLiteral("Edit%1").arg(k == 1 ? 4 : k + 4));
            QCOMPARE(field->text(), QStringLiteral("0"));
            QVERIFY(label_of.contains(field));
            QCOMPARE(label_of[field]->text(), QStringLiteral("%1：").arg(k));
            // Values 1, 9, 17 and 25 head a column. The others are compared with the field above:
            // value 2 with Edit4, value 3 with Edit6.
            if (k % 8 != 1) {
                QLineEdit* above = edit(QStringLiteral("Edit%1").arg(k - 1 == 1 ? 4 : k + 3));
                QCOMPARE(field->x(), above->x());
                QVERIFY(field->y() > above->y());
            } else if (k > 1) {
                // The head of a column is compared with the head of the column to its left: value
                // 9 with Edit4, value 17 with Edit13, which holds value 9.
                QLineEdit* left = edit(QStringLiteral("Edit%1").arg(k - 8 == 1 ? 4 : k - 4));
                QCOMPARE(field->y(), left->y());
                QVERIFY(field->x() > left->x() + left->width());
            }
            QVERIFY(window_->rect().contains(field->geometry()));
        }
    }

    // One row: build once with the initial fields, choose the function with the keyboard, type
    // into the fields, press the button; then compare reports, field texts and the frame text.
    void build_data() {
        QTest::addColumn<int>("downPresses");     // Down key presses on ComboBox1
        QTest::addColumn<QString>("comboText");   // typed over ComboBox1's text, if any
        QTest::addColumn<QStringList>("typing");  // "Field=text" in order
        QTest::addColumn<QStringList>("typingReports");
        QTest::addColumn<QStringList>("buildReports");
        QTest::addColumn<QStringList>("fieldsAfter");  // "Field=text"
        QTest::addColumn<QString>("frame");

        const QStringList none;
        // The bytes are slave 01, function 03, start 00 01, count 00 01 and the CRC, low byte
        // first.
        QTest::newRow("initial fields, 03") << 0 << QString() << none << none << none << none
                                            << QStringLiteral("01 03 00 01 00 01 D5 CA ");
        // Function 06 carries one value in place of a count, so 00 00 is the 0 in Edit4.
        QTest::newRow("initial fields, 06") << 1 << QString() << none << none << none << none
                                            << QStringLiteral("01 06 00 01 00 00 D8 0A ");
        // Item 16 is decimal and goes out as hex 10. The count 00 01 is followed by the byte count
        // 02, two per register, and then the value 00 00.
        QTest::newRow("initial fields, 16") << 2 << QString() << none << none << none << none
                                            << QStringLiteral("01 10 00 01 00 01 02 00 00 A7 81 ");
        // Two registers give byte count 04; 10 goes out as 00 0A and 258 as 01 02, high byte
        // first.
        QTest::newRow("16, count 2, values 10 and 258")
            << 2 << QString() << QStringList{"Edit2=2", "Edit4=10", "Edit6=258"} << none << none
            << none << QStringLiteral("01 10 00 01 00 02 04 00 0A 01 02 92 30 ");
        // A count of 0 is accepted: the byte count is 00 and the CRC follows directly.
        QTest::newRow("16, count 0") << 2 << QString() << QStringList{"Edit2=0"} << none << none
                                     << none << QStringLiteral("01 10 00 01 00 00 00 08 AC ");
        // 32 registers are hex 20 and their 64 bytes hex 40. The marks 1 and 32 in the first and
        // last field show up as 00 01 at the start and 00 20 at the end of the data.
        QTest::newRow("count 40 becomes 32, 16 takes all 32 values in field order")
            << 2 << QString() << QStringList{"Edit2=40", "Edit4=1", "Edit36=32"} << none << none
            << QStringList{"Edit2=32"}
            << QStringLiteral(
                   "01 10 00 01 00 20 40 00 01 00 00 00 00 00 00 00 00 00 00 00 "
                   "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                   "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                   "00 00 00 00 00 00 00 00 00 00 20 D9 33 ");
        QTest::newRow("slave 300 becomes 255")
            << 0 << QString() << QStringList{"Edit5=300"} << none << none
            << QStringList{"Edit5=255"} << QStringLiteral("FF 03 00 01 00 01 C0 14 ");
        QTest::newRow("start 70000 becomes 65535")
            << 0 << QString() << QStringList{"Edit3=70000"} << none << none
            << QStringList{"Edit3=65535"} << QStringLiteral("01 03 FF FF 00 01 84 2E ");
        // 65536 is hex 10000, so its low 16 bits are 00 00; -1 gives FF FF.
        QTest::newRow("values 65536 and -1 keep their low 16 bits")
            << 2 << QString() << QStringList{"Edit2=2", "Edit4=65536", "Edit6=-1"} << none << none
            << none << QStringLiteral("01 10 00 01 00 02 04 00 00 FF FF 33 D3 ");
        // The lone "-" on the way to "-1" is momentarily not an integer.
        QTest::newRow("count -1 with 03 sends FF FF")
            << 0 << QString() << QStringList{"Edit2=-1"}
            << QStringList{"'-' is not a valid integer value."} << none << QStringList{"Edit2=-1"}
            << QStringLiteral("01 03 00 01 FF FF 15 BA ");
        QTest::newRow("06 ignores count and values after the first")
            << 1 << QString() << QStringList{"Edit2=5", "Edit4=7", "Edit6=9"} << none << none
            << none << QStringLiteral("01 06 00 01 00 07 99 C8 ");
        // Function 03 sends no values, yet the bad text in the last field still stops the build,
        // and Edit1 keeps the frame of the first click.
        QTest::newRow("letter in value 32 stops a 03 build")
            << 0 << QString() << QStringList{"Edit2=3", "Edit36=x"} << none
            << QStringList{"'x' is not a valid integer value."} << QStringList{"Edit36=x"}
            << kFirstFrame;
        // Edit36 is typed first, but Edit4 is converted first, so only '1.5' is reported.
        QTest::newRow("first failing field in conversion order is the one reported")
            << 0 << QString() << QStringList{"Edit36=z", "Edit4=1.5"} << none
            << QStringList{"'1.5' is not a valid integer value."} << none << kFirstFrame;
        // The same message is expected twice: once while typing and once more when the button is
        // pressed.
        QTest::newRow("emptying the count reports at once and the text stays empty")
            << 0 << QString() << QStringList{"Edit2="}
            << QStringList{"'' is not a valid integer value."}
            << QStringList{"'' is not a valid integer value."} << QStringList{"Edit2="}
            << kFirstFrame;
        // -1 is a valid integer, so the conversion accepts it and the range check for 16 refuses
        // it.
        QTest::newRow("count -1 with 16 is refused")
            << 2 << QString() << QStringList{"Edit2=-1"}
            << QStringList{"'-' is not a valid integer value."}
            << QStringList{"'-1' is not a valid register count (0..32)."} << none << kFirstFrame;
        // The text 5 matches no item, so although 16 was chosen before, the click gives neither a
        // report nor a new frame.
        QTest::newRow("typed function text is no selection")
            << 2 << QStringLiteral("5") << QStringList{"Edit2=2"} << none << none
            << QStringList{"ComboBox1=5"} << kFirstFrame;
        // No Down key is pressed here; typing 16 alone must give the same frame as choosing the
        // item.
        QTest::newRow("typed text that is exactly an item chooses it")
            << 0 << QStringLiteral("16") << none << none << none << QStringList{"ComboBox1=16"}
            << QStringLiteral("01 10 00 01 00 01 02 00 00 A7 81 ");
    }

    void build() {
        QFETCH(int, downPresses);
        QFETCH(QString, comboText);
        QFETCH(QStringList, typing);
        QFETCH(QStringList, typingReports);
        QFETCH(QStringList, buildReports);
        QFETCH(QStringList, fieldsAfter);
        QFETCH(QString, frame);

        auto* button = control<QPushButton>(QStringLiteral("Button1"));
        auto* combo = control<QComboBox>(QStringLiteral("ComboBox1"));
        QLineEdit* result = edit(QStringLiteral("Edit1"));

        // This first build fills Edit1, so a row whose second build stops can prove that the old
        // frame was left alone.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(result->text(), kFirstFrame);

        for (int i = 0; i < downPresses; ++i)
            QTest::keyClick(combo, Qt::Key_Down);
        // Checked before any typing, because typed text may change the selection.
        QCOMPARE(combo->currentIndex(), downPresses);
        if (!comboText.isEmpty())
            retype(combo->lineEdit(), comboText);
        for (const QString& entry : typing) {
            // Splits at the first equals sign; "Edit2=" yields an empty text, which retype turns
            // into Backspace.
            const qsizetype eq = entry.indexOf(u'=');
            retype(edit(entry.left(eq)), entry.mid(eq + 1));
        }
        QCOMPARE(as_list(report_->shown()), typingReports);
        // Drops the typing reports so that the next comparison sees only what the button press
        // raised.
        report_->clear();

        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(as_list(report_->shown()), buildReports);
        QCOMPARE(result->text(), frame);
        for (const QString& entry : fieldsAfter) {
            const qsizetype eq = entry.indexOf(u'=');
            const QString name = entry.left(eq);
            // ComboBox1 is no QLineEdit, so edit() would end the run on that name.
            const QString text =
                name == QLatin1String("ComboBox1") ? combo->currentText() : edit(name)->text();
            QCOMPARE(text, entry.mid(eq + 1));
        }
    }

    // The window keeps working after a report: a corrected field builds again.
    void buildsAgainAfterAnError() {
        retype(edit(QStringLiteral("Edit7")), QStringLiteral("q"));
        QTest::mouseClick(control<QPushButton>(QStringLiteral("Button1")), Qt::LeftButton);
        QCOMPARE(as_list(report_->shown()), QStringList{"'q' is not a valid integer value."});
        // Nothing was built before in this fresh window, so a stopped build leaves Edit1 empty.
        QCOMPARE(edit(QStringLiteral("Edit1"))->text(), QString());
        retype(edit(QStringLiteral("Edit7")), QStringLiteral("3"));
        QTest::mouseClick(control<QPushButton>(QStringLiteral("Button1")), Qt::LeftButton);
        // The report list was not cleared, so a size of 1 means that the correction and the second
        // build added nothing.
        QCOMPARE(report_->shown().size(), std::size_t{1});
        QCOMPARE(edit(QStringLiteral("Edit1"))->text(), kFirstFrame);
    }

    // The real error report: a modal critical box with the program's title and a full stop.
    void errorBoxShowsTitleAndText() {
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // report() blocks while the modal box is open, so the box has to be read and closed from
        // its own event loop. The timer therefore starts before the call, and ticks that find no
        // message box do nothing.
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            // Accepting the box ends its event loop and lets report() return.
            box->accept();
        });
        poll.start();
        rtu_demo::QtErrorReport box_report(window_.get());
        rtu_demo::ErrorReport& as_report = box_report;
        as_report.report("'' is not a valid integer value");
        poll.stop();
        QCOMPARE(title, QStringLiteral("rtu_demo"));
        QCOMPARE(text, QStringLiteral("'' is not a valid integer value."));
        QCOMPARE(icon, QMessageBox::Critical);
    }
};

// QTEST_MAIN supplies main and the QApplication that widgets need. The moc file is included
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
