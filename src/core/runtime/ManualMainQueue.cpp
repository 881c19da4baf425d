#include "core/runtime/ManualMainQueue.h"

#include <algorithm>

namespace nuvrel {

ManualMainQueue::ManualMainQueue(ManualClock& clock)
    : clock_(clock), mainThread_(std::this_thread::get_id()) {}

void ManualMainQueue::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
    }
    posted_.notify_all();
}

Timer ManualMainQueue::postAfter(Duration delay, std::function<void()> work) {
    std::lock_guard lock(mutex_);
    return timers_.add(clock_.now() + delay, Duration::zero(), std::move(work));
}

Timer ManualMainQueue::every(Duration interval, std::function<void()> work) {
    std::lock_guard lock(mutex_);
    return timers_.add(clock_.now() + interval, interval, std::move(work));
}

bool ManualMainQueue::runOne() {
    std::function<void()> work;
    {
        std::lock_guard lock(mutex_);
        if (work_.empty()) return false;
        work = std::move(work_.front());
        work_.pop_front();
    }
    work();
    return true;
}

std::size_t ManualMainQueue::runUntilIdle() {
    std::size_t n = 0;
    while (runOne()) ++n;
    return n;
}

void ManualMainQueue::advance(Duration d) {
    const TimePoint target = clock_.now() + d;
    runUntilIdle();
    for (;;) {
        std::optional<TimerQueue::Entry> due;
        {
            std::lock_guard lock(mutex_);
            due = timers_.popDue(target);
        }
        if (!due) break;
        clock_.setNow(due->deadline);
        if (due->interval > Duration::zero()) {
            std::lock_guard lock(mutex_);
            timers_.reschedule(*due);
        }
        if (!due->state->cancelled) (*due->work)();
        runUntilIdle();
    }
    clock_.setNow(target);
    runUntilIdle();
}

bool ManualMainQueue::runUntil(const std::function<bool()>& done,
                               std::chrono::milliseconds realTimeout) {
    const auto deadline = std::chrono::steady_clock::now() + realTimeout;
    for (;;) {
        runUntilIdle();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return done();
        // Workers may change state without posting, so wake regularly to re-check.
        std::unique_lock lock(mutex_);
        posted_.wait_until(
            lock,
            std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(2)),
            [&] { return !work_.empty(); });
    }
}

bool ManualMainQueue::hasPendingTimers() {
    std::lock_guard lock(mutex_);
    return !timers_.empty();
}

}  // namespace nuvrel
