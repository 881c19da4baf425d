#pragma once
// The system clock, counting the detached workers it starts. At quit the program cancels its
// work and then waits, boundedly, for those workers to return before it tears down the
// objects they use: a worker still reading a slow application must not post to a main queue
// that no longer exists.

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

#include "core/runtime/Clock.h"

namespace nuvrel {

class TrackedClock final : public Clock {
  public:
    TrackedClock();

    TimePoint now() const override { return SystemClock::shared().now(); }
    SystemTime wallNow() const override { return SystemClock::shared().wallNow(); }
    bool sleepUntil(TimePoint deadline, const CancelToken& token) const override {
        return SystemClock::shared().sleepUntil(deadline, token);
    }
    void runDetached(std::function<void()> body) const override;

    // Workers started here that have not returned yet.
    std::size_t runningWorkers() const;
    // Waits in real time until every worker has returned; false when `timeout` passed first.
    bool waitForWorkers(Duration timeout) const;

  private:
    struct Count {
        std::mutex mutex;
        std::condition_variable idle;
        std::size_t running = 0;
    };
    // Shared with the workers, which may outlive the clock when quitting does not wait.
    std::shared_ptr<Count> count_;
};

}  // namespace nuvrel
