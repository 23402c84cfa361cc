#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "rtu_demo/error_report.h"
#include "rtu_demo/frame_request.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace rtu_demo {

// The frame builder window. Controls carry their form names as object names.
class Tmainform : public QWidget {
    Q_OBJECT

  public:
    // Without a report the window shows the error report as a message box over itself.
    explicit Tmainform(std::unique_ptr<ErrorReport> report = nullptr, QWidget* parent = nullptr);
    ~Tmainform() override;

    void Button1Click();
    void Edit2Change();
    void Edit3Change();
    void Edit5Change();

  private:
    void create_controls();
    QLineEdit* add_field(const char* name, const QString& label, const QString& text, int x, int y,
                         int label_width, int field_width);
    void enforce_upper_limit(QLineEdit* field, std::int32_t limit);
    [[nodiscard]] std::optional<FrameFunction> selected_function() const;
    [[nodiscard]] FieldTexts field_texts() const;

    std::unique_ptr<ErrorReport> report_;
    QComboBox* ComboBox1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QLineEdit* Edit5 = nullptr;
    std::array<QLineEdit*, kValueCount> values_{};  // Edit4, Edit6 .. Edit36
    QPushButton* Button1 = nullptr;
    QLabel* Label5 = nullptr;
};

}  // namespace rtu_demo
