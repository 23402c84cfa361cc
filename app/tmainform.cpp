#include "app/tmainform.h"

#include <algorithm>
#include <exception>

#include "app/language_switch.h"
#include "app/scan_texts.h"
#include "app/settings.h"
#include "device/board_key.h"
#include "device/field_rule.h"
#include "device/status_texts.h"
#include "plot/line_time.h"
#include "ui/message_box.h"

namespace {
constexpr ui::Text kThreadFailed{"线程创建失败！", "Thread creation failed!"};
constexpr ui::Text kTimeout{"通信超时！", "Communication timeout！"};
constexpr ui::Text kSendFailed{"串口发送失败：", "Serial port send failed: "};
constexpr ui::Text kNothingToWrite{"没有已修改或已加载的参数需要写入。",
                                   "No edited or loaded parameters to write."};
constexpr ui::Text kLineChangeWarning{
    "系统参数将改变设备的通信设置（设备地址、波特率或校验方式）：写入后设备将按新设置应答。"
    "系统参数最后写入，不回读。是否继续？",
    "The system parameters change the board's communication settings (address, baud rate or "
    "check): after the write the board answers at the new settings. They are written last "
    "and not read back. Continue?"};
// The warning for a frame the port did not take: the cause as the link names it.
ui::MessageBox send_failed(const ui::SystemErrorText& cause, bool english) {
    const std::string text =
        kSendFailed.pick(english) + cause.pick(english) + (english ? "!" : "！");
    return ui::warning({text.c_str(), text.c_str()}, english);
}
}  // namespace

Tmainform::Tmainform(AppContext& context, ui::FormView& form, ui::UiSink& sink,
                     ui::Dialogs& dialogs, std::string settings_folder)
    : context_(context),
      form_(form),
      sink_(sink),
      dialogs_(dialogs),
      settings_file_(app::settings_path(settings_folder)),
      page_link_(context.communication, context.reg_image, page_state_),
      backup_(form, sink, dialogs, page_state_, context.english_ui),
      parameter_pages_(page_link_, form),
      general_registers_(page_link_, form, sink),
      device_info_(page_link_),
      live_status_(page_link_),
      motor_control_(page_link_, form, sink),
      dispatcher_(context.communication, context.reg_image, sink, context.english_ui, page_state_),
      block_run_(sink, context.english_ui, context.line_operation),
      user_program_(context.communication, context.program_image, context.pro_load, sink, dialogs,
                    context.english_ui, [this] { worker_.wake(); }),
      port_settings_(context.usart, context.communication, context.line_operation, context.ports,
                     context.english_ui, form, sink,
                     [this](int page) { parameter_pages_.read_page(page); }),
      about_(context.english_ui, sink),
      board_scan_(context.communication, context.usart, context.line_operation,
                  [this] { worker_.wake(); }) {
    // Whatever waited for the line (a request the run held back) goes on when a run ends.
    context.line_operation.attach(&sink, [this] { worker_.wake(); });
    dispatcher_.set_download_hooks(&user_program_);
    dispatcher_.set_block_run_hooks(&block_run_);
    page_link_.set_ask([this](const ui::MessageBox& box) { return dialogs_.ask(box); });
    // Requests go to another board from now on: the pages say whose values they show.
    port_settings_.on_changed([this] { board_changed(); });
    // The worker ends a download whose port closed under it.
    port_settings_.on_closed([this] { worker_.wake(); });
    const auto ageing = [this] {
        if (ageing_started_)
            ageing_started_();
    };
    context.communication.attach(
        &sink, [this] { worker_.wake(); }, ageing, ageing);
}

Tmainform::~Tmainform() {
    exit();
}

void Tmainform::FormShow() {
    const auto settings = app::read_tool_settings(settings_file_);
    about_.set_texts(app::read_about_texts(settings_file_));

    // A port open at the end of the last run is not reopened; the one used last is chosen
    // when it is present.
    context_.usart.port.clear();
    port_settings_.restore_baud_index(settings.baudrate);
    port_settings_.restore_framing_index(settings.check);
    (void)port_settings_.restore_port(settings.port);

    if (settings.english != 0) {
        // The switch does nothing when the flag is already 1, so it starts from 0.
        context_.english_ui = 0;
        English1Click();
    } else {
        context_.english_ui = 0;
    }

    if (!worker_.start([this] { worker_pass(); })) {
        dialogs_.message(ui::plain(kThreadFailed, context_.english()));
    }
}

void Tmainform::FormDestroy() {
    const app::ToolSettings settings{
        .baudrate = form_.selected_index("ComboBox2"),
        .check = form_.selected_index("ComboBox5"),
        .english = context_.english() ? 1 : 0,
        .port = context_.usart.port,
    };
    try {
        app::write_tool_settings(settings_file_, settings);
    } catch (const std::exception& error) {
        dialogs_.message(ui::error_report(error.what()));
    }
}

void Tmainform::exit() {
    worker_.stop();
    // The port's reader is the last thread that could reach the form: end it before the
    // form goes. Closing is idempotent, so USART's close at the very end is harmless.
    (void)context_.usart.api().serial_close(context_.usart.port);
    context_.communication.detach();
    context_.line_operation.attach(nullptr);
}

void Tmainform::CheckBox1Click() {
    auto_update_ = form_.checked("CheckBox1");
}

void Tmainform::English1Click() {
    if (context_.english_ui != 0)
        return;
    switch_language(true);
}

void Tmainform::N6Click() {
    if (context_.english_ui != 1)
        return;
    switch_language(false);
}

void Tmainform::field_edited(std::string_view field) {
    page_state_.edited(field, form_);
    sink_.update_all(page_state_.tab_marks(context_.english()));
}

void Tmainform::field_left(std::string_view field) {
    const auto rule = FieldRule::of(field);
    if (!rule || page_state_.origin(field) != FieldOrigin::Edited)
        return;
    const std::string text = form_.text(field);
    if (text.empty())
        return;  // being filled in: the write says what is missing
    const auto result = rule->from_text(text);
    if (const auto* refusal = std::get_if<FieldRefusal>(&result))
        sink_.show(refusal->box(context_.english()), true);
}

void Tmainform::switch_language(bool english) {
    app::write_language(english, context_.usart.port_open == 1, form_, page_state_, sink_);
    sink_.update_all(page_state_.tab_marks(english, true));
    sink_.update_all(page_state_.source_marks(english, true));
    // The start modes were refilled with the first selected: the page follows that mode as
    // it does when the operator picks it.
    motor_control_.RadioGroup1Click();
    context_.english_ui = english ? 1 : 0;
    if (language_changed_)
        language_changed_();
}

std::optional<std::uint8_t> Tmainform::operation_target(LineOperation::Kind kind) {
    const bool english = context_.english();
    if (!context_.communication.port_open()) {
        dialogs_.message(ui::warning(ui::kPortNotOpen, english));
        return std::nullopt;
    }
    if (const auto running = context_.line_operation.running()) {
        dialogs_.message(LineOperation::busy_warning(*running, english));
        return std::nullopt;
    }
    std::uint8_t slave = 0;
    {
        auto lock = context_.communication.lock();
        slave = context_.communication.address;
    }
    if (slave == 0) {
        dialogs_.message(LineOperation::broadcast_refusal(kind, english));
        return std::nullopt;
    }
    return slave;
}

void Tmainform::start_block_run(std::optional<LineOperation::Kind> refused) {
    if (refused)
        dialogs_.message(LineOperation::busy_warning(*refused, context_.english()));
    else
        worker_.wake();
}

void Tmainform::CompareWithBoard1Click() {
    const auto slave = operation_target(LineOperation::Kind::Compare);
    if (!slave)
        return;
    start_block_run(block_run_.start_compare(*slave));
}

void Tmainform::WriteAll1Click() {
    const bool english = context_.english();
    const auto slave = operation_target(LineOperation::Kind::WriteAll);
    if (!slave)
        return;
    // Each block filled as its page's write fills it, from what the image holds now.
    RegImage scratch;
    {
        auto lock = context_.reg_image.lock();
        for (std::size_t a = 0; a < RegImage::kSize; ++a) {
            const auto address = static_cast<std::uint8_t>(a);
            scratch.set_word(address, context_.reg_image.word(address));
        }
    }
    std::vector<BlockWrite> filled;
    for (const BlockDef* block : parameter_blocks()) {
        if (!page_state_.page_changed(page_of_block(*block)))
            continue;
        if (auto refusal = fill_block(*block, form_, page_state_, scratch)) {
            dialogs_.message(refusal->box(english));
            return;
        }
        BlockWrite write{block, {}};
        for (std::uint16_t i = 0; i < block->count; ++i)
            write.words.push_back(scratch.word(static_cast<std::uint8_t>(block->start + i)));
        filled.push_back(std::move(write));
    }
    if (filled.empty()) {
        dialogs_.message(ui::confirmation(kNothingToWrite, english));
        return;
    }
    std::vector<std::string> pages;
    std::vector<BoardKey> from;
    for (const BlockWrite& write : filled) {
        const auto others = page_state_.page_from_other(page_of_block(*write.block));
        if (others.empty())
            continue;
        pages.push_back(block_name(*write.block, english));
        for (const BoardKey& board : others) {
            if (std::find(from.begin(), from.end(), board) == from.end())
                from.push_back(board);
        }
    }
    if (!pages.empty()) {
        const std::string text =
            other_board_question(pages, from, page_state_.board_in_use(), english);
        if (!dialogs_.ask(ui::warning({text.c_str(), text.c_str()}, english)))
            return;
    }
    const app::LineChoice line = line_in_force();
    WriteAllPlan plan =
        plan_write_all(std::move(filled), page_state_,
                       {static_cast<std::uint16_t>(line.baud_index),
                        static_cast<std::uint16_t>(std::max(0, line.framing_index)), *slave});
    if (plan.line_changes && !dialogs_.ask(ui::warning(kLineChangeWarning, english)))
        return;
    start_block_run(block_run_.start_write_all(std::move(plan), *slave));
}

void Tmainform::stop_line_operation() {
    block_run_.stop();
    context_.pro_load.request_stop();
    board_scan_.stop();
    worker_.wake();
}

std::vector<backup::ComparisonRow> Tmainform::comparison_rows() {
    auto rows = backup::compare_with_board(form_, page_state_, context_.english());
    for (const auto& row : rows)
        page_state_.set_differs(*row.field, row.differs && page_state_.board_words(*row.field));
    sink_.update_all(page_state_.field_marks());
    return rows;
}

void Tmainform::N3Click() {
    // Form2 writes its lines when it becomes visible; one already visible comes to the front.
    sink_.update(ui::ControlUpdate::show("Form2", true));
}

bool Tmainform::start_board_scan(const app::ScanPlan& plan, app::ScanListener* listener,
                                 bool stop_at_first) {
    const bool english = context_.english();
    switch (board_scan_.start(plan, listener, stop_at_first)) {
        case app::BoardScan::Start::Started:
            return true;
        case app::BoardScan::Start::PortClosed:
            sink_.show(ui::warning(ui::kPortNotOpen, english), true);
            return false;
        case app::BoardScan::Start::Busy:
            if (const auto running = context_.line_operation.running())
                sink_.show(LineOperation::busy_warning(*running, english), true);
            break;
    }
    return false;
}

app::LineChoice Tmainform::line_in_force() const {
    return {context_.usart.baud_code - 12, form_.selected_index("ComboBox5")};
}

void Tmainform::pick_found_board(const app::FoundBoard& board) {
    if (!port_settings_.take_found_board(board.address, board.line.baud_index,
                                         board.line.framing_index))
        return;
    if (board.identified)
        page_state_.identity_read(page_state_.board_in_use(), board.device_id);
}

BoardKey Tmainform::board_in_use() const {
    BoardKey board{context_.usart.port, 1, context_.usart.baud_code,
                   static_cast<std::uint16_t>(context_.usart.mode_word())};
    auto lock = context_.communication.lock();
    board.slave = context_.communication.address;
    return board;
}

void Tmainform::board_changed() {
    page_state_.use_board(board_in_use());
    sink_.update_all(page_state_.source_marks(context_.english()));
}

void Tmainform::start_sampling(std::chrono::milliseconds interval) {
    const auto offered = offered_sample_intervals();
    auto chosen = offered.front();
    for (const auto candidate : offered) {
        if (candidate >= interval)
            chosen = candidate;  // slowest first: the last one at or above is the closest
    }
    sample_clock_.start(chosen);
}

std::vector<std::chrono::milliseconds> Tmainform::offered_sample_intervals() const {
    return plot::offered_intervals(
        plot::line_settings_of(context_.usart.baud_code, context_.usart.mode_word()));
}

bool Tmainform::Timer1Timer(COMMUNICATION::Clock::time_point at) {
    const bool second = context_.sys_timer.tick();
    if (second)
        worker_.wake();
    if (sample_clock_.tick())
        worker_.wake();
    context_.communication.on_tick(at);
    return second;
}

std::optional<int> Tmainform::next_due() const {
    std::optional<int> due = context_.communication.ageing();
    if (auto_update_ && context_.communication.port_open()) {
        const SYS_TIMER& t = context_.sys_timer;
        const int to_second = (10 - t.tick_count) + 10 * (9 - t.count_100ms);
        due = due ? std::min(*due, to_second) : to_second;
    }
    if (const auto to_sample = sample_clock_.ticks_to_next();
        to_sample && context_.communication.port_open()) {
        due = due ? std::min(*due, *to_sample) : *to_sample;
    }
    return due;
}

void Tmainform::worker_pass() {
    // While the plot samples, its reads take the place of the once-a-second read.
    const bool sample = sample_clock_.take_flag();
    const bool second = context_.sys_timer.take_flag_1s();
    if (sample || (second && auto_update_ && !sample_clock_.running())) {
        live_status_.automatic_read();
    }

    const auto timeout = context_.communication.take_timeout();
    // A probe of the search that nobody answered is no error: no board there. A probe the
    // port did not take ends the search, with the cause: no board could answer any probe.
    const bool probe = timeout.taken && board_scan_.take_timeout(timeout);
    if (probe && timeout.send_failure) {
        sink_.show(send_failed(*timeout.send_failure, context_.english()), true);
        board_scan_.stop();
    } else if (timeout.taken && !probe) {
        const bool english = context_.english();
        if (timeout.automatic) {
            sink_.update(ui::ControlUpdate::set_text("Label47", kCommInterrupted.pick(english)));
        } else {
            // A frame the port did not take ends its request as a time-out does, in words
            // that say why.
            sink_.show(timeout.send_failure ? send_failed(*timeout.send_failure, english)
                                            : ui::warning(kTimeout, english),
                       true);
            // Only once the warning is dismissed: the download's window stays up until then.
            // Only the download's own chunk in flight ends it, not another request between
            // two chunks.
            (void)context_.pro_load.stop_for(timeout.start_addr, sink_, english);
            block_run_.timed_out();
        }
    }

    if (!board_scan_.take_reply())
        dispatcher_.dispatch_reply();
    context_.pro_load.pump(context_.communication, sink_, context_.english());
    block_run_.pump(page_link_);
    board_scan_.pump();
}
