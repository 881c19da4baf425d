#pragma once
// X errors never end the process. Xlib's default handler exits on any error, and stale window
// ids (a window that closed between two requests, a window manager that went away) are routine
// here, so one process-wide handler records errors instead. A trap collects the errors of the
// requests made on its connection while it lives.

#include <X11/Xlib.h>

#include <optional>

namespace nuvrel::x11 {

struct XErrorInfo {
    int errorCode = 0;
    int requestCode = 0;
};

// Installs the recording handler once per process (idempotent, thread-safe).
void installXErrorHandler();
class XErrorTrap {
  public:
    explicit XErrorTrap(Display* display);
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    // Waits until the server has handled the requests made so far and returns the first error
    // among the ones made since the trap was set, if any.
    std::optional<XErrorInfo> sync();

    struct State {
        Display* display;
        unsigned long firstSerial;
        std::optional<XErrorInfo> error;
    };

  private:
    State state_;
};

}  // namespace nuvrel::x11
