/*
 * Ties the buttons of the page to the link, the program image and the download. A chosen file is
 * read completely before it replaces the image, and the path kept with it is what later lets a
 * download start. The download button checks its conditions in turn, hands the image over and
 * wakes the worker. The hooks run on the worker: the header reply goes to two labels, the rest is
 * passed on to the download object.
 */
#include "download/user_program_page.h"

#include "download/program_file.h"
#include "modbus/frames.h"
#include "ui/message_box.h"

namespace {

constexpr ui::Text kOpenFailed{"文件打开失败！", "File open failed!"};
constexpr ui::Text kNoProgram{"请先加载程序文件！", "Please load the program file first!"};

constexpr char kFilter[] = "uprg files (*.uprg)|*.uprg";
// The header record: step count, version and two words the tool does not read.
constexpr std::uint16_t kHeaderWords = 4;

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
    // The image and the path are still untouched here, so a refused file leaves the earlier
    // program ready to send.
    const auto program = ProgramFile::read(*path);
    if (!program) {
        ui_.show(ui::warning(kOpenFailed, english()), true);
        return;
    }
    load(*program, *path);
}

void UserProgramPage::load(const ProgramFile& program, const std::string& path) {
    // Two steps overwrite words 0 to 11 (three records of four); a longer program's words stay
    // behind them.
    program.copy_into(image_);
    loaded_path_ = path;
    ui_.update(ui::ControlUpdate::set_text("Edit40", loaded_path_));
    ui_.update(ui::ControlUpdate::set_text(
        "Memo1", program_info_lines(program_file_name(loaded_path_), program, english())));
}

void UserProgramPage::Button22Click() {
    // The path doubles as the loaded flag, so load needs a non-empty one.
    if (loaded_path_.empty()) {
        ui_.show(ui::warning(kNoProgram, english()), true);
        return;
    }
    if (!link_.port_open()) {
        ui_.show(ui::warning(ui::kPortNotOpen, english()), true);
        return;
    }
    std::uint8_t slave = 0;
    {
        // The lock covers only the copy and is released before a message is shown.
        auto lock = link_.lock();
        slave = link_.address;
    }
    if (slave == 0) {
        ui_.show(LineOperation::broadcast_refusal(LineOperation::Kind::Download, english()), true);
        return;
    }
    // A value means another operation holds the line, and the warning names it; an empty result
    // means the download started.
    if (auto running = download_.start(image_, ui_, read_back_, slave)) {
        ui_.show(LineOperation::busy_warning(*running, english()), true);
        return;
    }
    // Only after the start, so that the worker finds work; calling an empty function would throw.
    if (wake_worker_)
        wake_worker_();
}

void UserProgramPage::show_program_info(std::span<const std::uint8_t> reply, ui::UiSink& shown) {
    const std::vector<std::uint32_t> words = modbus::memory_reply_words(reply);
    // A short reply leaves the label of each absent word as it was.
    if (!words.empty())
        shown.update(ui::ControlUpdate::set_text("Label117", std::to_string(words[0])));
    if (words.size() > 1)
        shown.update(ui::ControlUpdate::set_text("Label115", program_version_text(words[1])));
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
