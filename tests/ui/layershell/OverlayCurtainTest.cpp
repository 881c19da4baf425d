// The overlay's capture curtain between capture threads and the main thread: a capture goes on
// only once the main thread reports the cleared frames, overlapping captures redraw once after
// the last, a capture on the main thread clears at once, and a main thread that does not answer
// holds a capture only for the bound.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "core/runtime/Clock.h"
#include "core/runtime/ManualMainQueue.h"
#include "ui/layershell/OverlayCurtain.h"

namespace nuvrel::qt {
namespace {

class OverlayCurtainTest : public ::testing::Test {
  protected:
    void SetUp() override {
        curtain->attach({[this](std::function<void()> cleared) {
                             ++clears;
                             drawnWhileClosed = curtain->isClosed();
                             pending = std::move(cleared);
                         },
                         [this] { ++redraws; }});
    }

    ManualClock clock;
    ManualMainQueue queue{clock};
    std::shared_ptr<OverlayCurtain> curtain =
        std::make_shared<OverlayCurtain>(queue, std::chrono::seconds(10));
    int clears = 0, redraws = 0;
    bool drawnWhileClosed = false;
    std::function<void()> pending;  // the compositor's "cleared" answer, held by the test
};

TEST_F(OverlayCurtainTest, ACaptureWaitsForTheClearedFramesAndTheLastOneRedraws) {
    std::atomic<int> copied{0};
    auto capture = [&] {
        curtain->close();
        ++copied;  // the screen is copied here
        curtain->open();
    };
    std::thread first([&] { curtain->close(); });
    ASSERT_TRUE(queue.runUntil([&] { return clears == 1; }));
    EXPECT_TRUE(drawnWhileClosed);
    auto answerFirst = std::move(pending);
    answerFirst();
    first.join();  // it returns once cleared
    EXPECT_TRUE(curtain->isClosed());

    // A second capture overlaps the first.
    std::thread second(capture);
    ASSERT_TRUE(queue.runUntil([&] { return clears == 2; }));
    EXPECT_EQ(copied.load(), 0) << "copied before the compositor had the cleared frames";
    pending();
    second.join();
    EXPECT_EQ(copied.load(), 1);
    queue.runUntilIdle();
    EXPECT_EQ(redraws, 0) << "redrawn while the first capture still copies";

    curtain->open();
    queue.runUntilIdle();
    EXPECT_EQ(redraws, 1);
    EXPECT_FALSE(curtain->isClosed());
    EXPECT_EQ(curtain->lateCaptures(), 0);
}

TEST_F(OverlayCurtainTest, OnTheMainThreadItClearsAtOnce) {
    curtain->close();
    EXPECT_EQ(clears, 1);
    EXPECT_FALSE(pending) << "the main thread waits for the compositor itself";
    curtain->open();
    queue.runUntilIdle();
    EXPECT_EQ(redraws, 1);
}

TEST_F(OverlayCurtainTest, AMainThreadThatDoesNotAnswerHoldsTheCaptureOnlyForTheBound) {
    auto quick = std::make_shared<OverlayCurtain>(queue, std::chrono::milliseconds(20));
    std::thread capture([&] {
        quick->close();
        quick->open();
    });
    capture.join();  // nobody pumps the queue
    EXPECT_EQ(quick->lateCaptures(), 1);
    EXPECT_FALSE(quick->isClosed());
    queue.runUntilIdle();  // the late steps find no surfaces and do nothing
}

}  // namespace
}  // namespace nuvrel::qt
