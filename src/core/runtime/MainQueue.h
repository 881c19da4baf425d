#pragma once
// The main thread's work queue: all orchestrator state, the overlay and the panel live on it.
// Production runs it on the Qt event loop (ui/qt) or a ThreadMainQueue (nuvrel-cli); tests pump
// a ManualMainQueue by hand.

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>

#include "core/runtime/Clock.h"

namespace nuvrel {

struct TimerState {
    std::atomic<bool> cancelled{false};
};

// Handle of a delayed or repeating piece of work. Destroying a Timer cancels it, so an owner
// that goes away never leaves work behind; release() lets a one-shot run unattended.
class Timer {
  public:
    Timer() = default;
    explicit Timer(std::shared_ptr<TimerState> state) : state_(std::move(state)) {}
    ~Timer() { cancel(); }
    Timer(Timer&& other) noexcept : state_(std::move(other.state_)) {}
    Timer& operator=(Timer&& other) noexcept {
        if (this != &other) {
            cancel();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void cancel() {
        if (state_) state_->cancelled = true;
        state_.reset();
    }
    void release() { state_.reset(); }
    bool isScheduled() const { return state_ && !state_->cancelled; }

  private:
    std::shared_ptr<TimerState> state_;
};

class MainQueue {
  public:
    virtual ~MainQueue() = default;
    // Runs `work` on the main thread, after work already posted.
    virtual void post(std::function<void()> work) = 0;
    // Runs `work` once after `delay`.
    [[nodiscard]] virtual Timer postAfter(Duration delay, std::function<void()> work) = 0;
    // Runs `work` every `interval` until the timer is cancelled.
    [[nodiscard]] virtual Timer every(Duration interval, std::function<void()> work) = 0;
    virtual bool isMainThread() const = 0;
    virtual const Clock& clock() const = 0;

    // Runs `fn` on the main thread and waits for its result. Call from a worker only (on the
    // main thread it runs inline); the queue must be running.
    template <class F>
    auto invokeAndWait(F&& fn) -> std::invoke_result_t<F> {
        using R = std::invoke_result_t<F>;
        if (isMainThread()) return fn();
        std::packaged_task<R()> task(std::forward<F>(fn));
        auto result = task.get_future();
        post([&task] { task(); });
        return result.get();
    }
};

}  // namespace nuvrel
