// The Qt side of the dialog seam: the form's filter texts as Qt name filters and default
// suffixes, and the icons of the boxes.

#include <QTest>

#include "app/qt/qt_dialogs.h"

class QtDialogsTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // Qt Test runs the function of the same name without _data once for each row added here.
    void formFiltersBecomeQtNameFilters_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("name_filters");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("backup") << "ini files (*.ini)|*.ini"
                                << "ini files (*.ini)"
                                << "ini";
        // The description lacks its patterns, so they are added in brackets; the backup row
        // already has them and must not get them twice.
        QTest::newRow("description without patterns") << "Program|*.uprg"
                                                      << "Program (*.uprg)"
                                                      << "uprg";
        // Semicolons between patterns become blanks, and pairs are joined by two semicolons. The
        // suffix comes from the first pattern of the first pair: ini, not bak.
        QTest::newRow("several pairs and patterns") << "Backups|*.ini;*.bak|All files (*.*)|*.*"
                                                    << "Backups (*.ini *.bak);;All files (*.*)"
                                                    << "ini";
        // A wildcard extension gives no suffix to append.
        QTest::newRow("wildcard first") << "All|*.*"
                                        << "All (*.*)"
                                        << "";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    void formFiltersBecomeQtNameFilters() {
        QFETCH(QString, filter);
        QFETCH(QString, name_filters);
        QFETCH(QString, suffix);
        QCOMPARE(app::qt_name_filters(filter.toStdString()), name_filters);
        QCOMPARE(app::default_suffix(filter.toStdString()), suffix);
    }

    void boxWithoutIconShowsNone() {
        ui::MessageBox box{ui::BoxKind::Warning, "警告：", "参数备份失败！"};
        // The box was built without naming icon, so this shows that the kind decides by default;
        // clearing the flag then removes the icon while title and text stay.
        QCOMPARE(app::make_message_box(box)->icon(), QMessageBox::Warning);
        box.icon = false;
        const auto dialog = app::make_message_box(box);
        QCOMPARE(dialog->icon(), QMessageBox::NoIcon);
        QCOMPARE(dialog->windowTitle(), QString::fromUtf8("警告："));
        QCOMPARE(dialog->text(), QString::fromUtf8("参数备份失败！"));
    }
};

QTEST_MAIN(QtDialogsTest)
#include "qt_dialogs_test.moc"
