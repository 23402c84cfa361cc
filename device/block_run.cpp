/*
 * Works through a list of block reads and writes on one slave, one request at a time, to compare
 * the board or write all parameters. start() claims the line and lays down the steps; pump() sends
 * the step at next_ and sets awaiting_; answered() takes the matching reply and moves next_ on for
 * the next pump(). The last answer, a refusal, a timeout, a closed port or a stop leads to end(),
 * which frees the line and shows the result. The callers of end() release mutex_ first, because it
 * locks it itself.
 */
#include "device/block_run.h"

#include "modbus/frames.h"

namespace {

constexpr ui::Text kReading{"正在读取：", "Reading: "};
constexpr ui::Text kWriting{"正在写入：", "Writing: "};
constexpr ui::Text kReadingBack{"正在回读：", "Reading back: "};
constexpr ui::Text kCompareTitle{"与设备比较", "Compare with board"};
constexpr ui::Text kWriteAllTitle{"写入全部参数", "Write all parameters"};
constexpr ui::Text kStop{"停止", "Stop"};
constexpr ui::Text kCompareStopped{"与设备比较已停止：未读完，不显示比较结果。",
                                   "Compare with board stopped: not every block was read, no "
                                   "comparison is shown."};

LineOperation::Kind kind_of(bool compare) {
    return compare ? LineOperation::Kind::Compare : LineOperation::Kind::WriteAll;
}

}  // namespace

std::optional<LineOperation::Kind> BlockRun::start_compare(std::uint8_t slave) {
    std::vector<Step> steps;
    for (const BlockDef* block : parameter_blocks())
        steps.push_back({Op::Read, block, {}});
    return start(Purpose::Compare, std::move(steps), false, slave);
}

std::optional<LineOperation::Kind> BlockRun::start_write_all(WriteAllPlan plan,
                                                             std::uint8_t slave) {
    // A read-back goes directly behind its write, and answered() relies on that to find the words
    // sent. Block A with read-back and B without give Write A, ReadBack A, Write B.
    std::vector<Step> steps;
    for (BlockWrite& write : plan.blocks) {
        const bool read_back = write.read_back;
        steps.push_back({Op::Write, write.block, std::move(write.words)});
        if (read_back)
            steps.push_back({Op::ReadBack, write.block, {}});
    }
    return start(Purpose::WriteAll, std::move(steps), plan.line_changes, slave);
}

std::optional<LineOperation::Kind> BlockRun::start(Purpose purpose, std::vector<Step> steps,
                                                   bool line_changes, std::uint8_t slave) {
    // Returns nothing when the run has started, otherwise the kind of operation to report as in
    // the way; an empty list is refused with the run's own kind.
    std::lock_guard lock(mutex_);
    const LineOperation::Kind kind = kind_of(purpose == Purpose::Compare);
    if (active_)
        return line_.running().value_or(kind);
    if (steps.empty())
        return kind;
    // Claimed before any member changes, so a refused start leaves the last outcome as it was.
    if (auto running = line_.begin(kind))
        return running;
    active_ = true;
    stop_requested_ = false;
    slave_ = slave;
    purpose_ = purpose;
    steps_ = std::move(steps);
    next_ = 0;
    awaiting_ = false;
    outcome_ = {};
    line_changes_ = line_changes;
    const bool en = english();
    ui_.update(ui::ControlUpdate::set_text(
        "Form3", (purpose == Purpose::Compare ? kCompareTitle : kWriteAllTitle).pick(en)));
    outcome_.slave = slave;
    ui_.update(ui::ControlUpdate::set_text("stop_run", kStop.pick(en)));
    show_progress_locked();
    ui_.update(ui::ControlUpdate::show("Form3", true));
    return std::nullopt;
}

void BlockRun::stop() {
    std::lock_guard lock(mutex_);
    // Only a mark: a request already sent is still waited for, and pump() ends the run before the
    // next one. A stop during the last step comes too late, and its answer ends the run as done.
    if (active_)
        stop_requested_ = true;
}

bool BlockRun::active() const {
    std::lock_guard lock(mutex_);
    return active_;
}

// The caller holds mutex_, and steps_ must not be empty, as its size is subtracted from and
// divided by here.
void BlockRun::show_progress_locked() {
    const bool en = english();
    const std::size_t at = next_ < steps_.size() ? next_ : steps_.size() - 1;
    const Step& step = steps_[at];
    const ui::Text& doing = step.op == Op::Read    ? kReading
                            : step.op == Op::Write ? kWriting
                                                   : kReadingBack;
    ui_.update(
        ui::ControlUpdate::set_text("Label200", doing.pick(en) + block_name(*step.block, en)));
    // Counts finished steps, rounded down: one of three gives 33.
    ui_.update(
        ui::ControlUpdate::select("ProgressBar2", static_cast<int>(100 * next_ / steps_.size())));
}

void BlockRun::pump(PageLink& link) {
    std::unique_lock lock(mutex_);
    if (!active_)
        return;
    // Checked ahead of awaiting_, so a closed port ends the run even with a reply outstanding.
    if (!link.port_open()) {
        lock.unlock();
        ui_.show(ui::warning(ui::kPortNotOpen, english()), true);
        end(End::Failed);
        return;
    }
    // next_ is past the end for a moment when the last answer is in and end() has not yet run.
    if (awaiting_ || next_ >= steps_.size())
        return;
    if (stop_requested_) {
        lock.unlock();
        end(End::Stopped);
        return;
    }
    auto c = link.command(false);
    if (!c)
        return;  // busy: the worker comes back when the link is free
    c.to(slave_);
    const Step& step = steps_[next_];
    // Set only once the link has granted a command; on a busy link the step must stay unsent for
    // the next pump().
    awaiting_ = true;
    if (step.op == Op::Write) {
        c.quiet();
        c.raise_write_lock();
        // write_registers() is given only a start and a count, so the words have to be in the
        // image before it.
        for (std::size_t i = 0; i < step.words.size(); ++i)
            c.image().set_word(static_cast<std::uint8_t>(step.block->start + i), step.words[i]);
        c.write_registers(step.block->start, step.block->count);
    } else {
        c.read_registers(step.block->start, step.block->count);
    }
}

// The caller holds mutex_. Only the start address is matched here; answered() checks the function
// as well.
bool BlockRun::awaits(std::uint32_t start) const {
    return active_ && awaiting_ && next_ < steps_.size() && steps_[next_].block->start == start;
}

bool BlockRun::board_only(std::uint32_t start) const {
    std::lock_guard lock(mutex_);
    return awaits(start) && steps_[next_].op == Op::Read;
}

void BlockRun::answered(std::uint32_t start, std::uint8_t function,
                        std::span<const std::uint16_t> words) {
    std::unique_lock lock(mutex_);
    if (!awaits(start))
        return;
    const Step& step = steps_[next_];
    const bool write = function == modbus::kWriteMultiple;
    // A write and its read-back share a start address, so the function tells their replies apart.
    if (write != (step.op == Op::Write))
        return;
    awaiting_ = false;
    if (step.op == Op::Write) {
        outcome_.written.push_back(step.block);
        outcome_.line_changed =
            outcome_.line_changed || (line_changes_ && step.block == &kSystemBlock);
    } else if (step.op == Op::ReadBack) {
        // The words the write before it sent.
        const Step& written = steps_[next_ - 1];
        for (auto& d : read_back_differences(step.block->start, written.words, words))
            outcome_.differences.push_back(d);
    }
    // Moved on last, since step and the look back at next_ - 1 depend on the old value.
    ++next_;
    if (next_ < steps_.size()) {
        show_progress_locked();
        return;
    }
    lock.unlock();
    end(End::Done);
}

void BlockRun::refused(std::uint32_t start) {
    {
        std::lock_guard lock(mutex_);
        if (!awaits(start))
            return;
    }
    end(End::Failed);
}

void BlockRun::timed_out() {
    {
        std::lock_guard lock(mutex_);
        if (!active_ || !awaiting_)
            return;
    }
    end(End::Failed);
}

void BlockRun::end(End how) {
    const bool failed = how != End::Done;
    std::optional<ui::MessageBox> box;
    bool open_comparison = false;
    LineOperation::Kind kind{};
    {
        std::lock_guard lock(mutex_);
        // The callers let go of the mutex before coming here, so two may arrive for one run; the
        // second finds it inactive and does nothing.
        if (!active_)
            return;
        kind = kind_of(purpose_ == Purpose::Compare);
        active_ = false;
        awaiting_ = false;
        const bool en = english();
        // On a failure or stop next_ still names the step concerned; after the last answer there
        // is none.
        const Step* at = next_ < steps_.size() ? &steps_[next_] : nullptr;
        if (purpose_ == Purpose::Compare) {
            if (how == End::Stopped)
                box = ui::warning(kCompareStopped, en);
            else if (failed && at != nullptr)
                box = compare_failed(*at->block, en);
            open_comparison = !failed;
        } else {
            if (failed && at != nullptr) {
                outcome_.stopped_at = at->block;
                outcome_.stopped_in_read_back = at->op == Op::ReadBack;
                outcome_.stopped_by_operator = how == End::Stopped;
                // The operator's stop comes before a step is sent.
                for (std::size_t i = outcome_.stopped_by_operator ? next_ : next_ + 1;
                     i < steps_.size(); ++i) {
                    if (steps_[i].op == Op::Write)
                        outcome_.not_sent.push_back(steps_[i].block);
                }
            }
            box = write_all_report(outcome_, en);
        }
        ui_.update(ui::ControlUpdate::select("ProgressBar2", failed ? 0 : 100));
        ui_.update(ui::ControlUpdate::show("Form3", false));
    }
    // Until the line is freed a new start() is refused by line_.begin(), although active_ is
    // already false.
    line_.end(kind);
    if (open_comparison)
        ui_.update(ui::ControlUpdate::show("FormCompare", true));
    if (box)
        ui_.show(std::move(*box), true);
}

WriteAllOutcome BlockRun::last_outcome() const {
    std::lock_guard lock(mutex_);
    // A copy, which during a run holds the results so far; starting a compare clears it too.
    return outcome_;
}
