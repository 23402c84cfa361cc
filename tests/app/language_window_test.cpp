#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/qt/main_window.h"
#include "device/status_texts.h"
#include "tests/app/window_layout_check.h"
#include "tests/support/fake_serial.h"
#include "tests/support/temp_dir.h"
#include "ui/language_tables.h"
#include "ui/memory_form.h"

// The main window in its two languages: the caption and list tables against the real
// controls, the switches through the menu, the room every text needs.

namespace {

QString utf8(const char* text) {
    return QString::fromUtf8(text);
}

QStringList utf8_list(std::span<const char* const> items) {
    QStringList list;
    for (const char* item : items)
        list << utf8(item);
    return list;
}

// The items of a combo box or radio group, in order.
QStringList items_of(const QObject& control) {
    QStringList items;
    if (const auto* combo = qobject_cast<const QComboBox*>(&control)) {
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        return items;
    }
    for (const auto* button : control.findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
        items << button->text();
    return items;
}

using CaptionColumn = std::function<const char*(const ui::Caption&)>;
using ListColumn = std::function<std::span<const char* const>(const ui::ItemList&)>;

}  // namespace

class LanguageWindowTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<FakeSerial> serial_;
    std::unique_ptr<AppContext> context_;
    std::unique_ptr<ui::MemoryForm> dialogs_;
    std::unique_ptr<app::MainWindow> window_;

    void open_window() {
        window_ = std::make_unique<app::MainWindow>(*context_, *dialogs_, dir_->path());
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }
    void trigger(const char* action) {
        auto* found = window_->findChild<QAction*>(utf8(action));
        QVERIFY2(found != nullptr, action);
        found->trigger();
    }
    [[nodiscard]] QString text(const char* control) const {
        return QString::fromStdString(window_->bridge().text(control));
    }
    // Every control of the tables shows the column given, to the character.
    void expect_columns(const char* when, const CaptionColumn& caption, const ListColumn& items) {
        for (const auto& row : ui::caption_table()) {
            QVERIFY2(text(row.control) == utf8(caption(row)),
                     qPrintable(
                         QString("%1, %2 reads \"%3\"").arg(when, row.control, text(row.control))));
        }
        for (const auto& list : ui::list_table()) {
            const QStringList shown = items_of(*window_->bridge().find(list.control));
            QVERIFY2(
                shown == utf8_list(items(list)),
                qPrintable(QString("%1, %2 holds %3").arg(when, list.control, shown.join(" | "))));
        }
    }

  private Q_SLOTS:
    void init() {
        dir_ = std::make_unique<TempDir>();
        serial_ = std::make_unique<FakeSerial>();
        context_ = std::make_unique<AppContext>(*serial_);
        dialogs_ = std::make_unique<ui::MemoryForm>();
    }
    void cleanup() {
        window_.reset();
        context_.reset();
        serial_.reset();
        dialogs_.reset();
        dir_.reset();
    }

    void everyTableControlIsInTheWindowAndShowsItsColumn() {
        open_window();
        QWidget& client = *window_->centralWidget();
        for (const auto& row : ui::caption_table()) {
            QObject* control = window_->bridge().find(row.control);
            QVERIFY2(control != nullptr, row.control);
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
        for (int round = 0; round < 2; ++round) {
            trigger("English1");
            expect_columns(
                "in English", [](const ui::Caption& row) { return row.en; },
                [](const ui::ItemList& list) { return list.en; });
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

    void anOpenPortKeepsItsButtonCaption() {
        open_window();
        window_->findChild<QCheckBox*>("CheckBox4")->setChecked(false);
        context_->usart.port = "ttyX";
        QTest::mouseClick(window_->findChild<QPushButton*>("Button5"), Qt::LeftButton);
        QCOMPARE(context_->usart.port_open, 1);
        trigger("English1");
        QCOMPARE(text("Button5"), QString("Close serial port"));
        trigger("N6");
        QCOMPARE(text("Button5"), utf8("关闭串口"));
    }

    void startsInEnglishWhenTheSettingsSaySo() {
        write_file(dir_->file("paraset.ini"), "[USART_PARA]\ncheck=2\n[SYSTERM]\nenglish=1\n");
        open_window();
        QCOMPARE(window_->windowTitle(), QString("Configuration for FOC controller of BLDCM"));
        QCOMPARE(text("TabSheet6"), QString("Custom process"));
        QCOMPARE(text("ComboBox5"), QString("odd+1stop"));
        QCOMPARE(context_->usart.mode_word(), 11);
    }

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
        for (std::uint16_t code = 0; code <= 14; ++code)
            values.emplace_back("Label47", &fault_text(code));
        for (const auto& [label, value] : values) {
            auto* shown = window_->findChild<QLabel*>(label);
            shown->setText(utf8(value->pick(english)));
            if (shown->width() < shown->sizeHint().width())
                problems << QString("%1 has no room for \"%2\"").arg(label, shown->text());
        }
        for (const QString& problem : problems)
            qWarning().noquote() << problem;
        QVERIFY(problems.isEmpty());
    }
};

QTEST_MAIN(LanguageWindowTest)
#include "language_window_test.moc"
