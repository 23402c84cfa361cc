/*
 * Supplies the plot window's captions as a view of static data, and words durations in either
 * language.
 */
#include "plot/plot_texts.h"

namespace plot {
namespace {

// clang-format off
constexpr std::array kCaptions{
    PlotCaption{"FormPlot",         {"实时曲线", "Live plot"}},
    PlotCaption{"PlotIntervalText", {"采样间隔：", "Interval："}},
    PlotCaption{"PlotSpanText",     {"显示范围：", "Span："}},
    PlotCaption{"PlotExportCsv",    {"导出 CSV…", "Export CSV…"}},
    PlotCaption{"PlotSavePng",      {"保存图片…", "Save PNG…"}},
    PlotCaption{"PlotCursorText",   {"光标：", "Cursor："}},
};
// clang-format on

}  // namespace

std::span<const PlotCaption> plot_captions() {
    return kCaptions;
}

std::string duration_text(std::chrono::milliseconds duration, bool english) {
    const auto ms = duration.count();
    // Whole minutes are used only from ten upwards: 60,000 ms reads "60 s", 600,000 ms reads "10
    // min".
    if (ms % 60'000 == 0 && ms >= 600'000)
        return std::to_string(ms / 60'000) + (english ? " min" : " 分钟");
    // 1500 ms is not a whole second, so it stays "1500 ms".
    if (ms % 1000 == 0)
        return std::to_string(ms / 1000) + (english ? " s" : " 秒");
    return std::to_string(ms) + (english ? " ms" : " 毫秒");
}

}  // namespace plot
