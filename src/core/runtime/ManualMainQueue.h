#pragma once
// A main queue for tests: nothing runs until the test pumps it, on the test's own thread, and
// delayed work runs on the ManualClock. Workers may post from any thread.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "core/runtime/MainQueue.h"
#include "core/runtime/TimerQueue.h"

namespace nuvrel {

class ManualMainQueue final : public MainQueue {
  public:
    explicit ManualMainQueue(ManualClock& clock);

    void post(std::function<void()> work) override;
    [[nodiscard]] Timer postAfter(Duration delay, std::function<void()> work) override;
    [[nodiscard]] Timer every(Duration interval, std::function<void()> work) override;
    bool isMainThread() const override { return std::this_thread::get_id() == mainThread_; }
    const Clock& clock() const override { return clock_; }

    // Runs posted work (and work it posts) until none is left. Returns the number of items run.
    std::size_t runUntilIdle();
    // Moves the clock forward by `d`, running due timers in deadline order (the clock stands
    // at each timer's deadline while it runs) and the posted work in between.
    void advance(Duration d);
    void advanceSeconds(double s) { advance(fromSeconds(s)); }
    // Pumps posted work, waiting in real time for workers to post, until `done()` holds or
    // `realTimeout` passes. Returns whether it holds. Never moves the virtual clock.
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds realTimeout = std::chrono::seconds(10));
    bool hasPendingTimers();

  private:
    bool runOne();
    ManualClock& clock_;
    std::thread::id mainThread_;
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> work_;
    TimerQueue timers_;
};

}  // namespace nuvrel
