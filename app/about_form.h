#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "ui/ui_sink.h"

namespace app {

// The maker's lines of the About window, one text per language, and the two link targets
// (one each, for both languages).
struct AboutTexts {
    struct Lines {
        std::string support_phone;  // Label2
        std::string support_qq;     // Label3
        std::string shop_link;      // Label5, a link
        std::string website_link;   // Label6, a link
        std::string rights_notice;  // Label4
    };
    Lines zh;
    Lines en;
    std::string shop_url;
    std::string website_url;
};

// Neutral lines that describe this program, built in.
[[nodiscard]] AboutTexts built_in_about_texts();

// The built-in lines; the section [ABOUT] of the settings
// file overrides any of them: support_phone_text_zh, support_phone_text_en, support_qq_text_zh,
// ..., rights_notice_text_en, shop_url, website_url. A missing file or key keeps the default.
[[nodiscard]] AboutTexts read_about_texts(const std::string& settings_path);

// The core of the About window Form2: writes its lines whenever it is shown, in the language
// in force at that moment, and opens the link lines' targets.
class AboutForm {
  public:
    using OpenUrl = std::function<void(const std::string&)>;

    AboutForm(const std::atomic<std::uint8_t>& english, ui::UiSink& sink)
        : english_(english), sink_(sink) {}

    void set_texts(AboutTexts texts) { texts_ = std::move(texts); }
    [[nodiscard]] const AboutTexts& texts() const { return texts_; }
    // How a link is opened: the desktop's default handler in the program.
    void set_open_url(OpenUrl open_url) { open_url_ = std::move(open_url); }

    // The window became visible.
    void FormShow();
    // A click on the shop line, on the website line. A target that cannot be opened is not
    // reported.
    void Label5Click();
    void Label6Click();

  private:
    void open(const std::string& url);

    const std::atomic<std::uint8_t>& english_;
    ui::UiSink& sink_;
    AboutTexts texts_ = built_in_about_texts();
    OpenUrl open_url_;
};

}  // namespace app
