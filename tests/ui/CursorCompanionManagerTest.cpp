// The companion cursor on the virtual clock: following, flights to a target and back, their
// clamps and arcs, and what an inactive companion does (nothing, with no timer).

#include <gtest/gtest.h>

#include <cmath>

#include "core/runtime/ManualMainQueue.h"
#include "platform/sim/SimWindowSystem.h"
#include "ui/CursorCompanionManager.h"

namespace nuvrel {
namespace {

using namespace CompanionStates;
constexpr double tick = CursorCompanionManager::tickInterval;

class CompanionTest : public ::testing::Test {
  protected:
    // The primary screen, 1440 x 900, and a second one to its right (global coordinates).
    static constexpr Rect primary{0, 0, 1440, 900};
    static constexpr Rect second{1440, 0, 1920, 1080};

    void SetUp() override {
        windowSystem.setScreens({{primary, primary, 1.0}, {second, second, 1.0}});
        pointAt({500, 400});
        companion = CursorCompanionManager::create(queue, windowSystem);
    }
    // Puts the pointer at `view` in the primary screen's view coordinates.
    void pointAt(Point view) { windowSystem.setPointerLocation(view); }
    void advance(double seconds) { queue.advanceSeconds(seconds); }
    // Exactly `n` tick intervals, so that timers started now run exactly n times.
    void ticks(int n) { queue.advance(n * CursorCompanionManager::tickDuration()); }
    // Ticks until the running flight has ended.
    void flyToEnd() {
        for (int i = 0; i < 200 && companion->isFlying(); ++i) ticks(1);
    }
    // Switches on and puts the companion at `position` (following).
    void activateAt(Point position) {
        pointAt({position.x - 32, position.y - 24});
        companion->toggle();
        ASSERT_EQ(companion->cursorPosition.get(), position);
    }

    ManualClock clock;
    ManualMainQueue queue{clock};
    SimWindowSystem windowSystem;
    std::shared_ptr<CursorCompanionManager> companion;
};

TEST_F(CompanionTest, InactiveCompanionRunsNoTimerAndIgnoresFlights) {
    EXPECT_FALSE(queue.hasPendingTimers());
    companion->navigateTo({900, 600}, "Save");
    companion->returnToCursor();
    advance(3);
    EXPECT_EQ(companion->companionState.get(), CompanionState{Following{}});
    EXPECT_EQ(companion->cursorPosition.get(), (Point{0, 0}));
    EXPECT_FALSE(queue.hasPendingTimers());

    // On, then off again: the polling timer goes with it.
    companion->toggle();
    EXPECT_TRUE(queue.hasPendingTimers());
    companion->toggle();
    EXPECT_FALSE(queue.hasPendingTimers());
}

TEST_F(CompanionTest, FollowsThePointerWithItsOffsetWhileActive) {
    companion->toggle();
    EXPECT_EQ(companion->cursorPosition.get(), (Point{532, 424}));  // snapped at once
    pointAt({100, 50});
    ticks(1);
    EXPECT_EQ(companion->cursorPosition.get(), (Point{132, 74}));
    // Switched off, it stays where it was.
    companion->toggle();
    pointAt({700, 700});
    advance(1);
    EXPECT_EQ(companion->cursorPosition.get(), (Point{132, 74}));
}

struct FlightCase {
    bool returning;
    double distance;
    double duration;
    double arc;
};

TEST_F(CompanionTest, FlightDurationsAndArcsStayWithinTheirClamps) {
    const FlightCase cases[] = {
        {false, 320, 0.6, 64},   {false, 800, 1.0, 80}, {false, 2000, 1.4, 80},
        {false, 500, 0.625, 80}, {false, 200, 0.6, 40}, {true, 200, 0.4, 30},
        {true, 480, 0.6, 50},    {true, 1000, 0.8, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.returning ? "return " : "flight ") << c.distance);
        companion = CursorCompanionManager::create(queue, windowSystem);
        activateAt({100, 300});
        if (c.returning) {
            companion->companionState.set(Pointing{"x"});
            companion->cursorPosition.set({100 + c.distance, 300});
            companion->returnToCursor();
        } else {
            const Point tip = CursorCompanionManager::cursorTipOffset;
            companion->navigateTo({100 + c.distance + tip.x, 300 + tip.y}, "x");
        }
        const Point start = companion->flightStart(), end = companion->flightEnd();
        EXPECT_NEAR(std::hypot(end.x - start.x, end.y - start.y), c.distance, 1e-9);
        EXPECT_DOUBLE_EQ(companion->flightDuration(), c.duration);
        EXPECT_EQ(companion->flightControl(),
                  (Point{(start.x + end.x) / 2, (start.y + end.y) / 2 - c.arc}));
        EXPECT_EQ(companion->companionState.get(), CompanionState{Navigating{}});
        EXPECT_EQ(companion->isReturning(), c.returning);

        // Still flying one tick before the end, landed on the first tick at or past it.
        int ticksToEnd = 0;
        while (toSeconds(ticksToEnd * CursorCompanionManager::tickDuration()) < c.duration)
            ++ticksToEnd;
        ticks(ticksToEnd - 1);
        EXPECT_TRUE(companion->isFlying());
        ticks(1);
        EXPECT_FALSE(companion->isFlying());
        EXPECT_EQ(companion->cursorPosition.get(), end);
        companion->toggle();
    }
}

TEST_F(CompanionTest, FlightSwellsAndLeansThenLandsTheTipExactlyOnTheTarget) {
    activateAt({100, 300});
    std::vector<double> scales;
    auto watch = companion->flightScale.observe([&](const double& s) { scales.push_back(s); });
    companion->navigateTo({904, 302}, "Click Save");  // 800 points right: one second
    ASSERT_DOUBLE_EQ(companion->flightDuration(), 1.0);

    // Early on the heading points up and right (y down: a negative angle).
    ticks(5);
    EXPECT_LT(companion->rotation.get(), -0.05);
    EXPECT_GT(companion->flightScale.get(), 1.0);
    // Half way (t = 0.5) the companion is at the curve's top and heads level.
    ticks(25);
    EXPECT_NEAR(companion->cursorPosition.get().x, 500, 0.01);
    EXPECT_NEAR(companion->cursorPosition.get().y, 300 - 40, 0.01);  // half the 80-point arc
    EXPECT_NEAR(companion->flightScale.get(), 1.3, 1e-6);
    EXPECT_NEAR(companion->rotation.get(), 0, 1e-6);

    advance(1);
    EXPECT_EQ(companion->cursorPosition.get(), (Point{900, 300}));  // target - (4, 2)
    EXPECT_EQ(companion->flightScale.get(), 1.0);
    EXPECT_EQ(companion->rotation.get(), 0.0);
    EXPECT_EQ(companion->companionState.get(), CompanionState{Pointing{"Click Save"}});
    EXPECT_FALSE(companion->isFlying());
    double peak = 0;
    for (double s : scales) peak = std::max(peak, s);
    EXPECT_LE(peak, 1.3 + 1e-9);
}

TEST_F(CompanionTest, SwitchingOffMidFlightStopsWhereItIs) {
    activateAt({100, 300});
    companion->navigateTo({904, 302}, "Save");
    ticks(20);
    const Point midway = companion->cursorPosition.get();
    ASSERT_NE(midway, (Point{100, 300}));
    companion->toggle();
    EXPECT_EQ(companion->flightScale.get(), 1.0);
    EXPECT_EQ(companion->rotation.get(), 0.0);
    EXPECT_FALSE(queue.hasPendingTimers());
    advance(2);
    EXPECT_EQ(companion->cursorPosition.get(), midway);
    EXPECT_EQ(companion->companionState.get(), CompanionState{Navigating{}});  // state untouched
}

TEST_F(CompanionTest, ReturnFliesToWhereThePointerWasThenFollowsAgain) {
    activateAt({100, 300});
    companion->navigateTo({604, 302}, "Here");
    advance(1);
    ASSERT_EQ(companion->companionState.get(), CompanionState{Pointing{"Here"}});
    // While pointing the companion stays on its result whatever the pointer does.
    pointAt({300, 300});
    advance(0.5);
    EXPECT_EQ(companion->cursorPosition.get(), (Point{600, 300}));

    companion->returnToCursor();
    EXPECT_EQ(companion->flightEnd(), (Point{332, 324}));
    pointAt({310, 310});  // later movement does not move the flight's end
    flyToEnd();
    EXPECT_EQ(companion->companionState.get(), CompanionState{Following{}});
    EXPECT_FALSE(companion->isReturning());
    EXPECT_EQ(companion->cursorPosition.get(), (Point{332, 324}));
    ticks(2);
    EXPECT_EQ(companion->cursorPosition.get(), (Point{342, 334}));
}

TEST_F(CompanionTest, ReturnStartedDuringAFlightReplacesIt) {
    activateAt({100, 300});
    companion->navigateTo({1304, 302}, "Far");
    ticks(10);
    companion->returnToCursor();
    advance(3);
    // Only the return flew: the first flight never lands and points.
    EXPECT_EQ(companion->companionState.get(), CompanionState{Following{}});
    EXPECT_EQ(companion->cursorPosition.get(), (Point{100, 300}));
}

TEST_F(CompanionTest, ReturningCompanionGivesUpWhenThePointerMovesMoreThan100PointsAway) {
    struct Case {
        double pointerMove;
        bool cancelled;
    };
    for (const Case c : {Case{150, true}, Case{40, false}}) {
        SCOPED_TRACE(c.pointerMove);
        companion = CursorCompanionManager::create(queue, windowSystem);
        activateAt({100, 300});
        companion->companionState.set(Pointing{"x"});
        companion->cursorPosition.set({700, 300});
        companion->returnToCursor();
        ticks(3);
        // The orchestrator takes over the state (a new press) while the return still flies.
        companion->companionState.set(Listening{0});
        const Point before = companion->cursorPosition.get();
        pointAt({before.x - 32 + c.pointerMove, before.y - 24});
        ticks(1);
        EXPECT_EQ(companion->isFlying(), !c.cancelled);
        EXPECT_EQ(companion->isReturning(), !c.cancelled);
        EXPECT_EQ(companion->companionState.get(),
                  c.cancelled ? CompanionState{Following{}} : CompanionState{Listening{0}});
        companion->toggle();
    }
}

TEST_F(CompanionTest, AnotherScreenIsReportedOnceAndPositionsAreRelativeToIt) {
    int changes = 0;
    companion->onScreenChanged = [&] { ++changes; };
    companion->toggle();
    ticks(10);
    EXPECT_EQ(changes, 0);  // the start screen is not a change
    // Onto the second screen: (1500, 80) in global coordinates is (60, 80) on it.
    windowSystem.setPointerLocation({1500, 80});
    ticks(30);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(companion->pointerInView(), (Point{60, 80}));
    EXPECT_EQ(companion->cursorPosition.get(), (Point{92, 104}));
    // On the edge between the two screens the pointer belongs to the second only.
    windowSystem.setPointerLocation({1440, 500});
    ticks(1);
    EXPECT_EQ(changes, 1);
    pointAt({100, 100});
    ticks(1);
    EXPECT_EQ(changes, 2);
}

TEST_F(CompanionTest, PointingNeitherFollowsNorCountsKeepAlives) {
    int keepAlives = 0;
    companion->onKeepAlive = [&] { ++keepAlives; };
    companion->toggle();
    ticks(29);
    EXPECT_EQ(keepAlives, 0);
    ticks(1);
    EXPECT_EQ(keepAlives, 1);  // every 30th tick: every half second

    companion->companionState.set(Pointing{"Here"});
    const Point resting = companion->cursorPosition.get();
    pointAt({50, 50});
    advance(2);
    EXPECT_EQ(keepAlives, 1);
    EXPECT_EQ(companion->cursorPosition.get(), resting);

    // Listening and thinking track the pointer and count, as following does.
    companion->companionState.set(Thinking{});
    ticks(30);
    EXPECT_EQ(keepAlives, 2);
    EXPECT_EQ(companion->cursorPosition.get(), (Point{82, 74}));
}

TEST_F(CompanionTest, GoneManagerLeavesNoWorkBehind) {
    activateAt({100, 300});
    companion->navigateTo({904, 302}, "Save");
    companion.reset();
    EXPECT_FALSE(queue.hasPendingTimers());
    advance(2);
}

}  // namespace
}  // namespace nuvrel
