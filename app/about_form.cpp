/*
 * Puts together the texts of the About window and writes them to its labels. read_about_texts
 * starts from the built-in texts and lets the settings file replace them one by one, each text
 * serving as the default for its own key. AboutForm holds one such set, picks the language from a
 * shared atomic flag at each show, and hands a clicked link's target to the handler it was given.
 */
#include "app/about_form.h"

#include <utility>

#include "ini/ini_file.h"
#include "servocfg_version.h"
#include "ui/message_box.h"

namespace app {

using ini::IniFile;
namespace {

constexpr const char* kSection = "ABOUT";
constexpr ui::Text kVersionLine{"版本：V" SERVOCFG_VERSION, "Version：V" SERVOCFG_VERSION};

// The full key is the table's name plus the suffix, so "support_qq_text" with "_en" reads
// support_qq_text_en. The table holds pointers into the caller's lines, so each value read lands
// there directly.
void override_lines(const IniFile& ini, const char* suffix, AboutTexts::Lines& lines) {
    const std::pair<const char*, std::string*> keys[] = {
        {"support_phone_text", &lines.support_phone}, {"support_qq_text", &lines.support_qq},
        {"shop_link_text", &lines.shop_link},         {"website_link_text", &lines.website_link},
        {"rights_notice_text", &lines.rights_notice},
    };
    for (const auto& [key, text] : keys)
        *text = ini.read_string(kSection, std::string(key) + suffix, *text);
}

}  // namespace

// No maker's contact is known for a board driven by this program, so the lines say what the
// program is and where to look instead; a site fills its own in [ABOUT].
AboutTexts built_in_about_texts() {
    AboutTexts texts;
    // Designated initializers must follow the order in which Lines declares its fields; a field
    // left out would be an empty string.
    texts.zh = {
        .support_phone = "技术支持：请联系控制板的供应商",
        .support_qq = "使用说明：见程序的 README",
        .shop_link = "Modbus 协议文档（点击打开）",
        .website_link = "Qt 工具包网站（点击打开）",
        .rights_notice = "© servocfg 的作者：无刷电机伺服控制板配置工具",
    };
    texts.en = {
        .support_phone = "Technical support：contact the board's supplier",
        .support_qq = "Instructions：see the program's README",
        .shop_link = "Modbus protocol documents (click to open)",
        .website_link = "Qt toolkit website (click to open)",
        .rights_notice =
            "© The authors of servocfg, the configuration tool for brushless-motor servo "
            "control boards",
    };
    texts.shop_url = "https://www.modbus.org/specs.php";
    texts.website_url = "https://www.qt.io/";
    return texts;
}

AboutTexts read_about_texts(const std::string& settings_path) {
    AboutTexts texts = built_in_about_texts();
    const auto ini = IniFile::load(settings_path);
    override_lines(ini, "_zh", texts.zh);
    override_lines(ini, "_en", texts.en);
    texts.shop_url = ini.read_string(kSection, "shop_url", texts.shop_url);
    texts.website_url = ini.read_string(kSection, "website_url", texts.website_url);
    return texts;
}

void AboutForm::FormShow() {
    // Read once, so all six labels get the same language even if the flag changes during the loop.
    const bool english = english_.load() != 0;
    const AboutTexts::Lines& lines = english ? texts_.en : texts_.zh;
    // Label1 is the form's own name inside Form2, as the main window has its own Label1.
    const std::pair<const char*, std::string> shown[] = {
        {"Form2.Label1", kVersionLine.pick(english)}, {"Form2.Label2", lines.support_phone},
        {"Form2.Label3", lines.support_qq},           {"Form2.Label5", lines.shop_link},
        {"Form2.Label6", lines.website_link},         {"Form2.Label4", lines.rights_notice},
    };
    for (const auto& [label, text] : shown)
        sink_.update(ui::ControlUpdate::set_text(label, text));
}

void AboutForm::Label5Click() {
    open(texts_.shop_url);
}

void AboutForm::Label6Click() {
    open(texts_.website_url);
}

void AboutForm::open(const std::string& url) {
    // Calling an empty std::function throws, so a click before set_open_url does nothing, and
    // neither does one on an empty target.
    if (open_url_ && !url.empty())
        open_url_(url);
}

}  // namespace app
