// Which screen holds the pointer and where a global point lies in a screen's view, over
// multi-monitor layouts: screens left of and above the one at the origin (negative
// coordinates), the primary away from the origin, mixed scales, and the edges between screens.

#include <gtest/gtest.h>

#include "ui/ScreenChoice.h"

namespace nuvrel {
namespace {

// A 1920 x 1080 primary at the origin, a 1280 x 1024 screen at scale 2 left of it and lower,
// and a 2560 x 1440 one at scale 1.5 above it; the primary comes first.
const std::vector<ScreenInfo> kLayout = {
    {{0, 0, 1920, 1080}, {0, 30, 1920, 1050}, 1.0},
    {{-1280, 200, 1280, 1024}, {-1280, 200, 1280, 1024}, 2.0},
    {{-320, -1440, 2560, 1440}, {-320, -1440, 2560, 1440}, 1.5},
};

TEST(ScreenChoiceTest, PointerPicksTheScreenWhoseHalfOpenFrameHoldsIt) {
    struct Case {
        Point pointer;
        std::optional<Rect> containing;
        Rect active;
    };
    const Rect primary = kLayout[0].frame, left = kLayout[1].frame, above = kLayout[2].frame;
    const Case cases[] = {
        {{100, 100}, primary, primary},
        {{-1, 500}, left, left},                 // the last column of the left screen
        {{0, 500}, primary, primary},            // the edge belongs to the screen right of it
        {{-1280, 1223}, left, left},             // the left screen's bottom-left pixel
        {{-1280, 1224}, std::nullopt, primary},  // one below it: no screen, the primary
        {{-1281, 500}, std::nullopt, primary},
        {{500, -1}, above, above},             // the last row of the screen above
        {{500, 0}, primary, primary},          // the edge belongs to the screen below it
        {{-320, -1440}, above, above},         // the top-left corner of the whole layout
        {{-100, 100}, std::nullopt, primary},  // in the gap left of the primary, above the left
        {{1920, 100}, std::nullopt, primary},  // right of everything
    };
    for (const auto& c : cases) {
        EXPECT_EQ(screenFrameContaining(kLayout, c.pointer), c.containing)
            << c.pointer.x << "," << c.pointer.y;
        EXPECT_EQ(activeScreenFrame(kLayout, c.pointer), c.active)
            << c.pointer.x << "," << c.pointer.y;
    }
    EXPECT_EQ(activeScreenFrame({}, {0, 0}), std::nullopt);
}

TEST(ScreenChoiceTest, GlobalToViewIsOneTranslationByTheScreensCorner) {
    struct Case {
        Point global;
        Rect frame;
        Point view;
    };
    const Case cases[] = {
        {{250, 300}, kLayout[0].frame, {250, 300}},
        {{-1280, 200}, kLayout[1].frame, {0, 0}},
        {{-1, 1223}, kLayout[1].frame, {1279, 1023}},
        {{0, -1}, kLayout[2].frame, {320, 1439}},
        {{100.5, -1439.25}, kLayout[2].frame, {420.5, 0.75}},
        // A point off the screen keeps its distance from the corner, negative included.
        {{-2000, 100}, kLayout[1].frame, {-720, -100}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(globalToView(c.global, c.frame), c.view) << c.global.x << "," << c.global.y;
    }
}

}  // namespace
}  // namespace nuvrel
