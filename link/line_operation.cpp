/*
 * Keeps track of which operation holds the line and sets the form's line fields to match. begin
 * claims the line and end releases it; both change the state under mutex_ and then call
 * update_line_fields, as set_line_settings_apply does. That method reads the whole state afresh
 * and sends an update for every field, so it does not matter which change led to it. The static
 * methods at the end supply the names, warnings and refusals in the chosen language.
 */
#include "link/line_operation.h"

#include <string_view>

namespace {

constexpr ui::Text kDownload{"程序下载", "Program download"};
constexpr ui::Text kWriteAll{"写入全部参数", "Write all parameters"};
constexpr ui::Text kCompare{"与设备比较", "Compare with board"};
constexpr ui::Text kFindBoards{"查找设备", "Find boards"};

// busy_warning puts the name of the running operation in place of %s.
constexpr ui::Text kBusy{"“%s”正在进行：请等它结束或停止它，再开始其他操作或更改通讯设置。",
                         "\"%s\" is running: wait until it ends or stop it before starting "
                         "another operation or changing the communication settings."};
// The same words for every operation that needs the board's replies, as the download always
// refused the address where no board answers.
constexpr ui::Text kBroadcastDownload{"广播地址不能下载程序！",
                                      "Cannot download to the broadcast address!"};
constexpr ui::Text kBroadcastWriteAll{"广播地址不能写入全部参数！",
                                      "Cannot write all parameters to the broadcast address!"};
constexpr ui::Text kBroadcastCompare{"广播地址不能与设备比较！",
                                     "Cannot compare with the broadcast address!"};
constexpr ui::Text kBroadcastFind{"广播地址不能查找设备！",
                                  "Cannot find boards at the broadcast address!"};

}  // namespace

// Attaching makes no field updates: the fields are first set by the next begin, end or
// set_line_settings_apply.
void LineOperation::attach(ui::UiSink* ui, std::function<void()> ended) {
    std::lock_guard lock(mutex_);
    ui_ = ui;
    ended_ = std::move(ended);
}

std::optional<LineOperation::Kind> LineOperation::begin(Kind kind) {
    {
        std::lock_guard lock(mutex_);
        if (running_)
            return running_;
        running_ = kind;
    }
    // Called after the block has released mutex_, because update_line_fields locks it again and a
    // std::mutex cannot be locked twice by one thread.
    update_line_fields();
    return std::nullopt;
}

void LineOperation::end(Kind kind) {
    std::function<void()> ended;
    {
        std::lock_guard lock(mutex_);
        // A late end from a run that is already over must not release the line while a run of
        // another kind holds it.
        if (running_ != kind)
            return;
        running_.reset();
        // The hook is copied under the lock and called without it, so it may itself call running
        // or begin. By then the line is free and the field updates have been made.
        ended = ended_;
    }
    update_line_fields();
    if (ended)
        ended();
}

std::optional<LineOperation::Kind> LineOperation::running() const {
    std::lock_guard lock(mutex_);
    return running_;
}

void LineOperation::set_line_settings_apply(bool apply) {
    {
        std::lock_guard lock(mutex_);
        line_settings_apply_ = apply;
    }
    update_line_fields();
}

bool LineOperation::line_settings_apply() const {
    std::lock_guard lock(mutex_);
    return line_settings_apply_;
}

void LineOperation::update_line_fields() {
    // Held until the last update is out: otherwise a thread that read an older state could send
    // its updates after those of a newer one.
    std::lock_guard fields(fields_mutex_);
    ui::UiSink* ui = nullptr;
    bool free = true;
    bool apply = true;
    {
        std::lock_guard lock(mutex_);
        ui = ui_;
        free = !running_.has_value();
        apply = line_settings_apply_;
    }
    if (ui == nullptr)
        return;
    for (const char* field : kLineFields) {
        // Compared as text, since equal string literals need not share one address.
        const bool setting = std::string_view(field) == kLineSettingFields[0] ||
                             std::string_view(field) == kLineSettingFields[1];
        // With no run and apply false, ComboBox1 and Edit52 are enabled while ComboBox2 and
        // ComboBox5 stay disabled; during a run all four are disabled.
        ui->update(ui::ControlUpdate::enable(field, free && (apply || !setting)));
    }
    ui->update(ui::ControlUpdate::show(kGatewayNote, !apply));
}

const ui::Text& LineOperation::name(Kind kind) {
    switch (kind) {
        case Kind::Download:
            return kDownload;
        case Kind::WriteAll:
            return kWriteAll;
        case Kind::Compare:
            return kCompare;
        // Leaves the switch for the return below it, so that every path returns a text.
        case Kind::FindBoards:
            break;
    }
    return kFindBoards;
}

ui::MessageBox LineOperation::busy_warning(Kind running, bool english) {
    const std::string text = ui::fill(kBusy.pick(english), {name(running).pick(english)});
    // The text is already in the chosen language, so it fills both halves and english picks the
    // same words either way.
    return ui::warning({text.c_str(), text.c_str()}, english);
}

ui::MessageBox LineOperation::broadcast_refusal(Kind kind, bool english) {
    switch (kind) {
        case Kind::Download:
            return ui::warning(kBroadcastDownload, english);
        case Kind::WriteAll:
            return ui::warning(kBroadcastWriteAll, english);
        case Kind::Compare:
            return ui::warning(kBroadcastCompare, english);
        case Kind::FindBoards:
            break;
    }
    return ui::warning(kBroadcastFind, english);
}
