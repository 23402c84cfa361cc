#pragma once

#include <QDialog>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/board_scan.h"
#include "app/tmainform.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTreeWidget;

namespace app {

// "查找设备…" ("FormFind"): the addresses to search, whether to try every line setting and
// whether to stop at the first board found, the progress, and the boards found with their
// identity, each listed as soon as it answers. Modeless: the main window keeps
// working while the core's search runs on the worker. Picking a board (double click, Enter
// or "使用所选设备") takes its settings into the main window; picked while the search runs, it
// is taken once the search has stopped. Closing the window stops the search.
class BoardFinderWindow final : public QDialog, private ScanListener {
    Q_OBJECT

  public:
    BoardFinderWindow(Tmainform& core, const std::atomic<std::uint8_t>& english, QWidget* parent);
    ~BoardFinderWindow() override;

    // Opens the window, or brings it to the front.
    void open_window();
    void apply_language();
    [[nodiscard]] bool scanning() const { return scanning_; }
    [[nodiscard]] const std::vector<FoundBoard>& boards() const { return boards_; }

  Q_SIGNALS:
    // The search started or ended (the main window's timer follows the link).
    void scanChanged(bool scanning);
    // A board's settings were taken into the main window.
    void boardPicked();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    // ScanListener: from the worker, posted to the UI thread.
    void scan_progress(std::size_t done, std::size_t total) override;
    void board_found(const FoundBoard& board) override;
    void scan_ended(ScanEnd how) override;

    void start_or_stop();
    void pick_selected();
    void take(const FoundBoard& board);
    void show_ended();
    void add_row(const FoundBoard& board);
    void refill_rows();
    void update_buttons();
    [[nodiscard]] bool english() const { return english_.load() != 0; }

    Tmainform& core_;
    const std::atomic<std::uint8_t>& english_;
    QSpinBox* from_ = nullptr;
    QSpinBox* to_ = nullptr;
    QCheckBox* every_line_ = nullptr;
    QCheckBox* stop_at_first_ = nullptr;
    QPushButton* scan_ = nullptr;
    QPushButton* pick_ = nullptr;
    QPushButton* close_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* from_label_ = nullptr;
    QLabel* to_label_ = nullptr;
    QTreeWidget* list_ = nullptr;

    bool scanning_ = false;
    std::vector<FoundBoard> boards_;
    std::size_t done_ = 0;
    std::size_t total_ = 0;
    std::optional<ScanPlan> plan_;
    std::optional<ScanEnd> ended_;
    std::optional<FoundBoard> pending_pick_;
};

}  // namespace app
