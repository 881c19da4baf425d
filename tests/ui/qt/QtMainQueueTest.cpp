// The main queue on a real Qt event loop: work posted from workers, one-shot and repeating
// timers, cancellation, and waiting for a main-thread result from a worker.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <thread>

#include "ui/qt/QtMainQueue.h"

namespace nuvrel::qt {
namespace {

struct QtMainQueueTest : ::testing::Test {
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "qt-main-queue-test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }
    // Runs the event loop until `done` holds, at most 5 s.
    static bool pumpUntil(const std::function<bool()>& done) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            10);
        return done();
    }
    QtMainQueue queue;
};

TEST_F(QtMainQueueTest, WorkPostedFromAWorkerRunsOnTheMainThreadInOrder) {
    std::vector<int> order;
    std::atomic<bool> ranOnMain{true};
    std::thread worker([&] {
        EXPECT_FALSE(queue.isMainThread());
        for (int i = 0; i < 3; ++i)
            queue.post([&, i] {
                ranOnMain = ranOnMain && queue.isMainThread();
                order.push_back(i);
            });
    });
    worker.join();
    ASSERT_TRUE(pumpUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(ranOnMain);
}

TEST_F(QtMainQueueTest, TimersRunAfterTheirDelayAndStopWhenCancelled) {
    const TimePoint start = queue.clock().now();
    TimePoint fired{};
    Timer once =
        queue.postAfter(std::chrono::milliseconds(30), [&] { fired = queue.clock().now(); });
    int ticks = 0;
    Timer repeating = queue.every(std::chrono::milliseconds(5), [&] { ++ticks; });
    bool cancelledRan = false;
    Timer cancelled = queue.postAfter(std::chrono::milliseconds(10), [&] { cancelledRan = true; });
    cancelled.cancel();
    ASSERT_TRUE(pumpUntil([&] { return fired != TimePoint{} && ticks >= 4; }));
    EXPECT_GE(fired - start, std::chrono::milliseconds(30));
    repeating.cancel();
    const int stoppedAt = ticks;
    bool later = false;
    Timer probe = queue.postAfter(std::chrono::milliseconds(40), [&] { later = true; });
    ASSERT_TRUE(pumpUntil([&] { return later; }));
    EXPECT_EQ(ticks, stoppedAt);
    EXPECT_FALSE(cancelledRan);
}

TEST_F(QtMainQueueTest, TimersStartedFromAWorkerAndDroppedHandlesNeverRun) {
    std::atomic<int> ran{0};
    Timer kept;
    std::thread worker([&] {
        kept = queue.postAfter(std::chrono::milliseconds(5), [&] { ++ran; });
        // Dropping the handle cancels the work.
        Timer dropped = queue.postAfter(std::chrono::milliseconds(5), [&] { ran += 100; });
    });
    worker.join();
    bool later = false;
    Timer probe = queue.postAfter(std::chrono::milliseconds(30), [&] { later = true; });
    ASSERT_TRUE(pumpUntil([&] { return later; }));
    EXPECT_EQ(ran, 1);
}

TEST_F(QtMainQueueTest, InvokeAndWaitFromAWorkerReturnsTheMainThreadsResult) {
    std::atomic<int> result{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result = queue.invokeAndWait([&] { return queue.isMainThread() ? 42 : -1; });
        done = true;
    });
    ASSERT_TRUE(pumpUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(result, 42);
}

}  // namespace
}  // namespace nuvrel::qt
