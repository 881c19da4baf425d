// The overlay drawn offscreen and read back pixel by pixel.
#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QImage>

#include "core/Log.h"
#include "ui/qt/OverlayAnimator.h"
#include "ui/qt/OverlayPainter.h"
#include "ui/qt/ViewLayout.h"

namespace nuvrel::qt {
namespace {

const QSize kView(1000, 700);

class OverlayRenderTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "overlay-render-test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
    }

    QImage render(const OverlayScene& scene,
                  std::shared_ptr<const OverlayImages> images = OverlayImages::shared()) {
        OverlayPainter painter(std::move(images));
        return painter.renderFull(OverlayAnimator::settledFrame(scene), kView);
    }

    static OverlayScene scene(Point at, CompanionState state = CompanionStates::Following{}) {
        OverlayScene s;
        s.companionActive = true;
        s.cursorPosition = at;
        s.companionState = std::move(state);
        s.mainScreen = {double(kView.width()), double(kView.height())};
        return s;
    }

    static bool isCream(QRgb p) {
        return qAlpha(p) == 255 && std::abs(qRed(p) - 252) <= 2 && std::abs(qGreen(p) - 236) <= 2 &&
               std::abs(qBlue(p) - 201) <= 2;
    }
};

TEST_F(OverlayRenderTest, ArrowTipLandsOnTheTarget) {
    ASSERT_TRUE(OverlayImages::shared()->found());
    // Where a flight ends: the corner sits cursorTipOffset (4, 2) above-left of the target.
    for (const Point target : {Point{300, 200}, Point{4, 2}, Point{980, 690}}) {
        const QImage image =
            render(scene({target.x - 4, target.y - 2}, CompanionStates::Pointing{""}));
        const QPoint tip(int(target.x), int(target.y));
        EXPECT_GE(qAlpha(image.pixel(tip)), 160) << target.x << "," << target.y;
        // Nothing but the faint shadow up and to the left of the tip.
        if (tip.x() >= 3 && tip.y() >= 3) {
            EXPECT_LT(qAlpha(image.pixel(tip - QPoint(3, 3))), 48) << target.x;
            EXPECT_LT(qAlpha(image.pixel(tip - QPoint(3, 0))), 48) << target.x;
            EXPECT_LT(qAlpha(image.pixel(tip - QPoint(0, 3))), 48) << target.x;
        }
    }
}

TEST_F(OverlayRenderTest, CaptionSitsAtItsOffsetAndMovesLeftAndUpNearTheEdges) {
    struct Case {
        Point at;
        Point offset;  // expected caption offset
    };
    const Case cases[] = {
        {{100, 100}, {24, 10}},    // room right and below
        {{800, 100}, {-236, 10}},  // 800 + 254 >= 1000: to the left
        {{100, 660}, {24, -56}},   // 660 + 60 >= 700: above
        {{800, 660}, {-236, -56}},
    };
    for (const auto& c : cases) {
        const QImage image = render(scene(c.at, CompanionStates::Pointing{"Click Save"}));
        // Inside the bubble's left padding, halfway down its single line.
        const QPoint inBubble(int(c.at.x + c.offset.x + 5), int(c.at.y + c.offset.y + 12));
        EXPECT_TRUE(isCream(image.pixel(inBubble))) << c.at.x << "," << c.at.y;
        // And not on the other side, where it would be without the edge rule.
        const double otherX = c.offset.x > 0 ? -236 : 24;
        const QPoint elsewhere(int(c.at.x + otherX + 5), int(c.at.y + c.offset.y + 12));
        if (QRect(QPoint(0, 0), kView).contains(elsewhere)) {
            EXPECT_FALSE(isCream(image.pixel(elsewhere))) << c.at.x << "," << c.at.y;
        }
    }
}

TEST_F(OverlayRenderTest, ThinkingPillMovesLeftAndUpNearTheEdges) {
    const QImage right = render(scene({100, 100}, CompanionStates::Thinking{}));
    EXPECT_TRUE(isCream(right.pixel(100 + 24 + 5, 100 + 4 + 12)));
    const QImage corner = render(scene({800, 640}, CompanionStates::Thinking{}));
    EXPECT_TRUE(isCream(corner.pixel(800 - 236 + 5, 640 - 86 + 12)));
    EXPECT_FALSE(isCream(corner.pixel(800 + 24 + 5, 640 + 4 + 12)));
}

TEST_F(OverlayRenderTest, StreamedTextKeepsTheLastEightyCharacters) {
    const std::string eighty(80, 'a');
    EXPECT_EQ(ViewLayout::streamedTextShown(eighty), eighty);
    EXPECT_EQ(ViewLayout::streamedTextShown("b" + eighty), "..." + eighty);
    // Characters as a reader counts them: a family emoji and an accented letter are one each.
    const std::string family =
        "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    const std::string accented = "e\xCC\x81";
    std::string seventyNine(79, 'c');
    EXPECT_EQ(ViewLayout::streamedTextShown(family + seventyNine), family + seventyNine);
    EXPECT_EQ(ViewLayout::streamedTextShown(family + accented + seventyNine),
              "..." + accented + seventyNine);
    // Broken UTF-8 from a stream never reaches the painter as it came.
    EXPECT_EQ(ViewLayout::streamedTextShown("ok\xC3"), "ok\xEF\xBF\xBD");

    // Once text streams, it replaces the thinking pill: 80 characters fill two lines of the
    // 400-wide view, far wider than the pill.
    OverlayScene s = scene({100, 100}, CompanionStates::Thinking{});
    const QImage pill = render(s);
    s.streamingText = "b" + eighty;
    const QImage streamed = render(s);
    const QPoint farRight(100 + 24 + 300, 100 + 4 + 8);
    EXPECT_EQ(qAlpha(pill.pixel(farRight)), 0);
    EXPECT_GT(qAlpha(streamed.pixel(farRight)), 200);
}

TEST_F(OverlayRenderTest, InactiveCompanionDrawsNothingButTheMessageStillShows) {
    OverlayScene s = scene({200, 200});
    s.companionActive = false;
    s.overlayState = OverlayStates::Message{"Hello"};
    const QImage image = render(s);
    for (int y = 200; y < 229; ++y)
        for (int x = 200; x < 216; ++x) ASSERT_EQ(qAlpha(image.pixel(x, y)), 0) << x << "," << y;
    EXPECT_TRUE(isCream(image.pixel(200 + 24 + 5, 200 + 4 + 12)));

    s.overlayState = OverlayStates::Error{"No answer"};
    EXPECT_TRUE(isCream(render(s).pixel(200 + 24 + 4, 200 + 4 + 12)));
}

TEST_F(OverlayRenderTest, MissingArtworkWarnsOnceAndTextViewsStillDraw) {
    LogCapture log;
    const auto none = OverlayImages::load(QStringLiteral("/nonexistent/nuvrel-artwork"));
    EXPECT_EQ(
        log.count(
            "[Nuvrel] WARNING: Could not find the artwork folder (/nonexistent/nuvrel-artwork) "
            "— overlay images will be missing"),
        1u);
    EXPECT_FALSE(none->found());
    // No arrow, no listening pill...
    for (const CompanionState& state : {CompanionState{CompanionStates::Following{}},
                                        CompanionState{CompanionStates::Listening{}}}) {
        const QImage image = render(scene({300, 300}, state), none);
        for (int y = 290; y < 360; ++y)
            for (int x = 290; x < 360; ++x) ASSERT_EQ(qAlpha(image.pixel(x, y)), 0);
    }
    // ...but the thinking pill, the caption and the message still draw.
    EXPECT_TRUE(isCream(render(scene({300, 300}, CompanionStates::Thinking{}), none)
                            .pixel(300 + 24 + 5, 300 + 4 + 12)));
    EXPECT_TRUE(isCream(render(scene({300, 300}, CompanionStates::Pointing{"Here"}), none)
                            .pixel(300 + 24 + 5, 300 + 10 + 12)));
    EXPECT_EQ(log.countPrefix("[Nuvrel] WARNING"), 1u);
}

TEST_F(OverlayRenderTest, ListeningShowsTheWaveformInsteadOfTheArrow) {
    const QImage image = render(scene({300, 300}, CompanionStates::Listening{0.5}));
    // The pill's cream left of the glyph, the glyph's dark bars in its middle.
    EXPECT_TRUE(isCream(image.pixel(300 + 6, 300 + 22)));
    const QRgb bar = image.pixel(300 + 10 + 13, 300 + 22);  // the middle bar, full height
    EXPECT_LT(qRed(bar), 60);
    EXPECT_EQ(qAlpha(bar), 255);
}

}  // namespace
}  // namespace nuvrel::qt
