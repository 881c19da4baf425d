#include "core/runtime/TrackedClock.h"

#include <thread>

namespace nuvrel {

TrackedClock::TrackedClock() : count_(std::make_shared<Count>()) {}

void TrackedClock::runDetached(std::function<void()> body) const {
    // Counted before the thread exists, so a wait that starts right after this call sees it.
    {
        std::lock_guard lock(count_->mutex);
        ++count_->running;
    }
    auto finish = [](Count& count) {
        std::lock_guard lock(count.mutex);
        if (--count.running == 0) count.idle.notify_all();
    };
    try {
        std::thread([count = count_, finish, body = std::move(body)]() mutable {
            body();
            // What the work held (the last owner of an object, say) goes before it counts as
            // returned, so nothing of it runs after a waiter has moved on.
            body = nullptr;
            finish(*count);
        }).detach();
    } catch (...) {
        finish(*count_);
        throw;
    }
}

std::size_t TrackedClock::runningWorkers() const {
    std::lock_guard lock(count_->mutex);
    return count_->running;
}

bool TrackedClock::waitForWorkers(Duration timeout) const {
    std::unique_lock lock(count_->mutex);
    return count_->idle.wait_for(lock, timeout, [&] { return count_->running == 0; });
}

}  // namespace nuvrel
