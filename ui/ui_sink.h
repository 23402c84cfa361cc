#pragma once

#include "ui/control_update.h"
#include "ui/message_box.h"

namespace ui {

// Where the core sends what it shows. Callable from any thread; the implementation hands
// everything to the UI thread in the order made.
class UiSink {
  public:
    virtual ~UiSink() = default;
    virtual void update(ControlUpdate change) = 0;
    // On the UI thread a box is modal and returns when dismissed. From another thread,
    // wait = true blocks the caller until the box is dismissed (or the program ends);
    // wait = false only posts it.
    virtual void show(MessageBox box, bool wait) = 0;
};

}  // namespace ui
