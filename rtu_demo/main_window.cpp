/*
 * Builds the fixed-size form and links its events to the conversion functions, which know nothing
 * of widgets. A click collects the field texts and the selected function, calls build_request, and
 * either reports the error or writes the frame as hexadecimal text into Edit1. Changes to the
 * count, start and slave fields pass through check_upper_limit, which may replace the text. All
 * messages go through report_, so a different report can be supplied in place of the message box.
 */
#include "rtu_demo/main_window.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QString>

#include "modbus/hex_text.h"
#include "rtu_demo/qt_error_report.h"

namespace rtu_demo {

namespace {

// The threshold is warning, so the debug line for built frames stays silent until a logging rule
// enables it.
Q_LOGGING_CATEGORY(lcFrames, "rtu_demo.frames", QtWarningMsg)

// Form geometry: a fixed client area with the fields placed like the original form.
constexpr int kClientWidth = 702;
constexpr int kClientHeight = 431;
constexpr int kRowHeight = 24;
constexpr int kValueTop = 92;
constexpr int kValueRowStep = 30;
// With 8 rows the 32 values fill four columns. The last one starts at 12 + 3 * 170 = 522 and its
// fields end at 676, inside the client width of 702.
constexpr int kValueColumnStep = 170;
constexpr int kValueRows = 8;

// Here k counts from 0. The numbering skips Edit5, which holds the slave address: k = 0 gives
// Edit4, k = 1 gives Edit6 and k = 31 gives Edit36.
QString value_field_name(std::size_t k) {
    // Value 1 lives in Edit4; value k >= 2 in the edit numbered k + 4.
    return QStringLiteral("Edit%1").arg(k == 0 ? 4 : k + 5);
}

}  // namespace

Tmainform::Tmainform(std::unique_ptr<ErrorReport> report, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      report_(std::move(report)) {
    // Filled before any signal is connected, so the handlers use report_ without a null test.
    if (!report_) {
        report_ = std::make_unique<QtErrorReport>(this);
    }
    setObjectName(QStringLiteral("mainform"));
    setWindowTitle(QStringLiteral("MODBUST RTU DEMO"));
    setFixedSize(kClientWidth, kClientHeight);
    create_controls();

    // Connected after the initial texts are in place, so start-up reports nothing.
    connect(Button1, &QPushButton::clicked, this, &Tmainform::Button1Click);
    // textChanged fires for setText as well as for typing, so text set by code is checked too. The
    // signal's argument is dropped and the handlers read the field.
    connect(Edit2, &QLineEdit::textChanged, this, &Tmainform::Edit2Change);
    connect(Edit3, &QLineEdit::textChanged, this, &Tmainform::Edit3Change);
    connect(Edit5, &QLineEdit::textChanged, this, &Tmainform::Edit5Change);
}

// Releases report_. The controls are children of this widget and are deleted by QWidget.
Tmainform::~Tmainform() = default;

// Places a caption and its field on one row and returns the field, which the window owns as its
// parent. The field starts 4 pixels after the caption: x = 12 with a caption width of 64 puts it
// at 80.
QLineEdit* Tmainform::add_field(const char* name, const QString& label, const QString& text, int x,
                                int y, int label_width, int field_width) {
    auto* caption = new QLabel(label, this);
    caption->setGeometry(x, y, label_width, kRowHeight);
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* field = new QLineEdit(text, this);
    field->setObjectName(QString::fromLatin1(name));
    field->setGeometry(x + label_width + 4, y, field_width, kRowHeight);
    caption->setBuddy(field);
    return field;
}

// The control pointers are null until this has run, so it must precede the connections and any
// handler. Creation order is also the default tab order.
void Tmainform::create_controls() {
    Edit5 = add_field("Edit5", QStringLiteral("设备地址"), QStringLiteral("1"), 12, 20, 64, 86);

    auto* function_label = new QLabel(QStringLiteral("命令码"), this);
    function_label->setGeometry(182, 20, 64, kRowHeight);
    function_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    // Typed text must never become a new item: it means "no function chosen".
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    // The item order must match the cases of function_from_item, which receives the item's index
    // and not its text.
    ComboBox1->addItems({QStringLiteral("03"), QStringLiteral("06"), QStringLiteral("16")});
    ComboBox1->setCurrentIndex(0);
    ComboBox1->setGeometry(250, 20, 86, kRowHeight);
    function_label->setBuddy(ComboBox1);

    Edit3 = add_field("Edit3", QStringLiteral("起始地址"), QStringLiteral("1"), 352, 20, 64, 86);
    Edit2 = add_field("Edit2", QStringLiteral("数据个数"), QStringLiteral("1"), 522, 20, 64, 86);

    Label5 =
        new QLabel(QStringLiteral("06、16指令的数据内容，起始地址为第1个数据，依次排列："), this);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setGeometry(20, 60, 660, kRowHeight);

    for (std::size_t k = 0; k < kValueCount; ++k) {
        // Fills each column downwards before starting the next: k = 9 is column 1, row 1, placed
        // at x = 182, y = 122.
        const int column = static_cast<int>(k) / kValueRows;
        const int row = static_cast<int>(k) % kValueRows;
        const QByteArray name = value_field_name(k).toLatin1();
        values_[k] =
            add_field(name.constData(), QStringLiteral("%1：").arg(k + 1), QStringLiteral("0"),
                      12 + column * kValueColumnStep, kValueTop + row * kValueRowStep, 40, 110);
    }

    Button1 = new QPushButton(QStringLiteral("生产数据包"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(56, 342, 120, 30);

    Edit1 = add_field("Edit1", QStringLiteral("数据包"), QString(), 12, 388, 40, 620);
}

// Typed text selects a function only if it equals an item in full: "3" does not match "03", and
// the result is then empty.
std::optional<FrameFunction> Tmainform::selected_function() const {
    // An editable combo keeps its current index while the operator types over the text, so
    // the selection is the item whose text is exactly what the box shows, if any.
    const int item =
        ComboBox1->findText(ComboBox1->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    return function_from_item(item);
}

// Copies the texts unparsed, so an error message can quote exactly what the operator typed.
FieldTexts Tmainform::field_texts() const {
    FieldTexts texts;
    texts.start = Edit3->text().toStdString();
    texts.count = Edit2->text().toStdString();
    texts.slave = Edit5->text().toStdString();
    for (std::size_t k = 0; k < kValueCount; ++k) {
        texts.values[k] = values_[k]->text().toStdString();
    }
    return texts;
}

void Tmainform::Button1Click() {
    const BuildResult result = build_request(field_texts(), selected_function());
    // A refused build and a missing function both leave the frame empty, and only the error text
    // tells them apart. In both cases Edit1 keeps its earlier content.
    if (!result.error.empty()) {
        report_->report(result.error);
        return;
    }
    if (!result.frame) {
        return;
    }
    const QString text = QString::fromStdString(modbus::hex_text(*result.frame));
    qCDebug(lcFrames) << "built" << text;
    Edit1->setText(text);
}

// Runs on each change of the field. The result holds an error, a replacement or neither, and with
// neither the text stays as typed. A count of 40 is replaced by 32.
void Tmainform::enforce_upper_limit(QLineEdit* field, std::int32_t limit) {
    const LimitResult result = check_upper_limit(field->text().toStdString(), limit);
    if (!result.error.empty()) {
        report_->report(result.error);
        return;
    }
    if (result.replacement) {
        // Emits textChanged again; that second run finds the number within the limit.
        field->setText(QString::fromStdString(*result.replacement));
    }
}

// Only the count, start and slave fields have a change handler. The value fields are first read
// when the button is clicked.
void Tmainform::Edit2Change() {
    enforce_upper_limit(Edit2, kCountLimit);
}

void Tmainform::Edit3Change() {
    enforce_upper_limit(Edit3, kStartLimit);
}

void Tmainform::Edit5Change() {
    enforce_upper_limit(Edit5, kSlaveLimit);
}

}  // namespace rtu_demo
