#include "platform/linux/x11/XErrorTrap.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace nuvrel::x11 {
namespace {

// Xlib calls one process-wide handler, so the traps it reports to are process-wide too.
struct TrapRegistry {
    std::mutex mutex;
    std::vector<XErrorTrap::State*> traps;
};

TrapRegistry& registry() {
    static TrapRegistry r;
    return r;
}

int recordError(Display* display, XErrorEvent* event) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // The innermost trap on this connection that covers the failed request takes it; errors
    // outside any trap (a window that vanished mid-way) are dropped on purpose.
    for (auto it = r.traps.rbegin(); it != r.traps.rend(); ++it) {
        XErrorTrap::State* t = *it;
        if (t->display == display && event->serial >= t->firstSerial) {
            if (!t->error) t->error = XErrorInfo{event->error_code, event->request_code};
            break;
        }
    }
    return 0;
}

}  // namespace

void installXErrorHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        XInitThreads();
        XSetErrorHandler(recordError);
    });
}

XErrorTrap::XErrorTrap(Display* display) : state_{display, NextRequest(display), std::nullopt} {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.traps.push_back(&state_);
}

XErrorTrap::~XErrorTrap() {
    XSync(state_.display, False);
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    std::erase(r.traps, &state_);
}

std::optional<XErrorInfo> XErrorTrap::sync() {
    XSync(state_.display, False);
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return state_.error;
}

}  // namespace nuvrel::x11
