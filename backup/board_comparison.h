#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/page_state.h"
#include "ui/form_view.h"
#include "ui/message_box.h"

namespace backup {

// One field of the backup layout as the pages hold it and as the board holds it.
struct ComparisonRow {
    const PageField* field = nullptr;
    std::vector<std::string_view> keys;  // its keys, in the file's order
    std::string caption;
    std::string page_text;   // what the pages hold (edited, loaded or read)
    std::string board_text;  // what the board holds; empty when not known
    bool differs = false;
};

// The comparison window's own texts.
inline constexpr ui::Text kCompareKeyColumn{"键", "Key"};
inline constexpr ui::Text kCompareCaptionColumn{"参数", "Parameter"};
inline constexpr ui::Text kComparePageColumn{"页面值", "Pages"};
inline constexpr ui::Text kCompareBoardColumn{"设备值", "Board"};
inline constexpr ui::Text kCompareDiffersColumn{"不同", "Differs"};
inline constexpr ui::Text kCompareDiffersMark{"≠", "≠"};
inline constexpr ui::Text kCompareOnlyDiffering{"只显示不同项", "Only differing rows"};
inline constexpr ui::Text kCompareSummary{"共 %d 项，不同 %d 项", "%d rows, %d differ"};
inline constexpr ui::Text kCompareWindowTitle{"与设备比较", "Compare with board"};

// The words a page's write would send for the field; nullopt when its text is not a number.
// Registers the field leaves as they stand (phase digits that are no order) are the board's.
[[nodiscard]] std::optional<std::vector<std::uint16_t>> page_words(const PageField& field,
                                                                   const ui::FormView& form,
                                                                   const PageState& state);

// Every field of the backup layout, in the file's order, compared word by word. Values are
// shown as their pages show them; two values that differ but show alike are followed by
// their raw register value. A field whose text is not a number shows that text and differs.
[[nodiscard]] std::vector<ComparisonRow> compare_with_board(const ui::FormView& form,
                                                            const PageState& state, bool english);

// The summary line under the table: rows in all, rows that differ.
[[nodiscard]] std::string comparison_summary(const std::vector<ComparisonRow>& rows, bool english);

}  // namespace backup
