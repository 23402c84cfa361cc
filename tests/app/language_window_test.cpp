/*
 * Runs the real main window on the test fixture and compares what its controls show with the
 * language tables and with fixed texts. A test writes paraset.ini first if it needs settings, then
 * calls open_window, fires menu actions by name through trigger, and reads the controls back
 * through the window's bridge or straight from the widgets. Links clicked in the About window end
 * up in a list held by the test object. The layout tests gather their findings in a list and fail
 * once at the end, so one run shows them together.
 */
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRawFont>
#include <QResource>
#include <QTabBar>
#include <QTest>
#include <QTextLayout>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/qt/caption_font.h"
#include "app/qt/main_window.h"
#include "app/qt/page_control.h"
#include "app/qt/tform2.h"
#include "device/status_texts.h"
#include "tests/app/window_layout_check.h"
#include "tests/support/fake_serial.h"
#include "tests/support/qt_text.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_fixture.h"
#include "ui/language_tables.h"
#include "ui/memory_form.h"

// The main window in its two languages: the caption and list tables against the real
// controls, the switches through the menu, the room every text needs, the About window.

namespace {

// Gives a table column the same type as items_of returns, so that whole lists can be compared with
// one ==.
QStringList utf8_list(std::span<const char* const> items) {
    QStringList list;
    for (const char* item : items)
        list << utf8(item);
    return list;
}

// The families that draw text in font, in the order of its runs.
QStringList families_drawing(const QString& text, const QFont& font) {
    // Glyph runs exist only after a line has been created between beginLayout and endLayout. A
    // text whose characters need more than one font gives several runs, so the result can name
    // several families, or one family more than once.
    QTextLayout layout(text, font);
    layout.beginLayout();
    (void)layout.createLine();
    layout.endLayout();
    QStringList families;
    for (const QGlyphRun& run : layout.glyphRuns())
        families << run.rawFont().familyName();
    return families;
}

// The items of a combo box or radio group, in order.
QStringList items_of(const QObject& control) {
    QStringList items;
    // A combo box keeps its items in its model and is asked for them by index; anything else is
    // taken as a group whose items are child buttons.
    if (const auto* combo = qobject_cast<const QComboBox*>(&control)) {
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        return items;
    }
    // Direct children only, so buttons nested deeper in the group would not count as its items. A
    // control with no such buttons gives an empty list.
    for (const auto* button : control.findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
        items << button->text();
    return items;
}

using CaptionColumn = std::function<const char*(const ui::Caption&)>;
using ListColumn = std::function<std::span<const char* const>(const ui::ItemList&)>;

}  // namespace

// The fixture is a private base: set_up, tear_down, window_, context_ and dir_ come from it, while
// Qt Test sees only the private slots below. One object serves all the tests, so a member added
// here keeps its value from test to test unless init resets it.
class LanguageWindowTest : public QObject, WindowFixture {
    Q_OBJECT

  private:
    // The addresses of clicked links, in the order of the clicks.
    std::vector<std::string> opened_;

    // Hides the fixture's function of the same name and passes it a callback that changes the
    // window's About part. Tests in this class must come through here, or a click on a link would
    // not be recorded in opened_.
    void open_window() {
        // Links go to the test, not to a browser.
        WindowFixture::open_window([this](app::MainWindow& window) {
            window.core().about().set_open_url(
                [this](const std::string& url) { opened_.push_back(url); });
        });
    }
    // A failed QVERIFY2 returns from this helper only: the test is marked as failed, but the
    // calling slot goes on with its next line.
    void trigger(const char* action) {
        auto* found = window_->findChild<QAction*>(utf8(action));
        QVERIFY2(found != nullptr, action);
        found->trigger();
    }
    // Goes through the bridge and not findChild<QWidget*>, so it also reads names that are menu
    // actions, such as English1 and N6.
    [[nodiscard]] QString text(const char* control) const {
        return QString::fromStdString(window_->bridge().text(control));
    }
    // The search starts at the About window because names repeat: Label1 there is the version
    // line, while the main window has a Label1 of its own. The result is dereferenced at once, so
    // the name must exist.
    [[nodiscard]] QLabel& about_line(const char* label) const {
        return *window_->form2().findChild<QLabel*>(utf8(label));
    }
    // Every control of the tables shows the column given, to the character.
    void expect_columns(const char* when, const CaptionColumn& caption, const ListColumn& items) {
        // The column comes in as a callable: a lambda for the zh and en fields, a member function
        // pointer for form_text and form_items. The word in "when" only marks the failure message
        // with the step that was reached.
        for (const auto& row : ui::caption_table()) {
            QVERIFY2(text(row.control) == utf8(caption(row)),
                     qPrintable(
                         QString("%1, %2 reads \"%3\"").arg(when, row.control, text(row.control))));
        }
        // Lists are compared whole, so a missing item, an extra one or a changed order fails as
        // well as a wrong text.
        for (const auto& list : ui::list_table()) {
            const QStringList shown = items_of(*window_->bridge().find(list.control));
            QVERIFY2(
                shown == utf8_list(items(list)),
                qPrintable(QString("%1, %2 holds %3").arg(when, list.control, shown.join(" | "))));
        }
    }

  private Q_SLOTS:
    // Qt Test calls init before and cleanup after each test, and for a test with data once for
    // each row.
    void init() {
        set_up();
        opened_.clear();
    }
    void cleanup() { tear_down(); }

    void everyTableControlIsInTheWindowAndShowsItsColumn() {
        open_window();
        QWidget& client = *window_->centralWidget();
        for (const auto& row : ui::caption_table()) {
            QObject* control = window_->bridge().find(row.control);
            QVERIFY2(control != nullptr, row.control);
            // Rows without an area, or whose area is the control itself, have no container to
            // check. A control that is not a widget must leave here too, since the cast below
            // would turn it into null.
            if (row.area == nullptr || std::string_view(row.area) == row.control)
                continue;
            auto* area = client.findChild<QWidget*>(utf8(row.area));
            QVERIFY2(area != nullptr && area->isAncestorOf(qobject_cast<QWidget*>(control)),
                     row.control);
        }
        for (const auto& list : ui::list_table()) {
            auto* control = qobject_cast<QWidget*>(window_->bridge().find(list.control));
            QVERIFY2(control != nullptr, list.control);
            QVERIFY2(client.findChild<QWidget*>(utf8(list.area))->isAncestorOf(control),
                     list.control);
        }
        QVERIFY(window_->bridge().find(ui::kPortButton.control) != nullptr);

        expect_columns("at start", &ui::Caption::form_text, &ui::ItemList::form_items);
        // The second round starts from the Chinese set by the menu and not from the texts the form
        // was built with, so it shows that a switch also works after an earlier one.
        for (int round = 0; round < 2; ++round) {
            trigger("English1");
            expect_columns(
                "in English", [](const ui::Caption& row) { return row.en; },
                [](const ui::ItemList& list) { return list.en; });
            // The caption of this button follows the state of the port as well as the language, so
            // it is compared with the closed-port text directly.
            QCOMPARE(text("Button5"), utf8("Open serial port"));
            trigger("N6");
            expect_columns(
                "in Chinese", [](const ui::Caption& row) { return row.zh; },
                [](const ui::ItemList& list) { return list.zh; });
            QCOMPARE(text("Button5"), utf8("打开串口"));
        }
        // The menu items of the switches read the same in both languages.
        QCOMPARE(text("English1"), QString("English"));
        QCOMPARE(text("N6"), utf8("中文"));
    }

    // The caption has to be chosen from two things at once, language and port state. A switch that
    // wrote the closed-port text here would offer to open a port that is already open.
    void anOpenPortKeepsItsButtonCaption() {
        open_window();
        window_->findChild<QCheckBox*>("CheckBox4")->setChecked(false);
        // The port name is put straight into the context because nothing was chosen in the port
        // list; the click on Button5 then opens it.
        context_->usart.port = "ttyX";
        QTest::mouseClick(window_->findChild<QPushButton*>("Button5"), Qt::LeftButton);
        QCOMPARE(context_->usart.port_open, 1);
        trigger("English1");
        QCOMPARE(text("Button5"), QString("Close serial port"));
        trigger("N6");
        QCOMPARE(text("Button5"), utf8("关闭串口"));
    }

    void startsInEnglishWhenTheSettingsSaySo() {
        // The file has to be there before open_window, which is where the settings take effect.
        write_file(dir_->file("paraset.ini"), "[USART_PARA]\ncheck=2\n[SYSTERM]\nenglish=1\n");
        open_window();
        QCOMPARE(window_->windowTitle(), QString("Configuration for FOC controller of BLDCM"));
        QCOMPARE(text("TabSheet6"), QString("Custom process"));
        // check=2 counts from zero, so it selects the third entry of the list, here already with
        // its English text. The same setting gives the mode word 11 below.
        QCOMPARE(text("ComboBox5"), QString("odd+1stop"));
        QCOMPARE(context_->usart.mode_word(), 11);
    }

    // Qt Test takes the rows for the test of the same name from this slot, and the column name
    // must match the one in QFETCH.
    void everyTextHasRoomInBothLanguages_data() {
        QTest::addColumn<bool>("english");
        QTest::newRow("Chinese") << false;
        QTest::newRow("English") << true;
    }
    void everyTextHasRoomInBothLanguages() {
        QFETCH(bool, english);
        open_window();
        if (english)
            trigger("English1");
        QStringList problems = layout_problems(*window_);
        // The status values with their longest texts: the fault, the states.
        std::vector<std::pair<const char*, const ui::Text*>> values = {
            {"Label47", &kCommInterrupted}, {"Label37", &kComplete}, {"Label37", &kIncomplete},
            {"Label42", &kLevelHigh},       {"Label43", &kLevelLow}, {"Label12", &kTorqueReached},
            {"Label12", &kTorqueNotReached}};
        // Label47 shows the fault, so the text of each code from 0 to 14 is tried in it. The
        // address of the result is stored, which needs fault_text to return a reference that
        // outlives the loop.
        for (std::uint16_t code = 0; code <= 14; ++code)
            values.emplace_back("Label47", &fault_text(code));
        for (const auto& [label, value] : values) {
            auto* shown = window_->findChild<QLabel*>(label);
            // Several values share one label, so each is written and measured before the next
            // replaces it. sizeHint follows the new text, while width is the room the label has in
            // the window.
            shown->setText(utf8(value->pick(english)));
            if (shown->width() < shown->sizeHint().width())
                problems << QString("%1 has no room for \"%2\"").arg(label, shown->text());
        }
        // Printed before the check, because a failing QVERIFY shows only its expression and ends
        // the test.
        for (const QString& problem : problems)
            qWarning().noquote() << problem;
        QVERIFY(problems.isEmpty());
    }

    // The English page captions do not fit the bar on one line each, the Chinese ones do: the
    // tabs go on two lines in English only, and back to one when the language goes back.
    void theTabsGoOnTwoLinesOnlyWhileTheyDoNotFit() {
        open_window();
        auto& bar = window_->findChild<app::PageControl*>("PageControl1")->page_tab_bar();
        // Looks at the texts as the bar draws them, where a line break marks a tab that was split.
        const auto broken_tabs = [&bar] {
            QStringList broken;
            for (const QString& text : bar.shown_texts()) {
                if (text.contains('\n'))
                    broken << text;
            }
            return broken;
        };
        // The width the bar asks for against the width of its parent. It is checked in each of the
        // three states, since broken tabs alone would not prove that the bar now fits.
        const auto fits = [&bar] { return bar.sizeHint().width() <= bar.parentWidget()->width(); };
        QCOMPARE(broken_tabs(), QStringList());
        QVERIFY(fits());
        trigger("English1");
        QVERIFY(!broken_tabs().isEmpty());
        QVERIFY(fits());
        trigger("N6");
        QCOMPARE(broken_tabs(), QStringList());
        QVERIFY(fits());
    }

    // The Chinese captions come from the font built into the program: it holds every
    // character of the tables, and the controls draw from it, those with a style sheet or a
    // font of their own too.
    void captionsAreDrawnFromTheBuiltInCaptionFont() {
#ifndef SERVOCFG_HAS_CAPTION_FONT
        // Without the font the body below is not compiled at all, and the test is reported as
        // skipped instead of passed.
        QSKIP("this build has no caption font (no fonts-noto-cjk or fonttools when built)");
#else
        open_window();
        const QString family = app::caption_font_family();
        QVERIFY2(!family.isEmpty(), "the caption font was not added");
        const QResource resource(QStringLiteral(":/fonts/servocfg-captions.otf"));
        const QRawFont font(QByteArray(reinterpret_cast<const char*>(resource.data()),
                                       static_cast<qsizetype>(resource.size())),
                            12);
        // Checked before the tables are read: a font that failed to load supports no character and
        // would put nearly every Chinese text on the list.
        QVERIFY(font.isValid());
        QStringList missing;
        const auto check = [&](const char* text) {
            for (const QChar c : utf8(text)) {
                // ASCII and spaces are passed over. In "偶+1停止位" the characters 偶, 停, 止 and 位 are
                // looked up, but not + and 1. A missing 中 would be listed as U+4e2d, with its
                // text.
                if (c.unicode() > 0x7F && !c.isSpace() && !font.supportsCharacter(c))
                    missing << QString("%1 (U+%2) in \"%3\"")
                                   .arg(c)
                                   .arg(c.unicode(), 4, 16, QChar('0'))
                                   .arg(utf8(text));
            }
        };
        for (const auto& row : ui::caption_table()) {
            // The form's own text is checked beside the two languages, since it is what the window
            // shows at the start.
            for (const char* text : {row.zh, row.en, row.form_text()})
                check(text);
        }
        for (const auto& list : ui::list_table()) {
            for (const auto items : {list.zh, list.en, list.form_items()}) {
                for (const char* item : items)
                    check(item);
            }
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(", ")));

        // Opening the About window writes its lines, so the version label has its text before it
        // is sampled below.
        trigger("N3");
        const auto* button = window_->findChild<QPushButton*>("Button5");
        const QTabBar* tabs = window_->findChild<QTabBar*>();
        const QLabel& version = about_line("Label1");
        const std::pair<QString, QFont> shown[] = {{button->text(), button->font()},
                                                   {tabs->tabText(0), tabs->font()},
                                                   {version.text(), version.font()}};
        for (const auto& [text, used] : shown) {
            const QStringList drawing = families_drawing(text, used);
            // The family has to be among those used, not the only one, because the Latin letters
            // and digits of a text may be drawn from another font.
            QVERIFY2(drawing.contains(family),
                     qPrintable(QString("\"%1\" is drawn from %2").arg(text, drawing.join(", "))));
        }
#endif
    }

    void aboutOpensOneWindowInTheLanguageInForce() {
        open_window();
        TForm2& about = window_->form2();
        QCOMPARE(about.windowTitle(), utf8("软件信息"));
        QCOMPARE(about.size(), QSize(317, 224));
        // Equal limits mean the operator cannot resize the window.
        QCOMPARE(about.minimumSize(), about.maximumSize());
        QVERIFY(!(about.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(about.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(about.windowFlags() & Qt::WindowCloseButtonHint);
        // The About window exists from the start and is only shown by the menu, which is why it
        // can be examined before N3.
        QVERIFY(!about.isVisible());

        trigger("N3");
        QVERIFY(about.isVisible());
        QVERIFY(!about.isModal());
        QCOMPARE(about_line("Label1").text(), utf8("版本：V1.3"));
        // Kept to compare with the English line later, so the test does not depend on the wording
        // of the support line.
        const QString chinese_support = about_line("Label2").text();
        QVERIFY(!chinese_support.isEmpty());

        // A switch while it is open leaves its lines; the next opening is in English.
        trigger("English1");
        QCOMPARE(about_line("Label1").text(), utf8("版本：V1.3"));
        QCOMPARE(about.windowTitle(), utf8("软件信息"));
        // The window must be closed before N3 can bring the other language: the lines are written
        // when it opens, not while it is on screen.
        about.close();
        trigger("N3");
        QCOMPARE(about_line("Label1").text(), utf8("Version：V1.3"));
        QVERIFY(about_line("Label2").text() != chinese_support);

        // "About" again: the same window, still open, nothing written anew.
        about_line("Label1").setText("marker");
        trigger("N3");
        QVERIFY(about.isVisible());
        QCOMPARE(window_->findChildren<TForm2*>().size(), 1);
        // The marker would be gone if the second N3 had written the lines again.
        QCOMPARE(about_line("Label1").text(), QString("marker"));

        // Every line has its room, the rights notice on two lines.
        QStringList problems = layout_problems(about);
        // These lines are measured one by one in addition to the general layout check, with the
        // English texts in place.
        for (const char* line : {"Label1", "Label2", "Label3", "Label5", "Label6"}) {
            if (about_line(line).width() < about_line(line).sizeHint().width())
                problems << QString("%1 has no room for \"%2\"").arg(line, about_line(line).text());
        }
        for (const QString& problem : problems)
            qWarning().noquote() << problem;
        QVERIFY(problems.isEmpty());
    }

    // The file gives some of the keys only. The website address is not among them, so the expected
    // value is read from the texts in force instead of being written out here.
    void aboutLinesAndLinksComeFromTheSettingsFile() {
        write_file(dir_->file("paraset.ini"),
                   "[ABOUT]\n"
                   "support_phone_text_en=Support: the site's workshop\n"
                   "shop_url=https://example.org/parts\n"
                   "website_link_text_zh=本厂网站\n");
        open_window();
        trigger("N3");
        TForm2& about = window_->form2();
        QCOMPARE(about_line("Label6").text(), utf8("本厂网站"));
        QTest::mouseClick(&about_line("Label5"), Qt::LeftButton);
        QTest::mouseClick(&about_line("Label6"), Qt::LeftButton);
        // Both the addresses and their order count: Label5 opens the shop, Label6 the website, one
        // entry for each click.
        QCOMPARE(opened_, (std::vector<std::string>{"https://example.org/parts",
                                                    window_->core().about().texts().website_url}));
        QCOMPARE(about_line("Label5").palette().color(QPalette::WindowText), QColor(Qt::blue));
        QCOMPARE(about_line("Label5").cursor().shape(), Qt::PointingHandCursor);
        about.close();
        trigger("English1");
        trigger("N3");
        QCOMPARE(about_line("Label2").text(), QString("Support: the site's workshop"));
        // Only the Chinese link text was set in the file, so the English one must not have taken
        // it over.
        QVERIFY(about_line("Label6").text() != utf8("本厂网站"));
    }
};

// Supplies main with a QApplication and runs the slots. The moc output is included after the class
// because a Q_OBJECT class defined in a .cpp file needs its definition in sight.
QTEST_MAIN(LanguageWindowTest)
#include "language_window_test.moc"
