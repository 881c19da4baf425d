#pragma once
// Cooperative cancellation. A CancelSource marks work as cancelled; the work sees it through
// its CancelToken at the points where it checks, and its sleeps end early.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "core/runtime/Time.h"

namespace nuvrel {

class Clock;

class CancelState {
  public:
    bool isCancelled() const { return cancelled_.load(std::memory_order_acquire); }
    void cancel();
    // `wake` runs once when cancelled (at once when already cancelled). Returns an id for
    // removeWaker; wakers may run on any thread and must not block.
    std::uint64_t addWaker(std::function<void()> wake);
    void removeWaker(std::uint64_t id);

  private:
    std::atomic<bool> cancelled_{false};
    std::mutex mutex_;
    std::map<std::uint64_t, std::function<void()>> wakers_;
    std::uint64_t nextId_ = 1;
};

class CancelToken {
  public:
    // A token that is never cancelled, sleeping on the system clock.
    CancelToken();
    CancelToken(std::shared_ptr<CancelState> state, const Clock& clock)
        : state_(std::move(state)), clock_(&clock) {}

    bool isCancelled() const { return state_->isCancelled(); }
    // Throws CancellationError when cancelled.
    void throwIfCancelled() const;
    // Sleeps on the token's clock; returns false (early) when cancelled.
    bool sleepFor(Duration d) const;
    const Clock& clock() const { return *clock_; }
    const std::shared_ptr<CancelState>& state() const { return state_; }

  private:
    std::shared_ptr<CancelState> state_;
    const Clock* clock_;
};

class CancelSource {
  public:
    explicit CancelSource(const Clock& clock)
        : state_(std::make_shared<CancelState>()), clock_(&clock) {}
    CancelToken token() const { return CancelToken(state_, *clock_); }
    void cancel() { state_->cancel(); }
    bool isCancelled() const { return state_->isCancelled(); }

  private:
    std::shared_ptr<CancelState> state_;
    const Clock* clock_;
};

}  // namespace nuvrel
