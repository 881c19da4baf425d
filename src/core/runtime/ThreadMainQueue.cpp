#include "core/runtime/ThreadMainQueue.h"

namespace nuvrel {

ThreadMainQueue::ThreadMainQueue(const Clock& clock)
    : clock_(clock), mainThread_(std::this_thread::get_id()) {}

void ThreadMainQueue::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
    }
    wake_.notify_all();
}

Timer ThreadMainQueue::postAfter(Duration delay, std::function<void()> work) {
    Timer t;
    {
        std::lock_guard lock(mutex_);
        t = timers_.add(clock_.now() + delay, Duration::zero(), std::move(work));
    }
    wake_.notify_all();
    return t;
}

Timer ThreadMainQueue::every(Duration interval, std::function<void()> work) {
    Timer t;
    {
        std::lock_guard lock(mutex_);
        t = timers_.add(clock_.now() + interval, interval, std::move(work));
    }
    wake_.notify_all();
    return t;
}

bool ThreadMainQueue::isMainThread() const {
    std::lock_guard lock(mutex_);
    return std::this_thread::get_id() == mainThread_;
}

int ThreadMainQueue::run() {
    std::unique_lock lock(mutex_);
    mainThread_ = std::this_thread::get_id();
    while (!quit_) {
        if (!work_.empty()) {
            auto work = std::move(work_.front());
            work_.pop_front();
            lock.unlock();
            work();
            lock.lock();
            continue;
        }
        if (auto due = timers_.popDue(clock_.now())) {
            if (due->interval > Duration::zero()) timers_.reschedule(*due);
            lock.unlock();
            if (!due->state->cancelled) (*due->work)();
            lock.lock();
            continue;
        }
        if (auto next = timers_.nextDeadline()) {
            wake_.wait_until(lock, *next);
        } else {
            wake_.wait(lock);
        }
    }
    quit_ = false;
    return exitCode_;
}

void ThreadMainQueue::quit(int code) {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        exitCode_ = code;
    }
    wake_.notify_all();
}

}  // namespace nuvrel
