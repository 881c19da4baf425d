// The views' animations on the virtual clock: what moves, where it settles, and that nothing
// ticks once everything is still.
#include <gtest/gtest.h>

#include "core/runtime/ManualMainQueue.h"
#include "ui/qt/OverlayAnimator.h"

namespace nuvrel::qt {
namespace {

struct AnimatorTest : ::testing::Test {
    ManualClock clock;
    ManualMainQueue queue{clock};
    std::vector<OverlayFrame> frames;
    OverlayAnimator animator{queue, [this](const OverlayFrame& f) { frames.push_back(f); }};

    static OverlayScene following(Point at) {
        OverlayScene s;
        s.companionActive = true;
        s.cursorPosition = at;
        return s;
    }
    void run(double seconds) {
        for (double t = 0; t < seconds; t += 1.0 / 60) queue.advanceSeconds(1.0 / 60);
    }
};

TEST_F(AnimatorTest, SwitchedOnCompanionAppearsAtOnceAndWaitsStill) {
    animator.setScene(following({100, 100}));
    EXPECT_EQ(animator.frame().companionPosition, (Point{100, 100}));
    run(0.5);  // the arrow's fade-in
    EXPECT_DOUBLE_EQ(animator.frame().arrowOpacity, 1);
    EXPECT_FALSE(animator.animating());
    // The same position published again (every polling tick) neither redraws nor ticks.
    const auto drawn = frames.size();
    animator.setScene(following({100, 100}));
    EXPECT_EQ(frames.size(), drawn);
    EXPECT_FALSE(animator.animating());
}

TEST_F(AnimatorTest, PositionFollowsWithASpringThatOvershootsAndSettles) {
    animator.setScene(following({0, 0}));
    run(0.5);
    animator.setScene(following({100, 0}));
    double furthest = 0;
    for (int i = 0; i < 120; ++i) {
        queue.advanceSeconds(1.0 / 60);
        furthest = std::max(furthest, animator.frame().companionPosition.x);
    }
    // Damping fraction 0.6 overshoots by about 10 %; it comes to rest on the target.
    EXPECT_GT(furthest, 105);
    EXPECT_LT(furthest, 115);
    EXPECT_EQ(animator.frame().companionPosition, (Point{100, 0}));
    EXPECT_FALSE(animator.animating());
}

TEST_F(AnimatorTest, SwitchedOffCompanionVanishesAtOnceAndStopsTicking) {
    OverlayScene s = following({50, 50});
    s.companionState = CompanionStates::Listening{};
    animator.setScene(s);
    run(0.3);
    EXPECT_TRUE(animator.animating());  // the glyph breathes while listening
    s.companionActive = false;
    animator.setScene(s);
    EXPECT_EQ(animator.frame().waveformOpacity, 0);
    EXPECT_EQ(animator.frame().arrowOpacity, 0);
    run(0.1);
    EXPECT_FALSE(animator.animating());
}

TEST_F(AnimatorTest, PointingCaptionGrowsFromHalfSizeAndMessageFadesOver025Seconds) {
    OverlayScene s = following({50, 50});
    animator.setScene(s);
    run(0.3);
    s.companionState = CompanionStates::Pointing{"Save"};
    animator.setScene(s);
    EXPECT_DOUBLE_EQ(animator.frame().captionScale, 0.5);
    EXPECT_EQ(animator.frame().caption, "Save");
    run(0.2);
    EXPECT_DOUBLE_EQ(animator.frame().captionScale, 1);
    EXPECT_DOUBLE_EQ(animator.frame().captionOpacity, 1);

    s.overlayState = OverlayStates::Error{"Oops"};
    animator.setScene(s);
    queue.advanceSeconds(0.125);
    EXPECT_GT(animator.frame().messageOpacity, 0.3);
    EXPECT_LT(animator.frame().messageOpacity, 0.7);
    run(0.2);
    EXPECT_DOUBLE_EQ(animator.frame().messageOpacity, 1);
    // Fading out keeps the text until it is gone.
    s.overlayState = OverlayStates::Hidden{};
    animator.setScene(s);
    queue.advanceSeconds(0.1);
    EXPECT_EQ(animator.frame().messageText, "Oops");
    EXPECT_TRUE(animator.frame().messageIsError);
    run(0.3);
    EXPECT_EQ(animator.frame().messageOpacity, 0);
    EXPECT_FALSE(animator.animating());
}

}  // namespace
}  // namespace nuvrel::qt
