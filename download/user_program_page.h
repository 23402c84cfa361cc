#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "device/program_image.h"
#include "device/reply_dispatcher.h"
#include "download/pro_load.h"
#include "download/program_file.h"
#include "link/communication.h"
#include "ui/dialogs.h"
#include "ui/ui_sink.h"

// "用户程序" (TabSheet6): the program the board holds (Button20, Label115, Label117), the
// program file (Button21, Edit40, Memo1) and its download (Button22, the window Form1).
// The buttons run on the UI thread; the hooks on the worker, from the dispatcher.
class UserProgramPage final : public DownloadHooks {
  public:
    // wake_worker: a download started, so the pump has work.
    UserProgramPage(COMMUNICATION& link, ProgramImage& image, PRO_LOAD& download, ui::UiSink& ui,
                    ui::Dialogs& dialogs, const std::atomic<std::uint8_t>& english,
                    std::function<void()> wake_worker);

    // "读取信息": reads the header record of the program in the board.
    void Button20Click();
    // "浏  览": loads a program file into the image. Edit40 always names the program the
    // image holds: a file that cannot be loaded changes nothing but shows "文件打开失败！".
    void Button21Click();
    // Loads a program already read, as "浏  览" does with a file: so a program read once (from
    // a pipe, standard input) is the one shown and sent. path names it in Edit40.
    void load(const ProgramFile& program, const std::string& path);
    // "下  载": downloads the loaded program, unless none was loaded, the port is closed or
    // the slave address is the broadcast address, which acknowledges nothing, or another
    // operation runs on the line (each says so). Pressed during its own download, it restarts
    // it at record 0.
    void Button22Click();
    // "下载后校验": whether the next download reads the program back and compares it.
    void CheckBox11Click(bool checked) { read_back_ = checked; }
    [[nodiscard]] bool read_back() const { return read_back_; }

    // DownloadHooks, on the worker.
    void show_program_info(std::span<const std::uint8_t> reply, ui::UiSink& shown) override;
    bool verify_read(std::uint32_t start_addr, std::span<const std::uint8_t> reply) override;
    void advance_download(std::uint32_t start_addr) override;
    void download_refused(std::uint32_t start_addr) override;

  private:
    [[nodiscard]] bool english() const { return english_ != 0; }

    COMMUNICATION& link_;
    ProgramImage& image_;
    PRO_LOAD& download_;
    ui::UiSink& ui_;
    ui::Dialogs& dialogs_;
    const std::atomic<std::uint8_t>& english_;
    std::function<void()> wake_worker_;
    // The path of the program in the image; empty until a load succeeds. UI thread only.
    std::string loaded_path_;
    // Off until the operator ticks it; read on the UI thread when a download starts.
    std::atomic<bool> read_back_{false};
};
