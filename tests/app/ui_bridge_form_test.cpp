/*
 * Drives the bridge from the UI thread and checks each result straight after update(), with no
 * event loop run in between, so an update that was merely queued would fail. Results are read back
 * through the bridge or from the widget that child() finds. QtTest calls init() and cleanup()
 * around each test function, so each one starts from a new widget tree.
 */
#include <QRadioButton>

#include "tests/app/ui_bridge_rig.h"

// Finding controls by form name and applying updates made on the UI thread.
class UiBridgeFormTest : public QObject, protected UiBridgeRig {
    Q_OBJECT

  private Q_SLOTS:
    void init() { build(); }
    void cleanup() { tear_down(); }

    void updatesOnTheUiThreadApplyAtOnce() {
        bridge_->update(ControlUpdate::select("ComboBox2", 3));
        QCOMPARE(bridge_->selected_index("ComboBox2"), 3);
        // The combo box has five items, so 3 is a valid index and 7 is not; an index past the end
        // clears the selection instead of leaving 3.
        bridge_->update(ControlUpdate::select("ComboBox2", 7));
        QCOMPARE(bridge_->selected_index("ComboBox2"), -1);

        QCOMPARE(bridge_->selected_index("RadioGroup1"), -1);
        bridge_->update(ControlUpdate::select("RadioGroup1", 2));
        QCOMPARE(bridge_->selected_index("RadioGroup1"), 2);
        // Qt does not let setChecked(false) clear the checked button of an exclusive set, so going
        // back to no selection is a case of its own.
        bridge_->update(ControlUpdate::select("RadioGroup1", -1));
        QCOMPARE(bridge_->selected_index("RadioGroup1"), -1);
        bridge_->update(ControlUpdate::set_items("RadioGroup1", {"x", "y"}));
        // Old buttons that were only marked for later deletion would still be children here and
        // give 5 instead of 2.
        QCOMPARE(child<QGroupBox>("RadioGroup1")
                     ->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly)
                     .size(),
                 2);
        bridge_->update(ControlUpdate::select("RadioGroup1", 1));
        QCOMPARE(bridge_->selected_index("RadioGroup1"), 1);
        bridge_->update(ControlUpdate::set_text("RadioGroup1", "Start mode"));
        QCOMPARE(bridge_->text("RadioGroup1"), std::string("Start mode"));

        bridge_->update(ControlUpdate::set_items("ComboBox2", {"a", "b"}));
        QCOMPARE(child<QComboBox>("ComboBox2")->count(), 2);
        // A QComboBox picks index 0 by itself when it gets its first items, so -1 shows that the
        // bridge clears it again.
        QCOMPARE(bridge_->selected_index("ComboBox2"), -1);

        bridge_->update(ControlUpdate::select("PageControl1", 2));
        QCOMPARE(bridge_->selected_index("PageControl1"), 2);
        // The text of a page is the label of its tab; TabSheet2 is the second page, hence tab
        // index 1.
        bridge_->update(ControlUpdate::set_text("TabSheet2", "Motor para"));
        QCOMPARE(child<QTabWidget>("PageControl1")->tabText(1), QString("Motor para"));
        QCOMPARE(bridge_->text("TabSheet2"), std::string("Motor para"));

        bridge_->update(ControlUpdate::set_text("mainform", "Title"));
        QCOMPARE(root_->windowTitle(), QString("Title"));
        bridge_->update(ControlUpdate::set_text("English1", "E"));
        QCOMPARE(child<QAction>("English1")->text(), QString("E"));
        bridge_->update(ControlUpdate::set_text("Edit3", "-300"));
        QCOMPARE(bridge_->text("Edit3"), std::string("-300"));
        bridge_->update(ControlUpdate::enable("Edit3", false));
        QVERIFY(!child<QLineEdit>("Edit3")->isEnabled());

        // A memo takes its lines as one text; a progress bar takes its value as an index,
        // held within its range.
        bridge_->update(ControlUpdate::set_text("Memo1", "line 1\nline 2\nline 3"));
        QCOMPARE(child<QPlainTextEdit>("Memo1")->blockCount(), 3);
        QCOMPARE(bridge_->text("Memo1"), std::string("line 1\nline 2\nline 3"));
        bridge_->update(ControlUpdate::select("ProgressBar1", 38));
        QCOMPARE(child<QProgressBar>("ProgressBar1")->value(), 38);
        QCOMPARE(bridge_->selected_index("ProgressBar1"), 38);
        // QProgressBar ignores a setValue() outside its range, 0 to 100 by default, so without
        // limiting the value first 38 would stay.
        bridge_->update(ControlUpdate::select("ProgressBar1", 250));
        QCOMPARE(bridge_->selected_index("ProgressBar1"), 100);
    }

    void namesOfExtraWindowsAreQualified() {
        bridge_->update(ControlUpdate::set_text("Label1", "send"));
        // Both windows own a Label1, and the bare name means the one in the main window. Label107
        // exists only in Form2 and is found without a prefix.
        bridge_->update(ControlUpdate::set_text("Form2.Label1", "Version：V1.3"));
        QCOMPARE(bridge_->text("Label1"), std::string("send"));
        QCOMPARE(bridge_->text("Form2.Label1"), std::string("Version：V1.3"));
        QCOMPARE(bridge_->text("Label107"), std::string("only here"));
        bridge_->update(ControlUpdate::show("Form2", true));
        QVERIFY(form2_->isVisible());
        bridge_->update(ControlUpdate::show("Form2", false));
        QVERIFY(!form2_->isVisible());
        // Unknown names are skipped.
        bridge_->update(ControlUpdate::set_text("Label999", "x"));
        QCOMPARE(bridge_->text("Label999"), std::string());
    }
};

QTEST_MAIN(UiBridgeFormTest)
#include "ui_bridge_form_test.moc"
