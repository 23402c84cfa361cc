#include "download/user_program_page.h"

#include "download/program_file.h"
#include "ui/message_box.h"

namespace {

constexpr ui::Text kOpenFailed{"文件打开失败！", "File open failed!"};
constexpr ui::Text kNoProgram{"请先加载程序文件！", "Please load the program file first!"};
constexpr ui::Text kPortNotOpen{"串口未打开！", "Serial port not open！"};
constexpr ui::Text kBroadcast{"广播地址不能下载程序！",
                              "Cannot download to the broadcast address!"};

constexpr char kFilter[] = "uprg files (*.uprg)|*.uprg";
// The header record: step count, version and two words the tool does not read.
constexpr std::uint16_t kHeaderWords = 4;

std::uint32_t word_at(std::span<const std::uint8_t> reply, std::size_t first) {
    return static_cast<std::uint32_t>(reply[first]) << 24 |
           static_cast<std::uint32_t>(reply[first + 1]) << 16 |
           static_cast<std::uint32_t>(reply[first + 2]) << 8 | reply[first + 3];
}

}  // namespace

UserProgramPage::UserProgramPage(COMMUNICATION& link, ProgramImage& image, PRO_LOAD& download,
                                 ui::UiSink& ui, ui::Dialogs& dialogs,
                                 const std::atomic<std::uint8_t>& english,
                                 std::function<void()> wake_worker)
    : link_(link),
      image_(image),
      download_(download),
      ui_(ui),
      dialogs_(dialogs),
      english_(english),
      wake_worker_(std::move(wake_worker)) {}

void UserProgramPage::Button20Click() {
    if (auto command = link_.command())
        command.read_memory(kProgramBase, kHeaderWords);
}

void UserProgramPage::Button21Click() {
    const auto path = dialogs_.open_file({}, kFilter);
    if (!path)
        return;
    const auto program = ProgramFile::read(*path);
    if (!program) {
        ui_.show(ui::warning(kOpenFailed, english()), true);
        return;
    }
    load(*program, *path);
}

void UserProgramPage::load(const ProgramFile& program, const std::string& path) {
    program.copy_into(image_);
    loaded_path_ = path;
    ui_.update(ui::ControlUpdate::set_text("Edit40", loaded_path_));
    ui_.update(ui::ControlUpdate::set_text(
        "Memo1", program_info_lines(program_file_name(loaded_path_), program, english())));
}

void UserProgramPage::Button22Click() {
    if (loaded_path_.empty()) {
        ui_.show(ui::warning(kNoProgram, english()), true);
        return;
    }
    if (!link_.port_open()) {
        ui_.show(ui::warning(kPortNotOpen, english()), true);
        return;
    }
    std::uint8_t slave = 0;
    {
        auto lock = link_.lock();
        slave = link_.address;
    }
    if (slave == 0) {
        ui_.show(ui::warning(kBroadcast, english()), true);
        return;
    }
    download_.start(image_, ui_, read_back_, slave);
    if (wake_worker_)
        wake_worker_();
}

void UserProgramPage::show_program_info(std::span<const std::uint8_t> reply, ui::UiSink& shown) {
    // Address, function, byte count and CRC around the data; only whole words are read.
    if (reply.size() < 5)
        return;
    const std::size_t data_bytes = std::min<std::size_t>(reply[2], reply.size() - 5);
    const std::size_t words = data_bytes / 4;
    if (words > 0)
        shown.update(ui::ControlUpdate::set_text("Label117", std::to_string(word_at(reply, 3))));
    if (words > 1)
        shown.update(
            ui::ControlUpdate::set_text("Label115", program_version_text(word_at(reply, 7))));
}

void UserProgramPage::advance_download(std::uint32_t start_addr) {
    download_.advance_download(start_addr, ui_, english());
}

bool UserProgramPage::verify_read(std::uint32_t start_addr, std::span<const std::uint8_t> reply) {
    return download_.check_read_back(start_addr, reply, ui_, english());
}

void UserProgramPage::download_refused(std::uint32_t start_addr) {
    (void)download_.stop_for(start_addr, ui_, english());
}
