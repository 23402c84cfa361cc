#pragma once

#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/qt/main_window.h"
#include "tests/support/fake_serial.h"
#include "tests/support/temp_dir.h"
#include "ui/memory_form.h"

// A port list a test sets: names and the friendly names that mention them.
class ListedPorts final : public serial::PortEnumerator {
  public:
    std::vector<std::string> names;
    std::vector<std::string> friendly;
    [[nodiscard]] std::vector<std::string> port_names() const override { return names; }
    [[nodiscard]] std::vector<std::string> friendly_names() const override { return friendly; }
};

// servocfg's main window over the in-memory serial layer, with boxes and file dialogs answered
// by a MemoryForm and the settings file in a folder of its own. A Qt Test class derives from it
// beside QObject, calls set_up() in init() and tear_down() in cleanup(), so each test function
// starts afresh.
class WindowFixture {
  protected:
    void set_up() {
        dir_ = std::make_unique<TempDir>();
        serial_ = std::make_unique<FakeSerial>();
        ports_ = std::make_unique<ListedPorts>();
        context_ = std::make_unique<AppContext>(*serial_, *ports_);
        dialogs_ = std::make_unique<ui::MemoryForm>();
    }
    void tear_down() {
        window_.reset();
        context_.reset();
        serial_.reset();
        ports_.reset();
        dialogs_.reset();
        dir_.reset();
    }
    // Makes the window, lets the test set it up before it is shown, and waits until it is.
    void open_window(const std::function<void(app::MainWindow&)>& before_show = {}) {
        window_ = std::make_unique<app::MainWindow>(*context_, *dialogs_, dir_->path());
        if (before_show)
            before_show(*window_);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }

    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<FakeSerial> serial_;
    std::unique_ptr<ListedPorts> ports_;  // none unless a test lists some before the window
    std::unique_ptr<AppContext> context_;
    std::unique_ptr<ui::MemoryForm> dialogs_;  // records boxes
    std::unique_ptr<app::MainWindow> window_;
};
