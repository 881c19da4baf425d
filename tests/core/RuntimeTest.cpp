#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "core/Errors.h"
#include "core/runtime/Clock.h"
#include "core/runtime/ManualMainQueue.h"
#include "core/runtime/Observable.h"
#include "core/runtime/Task.h"
#include "core/runtime/ThreadMainQueue.h"
#include "core/runtime/TrackedClock.h"
#include "core/runtime/WeakCallback.h"
#include "core/runtime/WorkerPool.h"

using namespace nuvrel;
using namespace std::chrono_literals;

TEST(ManualMainQueueTest, TimersFireInDeadlineOrderOnVirtualTime) {
    ManualClock clock;
    ManualMainQueue queue(clock);
    std::vector<std::string> order;
    const auto start = clock.now();
    std::vector<double> firedAt;
    auto late = queue.postAfter(fromSeconds(2), [&] { order.push_back("late"); });
    auto early = queue.postAfter(fromSeconds(1), [&] {
        order.push_back("early");
        firedAt.push_back(toSeconds(clock.now() - start));
        queue.post([&] { order.push_back("posted by early"); });
    });
    auto same = queue.postAfter(fromSeconds(1), [&] { order.push_back("same deadline, later"); });
    auto cancelled = queue.postAfter(fromSeconds(1.5), [&] { order.push_back("cancelled"); });
    cancelled.cancel();
    {
        auto dropped = queue.postAfter(fromSeconds(1.5), [&] { order.push_back("dropped"); });
    }  // destroying the handle cancels it

    queue.advance(fromSeconds(0.999));
    EXPECT_TRUE(order.empty());
    queue.advance(fromSeconds(5));
    EXPECT_EQ(order, (std::vector<std::string>{"early", "posted by early", "same deadline, later",
                                               "late"}));
    EXPECT_DOUBLE_EQ(firedAt.at(0), 1.0);
    EXPECT_DOUBLE_EQ(toSeconds(clock.now() - start), 5.999);
}

TEST(ManualMainQueueTest, RepeatingTimerRunsUntilCancelled) {
    ManualClock clock;
    ManualMainQueue queue(clock);
    int ticks = 0;
    Timer timer;
    timer = queue.every(fromSeconds(1.0 / 60), [&] {
        if (++ticks == 3) timer.cancel();
    });
    queue.advance(fromSeconds(1));
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(queue.hasPendingTimers());
}

TEST(ManualMainQueueTest, WorkersPostAndWaitForTheMainThread) {
    ManualClock clock;
    ManualMainQueue queue(clock);
    EXPECT_TRUE(queue.isMainThread());
    std::atomic<int> result{0};
    std::thread worker([&] {
        EXPECT_FALSE(queue.isMainThread());
        result = queue.invokeAndWait([&] { return queue.isMainThread() ? 42 : -1; });
    });
    EXPECT_TRUE(queue.runUntil([&] { return result.load() != 0; }));
    worker.join();
    EXPECT_EQ(result.load(), 42);
}

TEST(CancelTokenTest, CancelledSleepReturnsAtOnceOnBothClocks) {
    ManualClock manual;
    CancelSource source(manual);
    std::atomic<bool> woke{false};
    bool completed = true;
    std::thread sleeper([&] {
        completed = source.token().sleepFor(fromSeconds(3600));
        woke = true;
    });
    ASSERT_TRUE(manual.waitForSleepers(1));
    source.cancel();
    sleeper.join();
    EXPECT_TRUE(woke);
    EXPECT_FALSE(completed);

    CancelSource systemSource(SystemClock::shared());
    systemSource.cancel();
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(systemSource.token().sleepFor(fromSeconds(3600)));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
    EXPECT_THROW(systemSource.token().throwIfCancelled(), CancellationError);
}

TEST(CancelTokenTest, SleepEndsWhenVirtualTimePassesTheDeadline) {
    ManualClock clock;
    auto task = spawnTask(clock, [](const CancelToken& token) {
        if (!token.sleepFor(fromSeconds(2))) throw CancellationError();
    });
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(fromSeconds(1.9));
    EXPECT_FALSE(task.isFinished());
    clock.advance(fromSeconds(0.2));
    task.get();  // finishes without throwing
}

TEST(TaskTest, CancelMarksAndTheTaskEndsWithCancellationError) {
    ManualClock clock;
    auto task = spawnTask(clock, [](const CancelToken& token) {
        token.sleepFor(fromSeconds(10));
        token.throwIfCancelled();
    });
    ASSERT_TRUE(clock.waitForSleepers(1));
    task.cancel();
    EXPECT_TRUE(task.isCancelled());
    EXPECT_THROW(task.get(), CancellationError);
}

// Quitting waits for the workers a tracked clock started; a worker counts as returned only once
// what it held is gone, so nothing it owned is destroyed after the wait has moved on.
TEST(TrackedClockTest, WaitsForEveryWorkerAndItsCapturesToEnd) {
    TrackedClock clock;
    std::promise<void> release;
    auto released = release.get_future().share();
    auto held = std::make_shared<int>(7);
    std::weak_ptr<int> watch = held;
    auto handle = spawnTask(
        clock, [held = std::move(held), released](const CancelToken&) { released.wait(); });
    clock.runDetached([released] { released.wait(); });

    EXPECT_EQ(clock.runningWorkers(), 2u);
    EXPECT_FALSE(clock.waitForWorkers(20ms));
    release.set_value();
    ASSERT_TRUE(clock.waitForWorkers(10s));
    EXPECT_EQ(clock.runningWorkers(), 0u);
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(handle.isFinished());
}

TEST(WeakCallbackTest, DoesNothingOnceTheOwnerIsGone) {
    struct Owner {
        int calls = 0;
    };
    // The owner's memory outlives its last shared_ptr (the deleter only notes the release), so
    // a callback that ignored the expiry would show up as a changed count, with or without a
    // sanitizer.
    Owner storage;
    bool released = false;
    std::shared_ptr<Owner> owner(&storage, [&](Owner*) { released = true; });
    auto callback = weakCallback(owner, [](Owner& o, int n) { o.calls += n; });
    callback(2);
    EXPECT_EQ(storage.calls, 2);
    owner.reset();
    ASSERT_TRUE(released);
    callback(5);
    EXPECT_EQ(storage.calls, 2);
}

TEST(ObservableTest, ObserversSeeChangesUntilUnsubscribed) {
    Observable<int> value(1);
    std::vector<int> seen;
    {
        auto sub = value.observe([&](const int& v) { seen.push_back(v); });
        value.set(2);
        value.set(2);
    }
    value.set(3);
    EXPECT_EQ(seen, (std::vector<int>{2, 2}));
    EXPECT_EQ(value.get(), 3);
}

TEST(WorkerPoolTest, RunsEverythingAndSurvivesThrowingWork) {
    std::atomic<int> done{0};
    {
        WorkerPool pool(2);
        pool.submit([] { throw std::runtime_error("x"); });
        for (int i = 0; i < 50; ++i) pool.submit([&] { ++done; });
        pool.waitIdle();
        EXPECT_EQ(done.load(), 50);
    }
}

TEST(ThreadMainQueueTest, RunsPostedWorkThenDueTimersInDeadlineOrderUntilQuit) {
    // On the virtual clock every timer is due before run() starts, so the order is the
    // deadlines' alone, whatever the machine's load.
    ManualClock clock;
    ThreadMainQueue queue(clock);
    std::vector<int> order;
    std::thread poster([&] { queue.post([&] { order.push_back(1); }); });
    poster.join();
    auto t1 = queue.postAfter(20ms, [&] { order.push_back(3); });
    auto t0 = queue.postAfter(5ms, [&] { order.push_back(2); });
    auto cancelled = queue.postAfter(10ms, [&] { order.push_back(99); });
    cancelled.cancel();
    auto stop = queue.postAfter(40ms, [&] { queue.quit(7); });
    auto after = queue.postAfter(50ms, [&] { order.push_back(100); });
    clock.advance(1s);
    EXPECT_EQ(queue.run(), 7);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(ThreadMainQueueTest, WaitingLoopWakesForWorkFromAnotherThread) {
    ThreadMainQueue queue;
    std::atomic<bool> running{false};
    queue.post([&] { running = true; });
    std::thread poster([&] {
        // Posted once the loop has gone idle, so only the wake-up can run it.
        while (!running) std::this_thread::yield();
        queue.post([&] { queue.quit(3); });
    });
    EXPECT_EQ(queue.run(), 3);
    poster.join();
}
