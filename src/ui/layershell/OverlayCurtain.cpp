#include "ui/layershell/OverlayCurtain.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core/Log.h"

namespace nuvrel::qt {

namespace {

// Opened once by the main thread, waited for by the capture.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool opened = false;
    void open() {
        {
            std::lock_guard lock(mutex);
            opened = true;
        }
        changed.notify_all();
    }
    bool waitFor(Duration limit) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [this] { return opened; });
    }
};

}  // namespace

OverlayCurtain::OverlayCurtain(MainQueue& queue, Duration wait) : queue_(queue), wait_(wait) {}

void OverlayCurtain::attach(Surfaces surfaces) {
    surfaces_ = std::move(surfaces);
}

void OverlayCurtain::detach() {
    surfaces_ = {};
}

void OverlayCurtain::close() {
    captures_.fetch_add(1);
    if (queue_.isMainThread()) {
        if (surfaces_.clear) surfaces_.clear(nullptr);
        return;
    }
    auto gate = std::make_shared<Gate>();
    queue_.post([self = shared_from_this(), gate] {
        if (self->surfaces_.clear) {
            self->surfaces_.clear([gate] { gate->open(); });
        } else {
            gate->open();
        }
    });
    if (!gate->waitFor(wait_) && late_.fetch_add(1) == 0) {
        nvLog(LogLevel::warning, LogCategory::overlay,
              "The overlay did not leave the screen in time for a capture; it may show in it");
    }
}

void OverlayCurtain::open() {
    if (captures_.fetch_sub(1) != 1) return;
    // Another capture may have begun meanwhile: the redraw then draws nothing yet.
    queue_.post([self = shared_from_this()] {
        if (self->surfaces_.redraw) self->surfaces_.redraw();
    });
}

}  // namespace nuvrel::qt
