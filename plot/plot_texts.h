#pragma once

#include <array>
#include <chrono>
#include <span>
#include <string>

#include "ui/message_box.h"

namespace plot {

// The plot window's texts in both languages, as data: the window writes the column of the
// language in force whenever it is shown and whenever the language changes.

struct PlotCaption {
    const char* control;  // objectName in the plot window; "FormPlot" is the window itself
    ui::Text text;
};

// The window title, the labels and the buttons whose caption does not depend on a state.
[[nodiscard]] std::span<const PlotCaption> plot_captions();

// Buttons that read by a state.
inline constexpr const char* kSamplingButton = "PlotSampling";
inline constexpr ui::Text kStartSampling{"开始采样", "Start sampling"};
inline constexpr ui::Text kStopSampling{"停止采样", "Stop sampling"};
inline constexpr const char* kPauseButton = "PlotPause";
inline constexpr ui::Text kPause{"暂停", "Pause"};
inline constexpr ui::Text kResume{"继续", "Resume"};

// The plot window's module could not be loaded; what failed follows.
inline constexpr ui::Text kPlotModuleMissing{"无法加载实时曲线模块：",
                                             "The live plot module could not be loaded: "};

// The save dialogs: title and the form's filter ("description|patterns").
inline constexpr ui::Text kCsvDialogTitle{"导出采样数据", "Export samples"};
inline constexpr ui::Text kCsvFilter{"CSV 文件 (*.csv)|*.csv", "CSV files (*.csv)|*.csv"};
inline constexpr ui::Text kPngDialogTitle{"保存曲线图片", "Save chart picture"};
inline constexpr ui::Text kPngFilter{"PNG 图片 (*.png)|*.png", "PNG pictures (*.png)|*.png"};

// An interval or a span as the lists show it: "500 毫秒" / "500 ms", "10 分钟" / "10 min".
[[nodiscard]] std::string duration_text(std::chrono::milliseconds duration, bool english);

// The spans the time axis shows, shortest first.
inline constexpr std::array<std::chrono::milliseconds, 3> kSpans{
    std::chrono::milliseconds(10'000), std::chrono::milliseconds(60'000),
    std::chrono::milliseconds(600'000)};

}  // namespace plot
