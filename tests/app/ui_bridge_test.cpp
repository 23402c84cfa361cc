/*
 * Sends updates and boxes to the bridge from several threads while the UI thread spins its event
 * loop, sits in a box or runs no loop at all, and checks what reaches the widgets and when. Calls
 * from other threads are queued until the UI thread gets to them. The on_box callback plays the
 * operator inside an open box, while changes_, events and worker_returns_ record the outcome.
 * Tests that join their sender before running the event loop know exactly what is pending, which
 * makes their backlog counts and final order predictable.
 */
#include <QRegularExpression>

#include "tests/app/ui_bridge_rig.h"

// Updates and boxes from several threads: updates flow around open boxes, boxes come one at
// a time, the queue stays bounded, and release() lets every waiting thread go.
class UiBridgeTest : public QObject, protected UiBridgeRig {
    Q_OBJECT

  private Q_SLOTS:
    void init() { build(); }
    void cleanup() { tear_down(); }

    void updatesFlowInOrderWhileABoxIsOpen_data() {
        QTest::addColumn<Source>("source");
        QTest::newRow("error report of the UI thread") << Source::UiThread;
        QTest::newRow("posted confirmation") << Source::Posted;
    }
    void updatesFlowInOrderWhileABoxIsOpen() {
        QFETCH(Source, source);
        constexpr int kRounds = 300;
        QStringList made;
        // The updates alternate between the two fields, so the order between different controls is
        // checked too; the last entry is "Edit2=299".
        for (int i = 0; i < kRounds; ++i)
            made << QString("Edit1=%1").arg(i) << QString("Edit2=%1").arg(i);
        const QString last = made.back();

        Threads threads;
        QStringList at_box;
        bool all_applied_while_open = false;
        // Runs on the UI thread inside message(). The snapshot comes first, before the wait below
        // spins the event loop and lets more updates in.
        dialogs_->on_box = [&](const QString&) {
            at_box = changes_;
            threads.start([&] {
                for (int i = 0; i < kRounds; ++i) {
                    bridge_->update(ControlUpdate::set_text("Edit1", std::to_string(i)));
                    bridge_->update(ControlUpdate::set_text("Edit2", std::to_string(i)));
                }
            });
            all_applied_while_open = QTest::qWaitFor(
                [&] { return !changes_.isEmpty() && changes_.back() == last; }, kDeadlineMs);
        };
        // Joined before the box is raised, so this update is surely ahead of it in the queue.
        std::thread([&] { bridge_->update(ControlUpdate::set_text("Edit1", "before")); }).join();
        raise(source, "x", threads);
        // For the UI thread source the box is already over here; for the posted one this wait runs
        // the event loop that opens it.
        QTRY_COMPARE_WITH_TIMEOUT(dialogs_->events, QStringList({"open x", "close x"}),
                                  kDeadlineMs);
        threads.join();

        // What was made before the box was on screen when it appeared.
        QCOMPARE(at_box, QStringList({"Edit1=before"}));
        QVERIFY(all_applied_while_open);
        const QStringList during = changes_.mid(1);
        // Pending updates may be merged, so some values can be missing, but the rest must keep
        // their order. A merge that put the newer value in the older one's place would give
        // "Edit1=1, Edit2=0", which fails because Edit2=0 was made before Edit1=1.
        QVERIFY2(in_order(during, made), qPrintable(during.join(' ')));
        QCOMPARE(text_of("Edit1"), QString::number(kRounds - 1));
    }

    void theWorkersBoxHoldsOnlyTheWorker() {
        Threads threads;
        bool others_flowed = false;
        bool worker_held = false;
        QString edit1_while_open;
        dialogs_->on_box = [&](const QString&) {
            threads.start([&] {
                for (int i = 0; i < 50; ++i)
                    bridge_->update(ControlUpdate::set_text("Edit2", std::to_string(i)));
            });
            // The second thread's updates must arrive while the box is still open, since returning
            // from this callback is what dismisses it.
            others_flowed = QTest::qWaitFor([&] { return text_of("Edit2") == "49"; }, kDeadlineMs);
            edit1_while_open = text_of("Edit1");
            // The worker counts only after its show() and the update behind it, so 0 means that it
            // is still held.
            worker_held = worker_returns_ == 0;
        };
        // Written out instead of using raise(), because the worker needs an update on either side
        // of its box.
        threads.start([&] {
            bridge_->update(ControlUpdate::set_text("Edit1", "before"));
            bridge_->show({ui::BoxKind::Warning, "警告：", "通信超时！"}, true);
            bridge_->update(ControlUpdate::set_text("Edit1", "after"));
            ++worker_returns_;
        });
        QTRY_COMPARE_WITH_TIMEOUT(worker_returns_.load(), 1, kDeadlineMs);
        threads.join();
        QVERIFY(others_flowed);
        QVERIFY(worker_held);
        QCOMPARE(edit1_while_open, QString("before"));
        // The count goes up once "after" has been handed over, which may be before the UI thread
        // has applied it, so this check has to wait as well.
        QTRY_COMPARE(text_of("Edit1"), QString("after"));
    }

    void aSecondBoxWaitsForTheFirst_data() {
        QTest::addColumn<Source>("first");
        QTest::addColumn<Source>("second");
        // The UI thread is never the second source: its box opens on top of an open one, as
        // aUiThreadBoxOpensOverTheWorkersBox() checks.
        QTest::newRow("confirmation behind an error report") << Source::UiThread << Source::Posted;
        QTest::newRow("time-out behind an error report") << Source::UiThread << Source::Worker;
        QTest::newRow("time-out behind a confirmation") << Source::Posted << Source::Worker;
        QTest::newRow("confirmation behind a time-out") << Source::Worker << Source::Posted;
    }
    void aSecondBoxWaitsForTheFirst() {
        QFETCH(Source, first);
        QFETCH(Source, second);
        Threads threads;
        bool reached = false;
        bool workers_held = false;
        dialogs_->on_box = [&](const QString& text) {
            if (text == "first") {
                // Returns at once, since both possible second sources call show() from a thread of
                // their own.
                raise(second, "second", threads);
                // Once the bridge has reached it, a wrongly nested box would already be up.
                reached = bridge_reached_boxes(1, "marker");
                // Holds for either role of the worker: as the first source its box is still open,
                // as the second its box is still waiting.
                workers_held = worker_returns_ == 0;
            } else if (second == Source::Worker) {
                // (The first box is never the worker's then.)
                workers_held = workers_held && worker_returns_ == 0;
            }
        };
        raise(first, "first", threads);
        QTRY_COMPARE_WITH_TIMEOUT(dialogs_->texts.size(), 2, kDeadlineMs);
        // Each comparison counts as 0 or 1. The row without a worker gives 0, so the wait below
        // passes at once.
        const int workers = (first == Source::Worker) + (second == Source::Worker);
        QTRY_COMPARE_WITH_TIMEOUT(worker_returns_.load(), workers, kDeadlineMs);
        threads.join();
        QVERIFY(reached);
        QVERIFY(workers_held);
        QCOMPARE(dialogs_->events,
                 QStringList({"open first", "close first", "open second", "close second"}));
        QCOMPARE(dialogs_->max_depth, 1);
    }

    void aUiThreadBoxOpensOverTheWorkersBox() {
        // A handler run from inside the worker's box (a field finishing its edit when the
        // box takes the focus) reports an error: its caller needs the box before going on.
        Threads threads;
        bool worker_held = false;
        bool updates_flowed = false;
        dialogs_->on_box = [&](const QString& text) {
            if (text == "通信超时！") {
                // This call must open its box right here. Queued behind the worker's box it would
                // never end, because that box closes only when this callback returns.
                bridge_->show(ui::error_report("'x' is not a valid integer value"), true);
                worker_held = worker_returns_ == 0;
                return;
            }
            // Reached only for the inner box. The join blocks the UI thread, so it relies on
            // update() from another thread returning without waiting to be applied.
            std::thread([&] { bridge_->update(ControlUpdate::set_text("Edit2", "inner")); }).join();
            updates_flowed =
                QTest::qWaitFor([&] { return text_of("Edit2") == "inner"; }, kDeadlineMs);
        };
        raise(Source::Worker, "通信超时！", threads);
        QTRY_COMPARE_WITH_TIMEOUT(worker_returns_.load(), 1, kDeadlineMs);
        threads.join();
        // The inner box opens and closes within the outer one. The full stop at the end of its
        // text comes from error_report(), as the argument has none.
        QCOMPARE(dialogs_->events,
                 QStringList({"open 通信超时！", "open 'x' is not a valid integer value.",
                              "close 'x' is not a valid integer value.", "close 通信超时！"}));
        QVERIFY(worker_held);
        QVERIFY(updates_flowed);
    }

    void aBoxRaisedWhileAnUpdateIsAppliedLetsTheRestFlow() {
        // A handler reached through a signal of an applied update reports an error.
        QObject::connect(child<QLineEdit>("Edit3"), &QLineEdit::textChanged, root_,
                         [this](const QString& text) {
                             // textChanged is emitted from within setText(), so this box opens
                             // while the bridge is still busy applying the update to Edit3. The
                             // nested loop must still deliver "after", which is queued behind it.
                             if (text == "bad")
                                 bridge_->show(ui::error_report("'bad' is not a valid"), true);
                         });
        bool flowed = false;
        dialogs_->on_box = [&](const QString&) {
            flowed = QTest::qWaitFor([&] { return text_of("Edit2") == "after"; }, kDeadlineMs);
        };
        // Both updates are queued before the UI thread runs its event loop again, so "after" is
        // already pending when the box opens.
        std::thread([&] {
            bridge_->update(ControlUpdate::set_text("Edit3", "bad"));
            bridge_->update(ControlUpdate::set_text("Edit2", "after"));
        }).join();
        QTRY_COMPARE_WITH_TIMEOUT(dialogs_->texts.size(), 1, kDeadlineMs);
        QVERIFY(flowed);
        QCOMPARE(text_of("Edit3"), QString("bad"));
    }

    void aUiThreadBoxComesAfterTheBoxesMadeBeforeIt() {
        std::thread([&] {
            bridge_->show({ui::BoxKind::Confirmation, "提示：", "设置成功！"}, false);
            bridge_->update(ControlUpdate::set_text("Label28", "between"));
        }).join();
        // Has to work off the queue before it shows its own box: first the confirmation, with
        // Label28 still at "--", then the update to "between", then the error report. All of it is
        // done when the call returns, so the checks below need no waiting.
        bridge_->show(ui::error_report("'x' is not a valid integer value"), true);
        QCOMPARE(dialogs_->texts, QStringList({"设置成功！", "'x' is not a valid integer value."}));
        QCOMPARE(dialogs_->label_at_box, QStringList({"--", "between"}));
    }

    void aPendingUpdateIsReplacedByANewerOneOfItsKind_data() {
        QTest::addColumn<QStringList>("script");  // Items:a,b,c | Index:n | Text:t
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("index");
        QTest::newRow("select after new items")
            << QStringList{"Items:a,b,c", "Index:2", "Items:d,e", "Index:1"} << 2 << 1;
        // A newer list has to go behind the pending selection. If it took the place of the old
        // list, the order would be x,y,z and then index 2, leaving 2 selected instead of -1.
        QTest::newRow("new items drop the selection")
            << QStringList{"Items:a,b,c", "Index:2", "Items:x,y,z"} << 3 << -1;
        // Index 1 would fit the original five items, but the final list has one, so the later
        // index 3 selects nothing.
        QTest::newRow("selection beyond the newer items")
            << QStringList{"Index:1", "Items:a", "Index:3"} << 1 << -1;
    }
    void aPendingUpdateIsReplacedByANewerOneOfItsKind() {
        // The worker makes them while the UI thread is busy: the final state is the one the
        // whole sequence gives.
        QFETCH(QStringList, script);
        QFETCH(int, items);
        QFETCH(int, index);
        std::thread([&] {
            for (const QString& line : script) {
                const QString kind = line.section(':', 0, 0);
                const QString arg = line.section(':', 1);
                if (kind == "Items") {
                    std::vector<std::string> list;
                    for (const QString& item : arg.split(','))
                        list.push_back(item.toStdString());
                    bridge_->update(ControlUpdate::set_items("ComboBox2", list));
                } else {
                    bridge_->update(ControlUpdate::select("ComboBox2", arg.toInt()));
                }
            }
        }).join();
        // At most one list and one selection can be pending for the combo box, even for the script
        // with four steps.
        QVERIFY(bridge_->backlog().updates <= 2);
        QTRY_COMPARE(bridge_->backlog().updates, std::size_t{0});
        QCOMPARE(child<QComboBox>("ComboBox2")->count(), items);
        QCOMPARE(bridge_->selected_index("ComboBox2"), index);
    }

    void aFloodIsCoalescedButNotAcrossABox() {
        constexpr int kFlood = 10000;
        QStringList at_box;
        bool rest_applied_while_open = false;
        // The snapshot shows what was applied before the box; the wait then proves that the flood
        // behind it arrives while it is open.
        dialogs_->on_box = [&](const QString&) {
            at_box = changes_;
            rest_applied_while_open =
                QTest::qWaitFor([&] { return text_of("Edit1") == "b9999"; }, kDeadlineMs);
        };
        // The UI thread runs no event loop meanwhile, as when it is busy.
        std::thread([&] {
            for (int i = 0; i < kFlood; ++i) {
                bridge_->update(ControlUpdate::set_text("Edit1", std::to_string(i)));
                bridge_->update(ControlUpdate::set_text("Edit2", std::to_string(i)));
            }
            bridge_->show({ui::BoxKind::Confirmation, "提示：", "设置成功！"}, false);
            for (int i = 0; i < kFlood; ++i)
                bridge_->update(ControlUpdate::set_text("Edit1", "b" + std::to_string(i)));
        }).join();
        const auto backlog = bridge_->backlog();
        // 30000 updates shrink to three: the last Edit1 and Edit2 ahead of the box and the last
        // Edit1 behind it.
        QCOMPARE(backlog.updates, std::size_t{3});
        QCOMPARE(backlog.boxes, std::size_t{1});

        QTRY_COMPARE_WITH_TIMEOUT(dialogs_->texts.size(), 1, kDeadlineMs);
        QCOMPARE(at_box, QStringList({"Edit1=9999", "Edit2=9999"}));
        QVERIFY(rest_applied_while_open);
        // Merging across the box would lose "Edit1=9999" or show "b9999" before the box.
        QCOMPARE(changes_, QStringList({"Edit1=9999", "Edit2=9999", "Edit1=b9999"}));
    }

    void pastTheCapTheOldestUpdatesGoAndBoxesStay() {
        constexpr int kExtra = 50;
        // Each label gets a single update, so nothing can be merged and the queue has to pass its
        // cap by exactly 50.
        const int controls = static_cast<int>(app::QtUiBridge::kMaxPendingUpdates) + kExtra;
        auto* many = new QWidget(root_);
        for (int i = 0; i < controls; ++i)
            (new QLabel("old", many))->setObjectName(QString("Cap%1").arg(i));
        // Expects the warning as well as hiding it: QtTest fails the function if no such message
        // comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("pending control updates"));
        std::thread([&] {
            for (int i = 0; i < controls; ++i) {
                bridge_->update(ControlUpdate::set_text("Cap" + std::to_string(i), "new"));
                // The box is queued after Cap10, in the middle of the 50 oldest updates. Dropping
                // Cap0 to Cap49 therefore has to reach past the box without taking it along.
                if (i == 10)
                    bridge_->show({ui::BoxKind::Confirmation, "提示：", "设置成功！"}, false);
            }
        }).join();
        const auto backlog = bridge_->backlog();
        QCOMPARE(backlog.updates, app::QtUiBridge::kMaxPendingUpdates);
        QCOMPARE(backlog.boxes, std::size_t{1});

        QTRY_COMPARE_WITH_TIMEOUT(dialogs_->texts, QStringList({"设置成功！"}), kDeadlineMs);
        QTRY_COMPARE(bridge_->backlog().updates, std::size_t{0});
        for (int i = 0; i < controls; ++i) {
            const QString name = QString("Cap%1").arg(i);
            // The 50 dropped updates leave their labels at "old"; the others were all applied.
            QCOMPARE(text_of(qPrintable(name)), QString(i < kExtra ? "old" : "new"));
        }
    }

    void releaseLetsAWaitingWorkerGo_data() {
        QTest::addColumn<bool>("behind_another_box");
        QTest::newRow("its box is up") << false;
        QTest::newRow("its box waits behind an error report") << true;
    }
    void releaseLetsAWaitingWorkerGo() {
        QFETCH(bool, behind_another_box);
        Threads threads;
        bool returned_while_up = false;
        dialogs_->on_box = [&](const QString&) {
            if (behind_another_box) {
                raise(Source::Worker, "通信超时！", threads);
                // The open error report is no longer in the backlog, so 1 means that the worker's
                // box is queued. A failed QVERIFY leaves only this callback, not the test
                // function.
                QVERIFY(
                    QTest::qWaitFor([&] { return bridge_->backlog().boxes == 1; }, kDeadlineMs));
            }
            // Something else keeps sending while the window closes.
            threads.start([&] {
                for (int i = 0; i < 1000; ++i)
                    bridge_->update(ControlUpdate::set_text("Label28", "late"));
            });
            // Called while a box is open, as when the main window closes under it. The worker has
            // to return before this callback ends, whether its own box is up or still waiting.
            bridge_->release();
            returned_while_up = QTest::qWaitFor([&] { return worker_returns_ == 1; }, kDeadlineMs);
        };
        if (behind_another_box)
            raise(Source::UiThread, "'x' is not a valid integer value", threads);
        else
            raise(Source::Worker, "通信超时！", threads);
        QTRY_COMPARE_WITH_TIMEOUT(worker_returns_.load(), 1, kDeadlineMs);
        threads.join();
        QVERIFY(returned_while_up);
        // In the second row the worker's box was still queued at release() and must never appear.
        QCOMPARE(dialogs_->texts.size(), 1);

        // After release nothing is shown and nobody waits.
        raise(Source::Worker, "late", threads);
        // No event loop runs during this join, so it ends only if show() returns without help from
        // the UI thread.
        threads.join();
        QCOMPARE(worker_returns_.load(), 2);
        // Gives anything still posted to the UI thread its chance to run, so that a stray box or
        // update would be noticed below.
        QCoreApplication::processEvents();
        QCOMPARE(dialogs_->texts.size(), 1);
        QVERIFY(bridge_->text("Label28") != "late");
    }
};

QTEST_MAIN(UiBridgeTest)
#include "ui_bridge_test.moc"
