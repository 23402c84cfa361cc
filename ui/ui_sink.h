#pragma once

#include <utility>
#include <vector>

#include "ui/control_update.h"
#include "ui/message_box.h"

namespace ui {

// Where the core sends what it shows. Callable from any thread; the implementation hands
// everything to the UI thread in the order made.
class UiSink {
  public:
    virtual ~UiSink() = default;
    virtual void update(ControlUpdate change) = 0;
    // Several updates made together (the fields of one reply): handed over as one batch.
    virtual void update_all(std::vector<ControlUpdate> changes) {
        for (auto& change : changes)
            update(std::move(change));
    }
    // On the UI thread a box is modal and returns when dismissed. From another thread,
    // wait = true blocks the caller until the box is dismissed (or the program ends);
    // wait = false only posts it.
    virtual void show(MessageBox box, bool wait) = 0;
};

// Collects the updates made through it, to hand them on as one batch. Boxes go straight on.
class UpdateBatch final : public UiSink {
  public:
    explicit UpdateBatch(UiSink& next) : next_(next) {}
    void update(ControlUpdate change) override { changes_.push_back(std::move(change)); }
    void show(MessageBox box, bool wait) override { next_.show(std::move(box), wait); }
    // Hands the collected updates on, in the order made.
    void flush() { next_.update_all(std::exchange(changes_, {})); }

  private:
    UiSink& next_;
    std::vector<ControlUpdate> changes_;
};

}  // namespace ui
