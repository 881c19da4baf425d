// The act loop's caption courier with its detached work held by the test, so every
// interleaving of sends and deliveries is chosen here.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/runtime/CancelToken.h"
#include "core/runtime/Clock.h"
#include "reasoning/CaptionCourier.h"

namespace nuvrel {
namespace {

struct Harness {
    CancelSource source{SystemClock::shared()};
    std::deque<std::function<void()>> work;  // started, not yet run
    std::vector<std::string> delivered;
    std::function<void(const std::string&)> whileDelivering;
    CaptionCourier courier{[this](const std::string& caption) {
                               delivered.push_back(caption);
                               if (whileDelivering) whileDelivering(caption);
                           },
                           [this](std::function<void()> w) { work.push_back(std::move(w)); },
                           source.token()};

    void runAll() {
        while (!work.empty()) {
            auto next = std::move(work.front());
            work.pop_front();
            next();
        }
    }
};

TEST(CaptionCourierTest, NewestWaitingCaptionOnlyOneWorkAtATime) {
    Harness h;
    h.courier.send("Cl");
    h.courier.send("Click");
    h.courier.send("Click Save");
    EXPECT_EQ(h.work.size(), 1u);
    h.runAll();
    EXPECT_EQ(h.delivered, (std::vector<std::string>{"Click Save"}));

    // Sent while a delivery is in hand: the same work carries on with the newest one.
    h.whileDelivering = [&](const std::string& caption) {
        if (caption == "Click Save.") {
            h.courier.send("Click Save. Then");
            h.courier.send("Click Save. Then Open.");
        }
    };
    h.courier.send("Click Save.");
    EXPECT_EQ(h.work.size(), 1u);
    h.runAll();
    EXPECT_EQ(h.delivered,
              (std::vector<std::string>{"Click Save", "Click Save.", "Click Save. Then Open."}));

    // The same text again (the action block repeats the caption so far) is not sent.
    h.courier.send("Click Save. Then Open.");
    EXPECT_TRUE(h.work.empty());
}

TEST(CaptionCourierTest, NothingIsDeliveredOnceCancelledOrClosed) {
    {
        Harness h;
        h.courier.send("Click Save");
        h.source.cancel();
        h.runAll();
        EXPECT_TRUE(h.delivered.empty());
    }
    {
        Harness h;
        h.courier.send("Click Save");
        h.courier.close();
        h.runAll();
        h.courier.send("Click Open");
        h.runAll();
        EXPECT_TRUE(h.delivered.empty());
    }
    {
        // A throwing interface loses only its own delivery.
        Harness h;
        h.whileDelivering = [](const std::string& caption) {
            if (caption == "boom") throw std::runtime_error("no overlay");
        };
        h.courier.send("boom");
        h.runAll();
        h.courier.send("Click Save");
        h.runAll();
        EXPECT_EQ(h.delivered, (std::vector<std::string>{"boom", "Click Save"}));
    }
}

}  // namespace
}  // namespace nuvrel
