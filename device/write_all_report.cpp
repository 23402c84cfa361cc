/*
 * Turns the outcome of a write of every page into the text of one message box. The text grows line
 * by line: the result or the reason for the stop, the blocks that reached the board, those not
 * sent, a note on a changed line, then one line per differing register. Only a run without a stop
 * and without differences becomes a confirmation.
 */
#include "device/write_all_report.h"

#include "device/page_state.h"
#include "ui/language_tables.h"

namespace {

constexpr ui::Text kAllWritten{"全部参数写入成功，回读一致！",
                               "All parameters written and read back the same！"};
constexpr ui::Text kReadBackDiffers{"参数已写入，但回读不一致！",
                                    "Parameters written, but the read-back differs!"};
// The first %s takes the block's name, the second one of the four reasons below. Those have no
// full stop of their own because this text supplies it.
constexpr ui::Text kStopped{"写入全部参数中止于“%s”：%s。",
                            "Writing all parameters stopped at \"%s\": %s."};
constexpr ui::Text kNotAcknowledged{"设备未确认写入，可能已部分写入",
                                    "the board did not acknowledge the write, which may have "
                                    "reached it"};
constexpr ui::Text kReadBackFailed{"已写入，回读失败", "written, the read-back failed"};
constexpr ui::Text kStoppedBeforeSent{"操作员停止，此项未发送",
                                      "stopped by the operator before "
                                      "it was sent"};
constexpr ui::Text kStoppedBeforeReadBack{"已写入，操作员停止，未回读",
                                          "written, stopped by the operator before the "
                                          "read-back"};
constexpr ui::Text kWritten{"已写入地址 %d 的设备：", "Written to the board at address %d: "};
constexpr ui::Text kReachedBoard{"已写入地址 %d 的设备：", "Reached the board at address %d: "};
constexpr ui::Text kNotSent{"未写入：", "Not written: "};
constexpr ui::Text kNone{"无", "none"};
constexpr ui::Text kSeparator{"、", ", "};
constexpr ui::Text kLineChanged{"系统参数的通信设置已改变：设备现按新设置应答，未回读。",
                                "The system parameters changed the communication settings: the "
                                "board answers at the new settings now; not read back."};
constexpr ui::Text kDifference{"寄存器 %d（%s）：应为 %d，读出 %d",
                               "Register %d (%s): expected %d, read %d"};
constexpr ui::Text kCompareFailed{"与设备比较中止：未能读取“%s”。",
                                  "Compare with board stopped: \"%s\" could not be read."};

// Joins the names in list order. An empty list gives the word for none, so the line in the box
// never ends after its colon.
std::string names(const std::vector<const BlockDef*>& blocks, bool english) {
    if (blocks.empty())
        return kNone.pick(english);
    std::string text;
    for (const BlockDef* block : blocks) {
        if (!text.empty())
            text += kSeparator.pick(english);
        text += block_name(*block, english);
    }
    return text;
}

}  // namespace

std::string block_name(const BlockDef& block, bool english) {
    // Pages count from 0 and the tab captions from 1: page 0 looks up "TabSheet1". Without a
    // caption, the block's start register stands in as its name.
    const int page = page_of_block(block);
    const ui::Caption* caption = ui::find_caption("TabSheet" + std::to_string(page + 1));
    return caption != nullptr ? caption->pick(english) : std::to_string(block.start);
}

ui::MessageBox write_all_report(const WriteAllOutcome& outcome, bool english) {
    const bool stopped = outcome.stopped_at != nullptr;
    std::string text;
    if (stopped) {
        // Two flags choose among four reasons: who stopped the run, and whether the block was
        // already written. An operator stop with stopped_in_read_back false, for example, says the
        // block was not sent.
        const ui::Text& why =
            outcome.stopped_by_operator
                ? (outcome.stopped_in_read_back ? kStoppedBeforeReadBack : kStoppedBeforeSent)
                : (outcome.stopped_in_read_back ? kReadBackFailed : kNotAcknowledged);
        text = ui::fill(kStopped.pick(english),
                        {block_name(*outcome.stopped_at, english), why.pick(english)});
        text += "\n";
        text += ui::fill(kReachedBoard.pick(english), {std::to_string(outcome.slave)}) +
                names(outcome.written, english);
        text += "\n";
        text += kNotSent.pick(english) + names(outcome.not_sent, english);
    } else {
        text = (outcome.differences.empty() ? kAllWritten : kReadBackDiffers).pick(english);
        text += "\n";
        text += ui::fill(kWritten.pick(english), {std::to_string(outcome.slave)}) +
                names(outcome.written, english);
    }
    // Added after a stop as well as after a full run, since neither branch above mentions the
    // line.
    if (outcome.line_changed)
        text += std::string("\n") + kLineChanged.pick(english);
    // Differences found before a stop are listed too, so they are not lost when a later block
    // fails.
    for (const ReadBackDifference& d : outcome.differences) {
        text += "\n" + ui::fill(kDifference.pick(english),
                                {std::to_string(d.address), std::string(d.key),
                                 std::to_string(d.expected), std::to_string(d.read)});
    }
    // The text is already in the chosen language, so both halves of the pair point to the same
    // characters. They belong to the local string, which has to stay alive and unchanged while the
    // box is built.
    const ui::Text plain{text.c_str(), text.c_str()};
    if (!stopped && outcome.differences.empty())
        return ui::confirmation(plain, english);
    return ui::warning(plain, english);
}

ui::MessageBox compare_failed(const BlockDef& block, bool english) {
    const std::string text = ui::fill(kCompareFailed.pick(english), {block_name(block, english)});
    return ui::warning({text.c_str(), text.c_str()}, english);
}
