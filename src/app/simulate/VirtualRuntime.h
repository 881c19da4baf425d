#pragma once
// A clock and main queue on virtual time whose workers take turns: every task started through
// the clock runs only while it holds the single turn, and gives it back when it sleeps, posts
// to the main queue (it resumes once that work has run) or ends. The thread that made the
// runtime is the main thread; it hands the turn to ready workers in the order they became
// ready, runs main-queue work, and moves time only when nothing can run. So a program driven
// by it behaves the same on every run.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "core/runtime/Clock.h"
#include "core/runtime/MainQueue.h"
#include "core/runtime/TimerQueue.h"

namespace nuvrel {

class VirtualRuntime {
  public:
    VirtualRuntime();
    ~VirtualRuntime();
    VirtualRuntime(const VirtualRuntime&) = delete;
    VirtualRuntime& operator=(const VirtualRuntime&) = delete;

    const Clock& clock() const { return clock_; }
    MainQueue& mainQueue() { return queue_; }
    TimePoint start() const { return start_; }
    TimePoint now() const;

    // Called before time moves (for flushing what was seen at the old time).
    void setBeforeTimeMoves(std::function<void()> hook) { beforeTimeMoves_ = std::move(hook); }

    // Runs ready workers and main-queue work until none is left. Main thread.
    void settle();
    // Moves time to `t`, running every sleeper and timer due by then in deadline order (the
    // clock stands at each deadline meanwhile) and settling after each. Main thread.
    void advanceTo(TimePoint t);
    // The earliest deadline of a sleeping worker or a timer; absent when none.
    std::optional<TimePoint> nextDue();
    // Workers started and not yet finished.
    std::size_t liveWorkers() const;

  private:
    struct Worker;
    class VirtualClock;
    class VirtualQueue;

    struct MainWork {
        std::function<void()> work;
        Worker* waiter = nullptr;  // resumes once the work has run
    };

    bool sleepUntil(TimePoint deadline, const CancelToken& token);
    void runDetached(std::function<void()> body);
    void post(std::function<void()> work);
    Timer addTimer(Duration delay, Duration interval, std::function<void()> work);
    // Gives the turn back to the main thread and waits to get it again (lock held).
    void yieldAndWait(Worker* worker, std::unique_lock<std::mutex>& lock);
    void wake(Worker* worker);
    Worker* currentWorker() const;
    bool runOneStep();

    class VirtualClock final : public Clock {
      public:
        explicit VirtualClock(VirtualRuntime& runtime) : runtime_(runtime) {}
        TimePoint now() const override { return runtime_.now(); }
        SystemTime wallNow() const override;
        bool sleepUntil(TimePoint deadline, const CancelToken& token) const override {
            return runtime_.sleepUntil(deadline, token);
        }
        void runDetached(std::function<void()> body) const override {
            runtime_.runDetached(std::move(body));
        }

      private:
        VirtualRuntime& runtime_;
    };

    class VirtualQueue final : public MainQueue {
      public:
        explicit VirtualQueue(VirtualRuntime& runtime) : runtime_(runtime) {}
        void post(std::function<void()> work) override { runtime_.post(std::move(work)); }
        [[nodiscard]] Timer postAfter(Duration delay, std::function<void()> work) override {
            return runtime_.addTimer(delay, Duration::zero(), std::move(work));
        }
        [[nodiscard]] Timer every(Duration interval, std::function<void()> work) override {
            return runtime_.addTimer(interval, interval, std::move(work));
        }
        bool isMainThread() const override {
            return std::this_thread::get_id() == runtime_.mainThread_;
        }
        const Clock& clock() const override { return runtime_.clock_; }

      private:
        VirtualRuntime& runtime_;
    };

    std::thread::id mainThread_;
    VirtualClock clock_{*this};
    VirtualQueue queue_{*this};
    SystemTime wallStart_;
    TimePoint start_;
    std::function<void()> beforeTimeMoves_;

    mutable std::mutex mutex_;
    std::condition_variable turn_;
    TimePoint now_;
    Worker* holder_ = nullptr;  // null: the main thread has the turn
    std::deque<Worker*> ready_;
    std::list<std::unique_ptr<Worker>> workers_;
    std::deque<MainWork> mainWork_;
    TimerQueue timers_;
    std::uint64_t sleepSequence_ = 0;
};

}  // namespace nuvrel
