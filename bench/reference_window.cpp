/*
 * Polls one slave over libmodbus and fills a column of labels with the raw registers and three
 * values derived from them. The constructor opens the port once, and a failure shows only through
 * connected(). Each timer tick then does one blocking read on the GUI thread, counted as a read or
 * a failure.
 */
#include "bench/reference_window.h"

#include <modbus.h>

#include <QFormLayout>
#include <QLabel>
#include <QTimer>
#include <cstdint>

namespace {

constexpr int kStart = 16;
// kValueLabels must stay kCount + 3, since refresh() writes three derived labels after the raw
// ones.
constexpr int kCount = 22;

}  // namespace

ReferenceWindow::ReferenceWindow(const std::string& device_path)
    : ctx_(modbus_new_rtu(device_path.c_str(), 115200, 'N', 8, 1)) {
    setWindowTitle(QStringLiteral("reference"));
    auto* layout = new QFormLayout(this);
    for (int i = 0; i < kValueLabels; ++i) {
        values_[i] = new QLabel(QStringLiteral("-"), this);
        const QString caption = i < kCount ? QStringLiteral("R%1").arg(kStart + i)
                                           : QStringLiteral("derived %1").arg(i - kCount + 1);
        layout->addRow(caption, values_[i]);
    }
    timer_ = new QTimer(this);
    // The first read comes a full second after start_refresh(), not at once.
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, [this] { refresh(); });
    connected_ = ctx_ != nullptr && modbus_set_slave(ctx_, 1) == 0 && modbus_connect(ctx_) == 0;
}

ReferenceWindow::~ReferenceWindow() {
    if (ctx_ == nullptr)
        return;
    modbus_close(ctx_);
    modbus_free(ctx_);
}

void ReferenceWindow::start_refresh() {
    timer_->start();
}

void ReferenceWindow::stop_refresh() {
    timer_->stop();
}

void ReferenceWindow::refresh() {
    std::uint16_t regs[kCount];
    // On a failed or short read the labels keep their previous values.
    if (modbus_read_registers(ctx_, kStart, kCount, regs) != kCount) {
        ++failures_;
        return;
    }
    for (int i = 0; i < kCount; ++i)
        values_[i]->setNum(regs[i]);
    // What the live status derives beyond single registers: the position pair, the supply
    // voltage in volts and the fault state as text.
    const auto position =
        static_cast<std::int32_t>(std::uint32_t{regs[19 - kStart]} << 16 | regs[20 - kStart]);
    // Register 19 is the high word: 0xFFFF and 0xFFFE give -2.
    values_[kCount]->setNum(position);
    values_[kCount + 1]->setText(QString::number(regs[36 - kStart] / 10.0, 'f', 1));
    const std::uint16_t fault = regs[30 - kStart];
    values_[kCount + 2]->setText(fault == 0 ? QStringLiteral("normal")
                                            : QStringLiteral("fault %1").arg(fault));
    ++reads_;
}
