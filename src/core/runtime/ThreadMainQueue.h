#pragma once
// A main queue run by a plain thread loop: the thread that calls run() becomes the main thread.
// Used by nuvrel-cli; the app itself runs its main queue on the Qt event loop.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "core/runtime/MainQueue.h"
#include "core/runtime/TimerQueue.h"

namespace nuvrel {

class ThreadMainQueue final : public MainQueue {
  public:
    explicit ThreadMainQueue(const Clock& clock = SystemClock::shared());

    void post(std::function<void()> work) override;
    [[nodiscard]] Timer postAfter(Duration delay, std::function<void()> work) override;
    [[nodiscard]] Timer every(Duration interval, std::function<void()> work) override;
    bool isMainThread() const override;
    const Clock& clock() const override { return clock_; }

    // Runs work and timers on the calling thread until quit(); returns the code given to quit.
    int run();
    void quit(int code = 0);

  private:
    const Clock& clock_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> work_;
    TimerQueue timers_;
    std::thread::id mainThread_;
    bool quit_ = false;
    int exitCode_ = 0;
};

}  // namespace nuvrel
