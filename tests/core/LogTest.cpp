#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/Log.h"

using namespace nuvrel;

TEST(LogTest, CaptureSeesFormattedLinesFromAnyThread) {
    LogCapture capture;
    nvLog("[Nuvrel] AX: Extracted %d elements from %s", 3, "Files");
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back([i] { nvLog("[Nuvrel] worker %d", i); });
    for (auto& t : threads) t.join();
    EXPECT_TRUE(capture.contains("[Nuvrel] AX: Extracted 3 elements from Files"));
    EXPECT_EQ(capture.countPrefix("[Nuvrel] worker "), 4u);
    capture.clear();
    EXPECT_TRUE(capture.lines().empty());
}
