#pragma once

#include <QDialog>
#include <vector>

#include "backup/board_comparison.h"

class QCheckBox;
class QLabel;
class QTableWidget;
class Tmainform;

namespace app {

// "与设备比较": every field of the backup file as the pages hold it and as the board holds
// it, only the differing rows unless the operator asks for all. Opened by the comparison run
// once the board's blocks were read; it reads the pages each time it is shown, and follows the
// language. Modeless: the operator can go to the pages and back.
class CompareWindow final : public QDialog {
    Q_OBJECT

  public:
    CompareWindow(Tmainform& core, QWidget* owner);

    // Writes the captions in the language in force and the rows again.
    void apply_language();
    [[nodiscard]] const std::vector<backup::ComparisonRow>& rows() const { return rows_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void refresh();
    void fill_table();

    Tmainform& core_;
    QTableWidget* table_ = nullptr;
    QCheckBox* only_differing_ = nullptr;
    QLabel* summary_ = nullptr;
    std::vector<backup::ComparisonRow> rows_;
};

}  // namespace app
