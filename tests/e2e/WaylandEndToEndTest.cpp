// The whole road of one question on a headless sway: the application in front runs natively
// on Wayland, Control+Alt is held through the compositor's virtual keyboard while flite speaks
// into the session's null sink, the real `nuvrel` reads the desktop through sway, screencopy
// and AT-SPI, and its answer is read back from grim's capture of the screen. The same road is
// driven with a GTK 3 and a Qt 6 application.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "EndToEndFixture.h"
#include "ModelExchange.h"
#include "ScreenImage.h"
#include "screen/ImageCodec.h"

namespace nuvrel::test {
namespace {

// The road both applications are driven along; the fixtures differ only in the application
// they put in front.
class WaylandRoad : public EndToEndTest {
  protected:
    // One spoken question: one request listing the check box, a picture of the screen without
    // our overlay, and the arrow with its caption beside the check box on the screen.
    void spokenQuestion() {
        ASSERT_TRUE(inSwaySession()) << "run with NUVREL_SESSION_WAYLAND=1";
        modelReplies({pointAtCheckBox("Tick this box to turn the option on.",
                                      "action=click\nis_final_step=true\n")});
        const auto from = ask(kQuestion);
        ASSERT_TRUE(loggedStartingWith("[Nuvrel][I] Result: tier=3 ", from)) << app().log();

        const auto requests = chatRequests();
        ASSERT_EQ(requests.size(), 1u);
        const Json body = Json::parse(requests[0].body, nullptr, false);
        const std::string text = userText(body);
        const std::string listed = "AXCheckBox \"" + desktop_->front.checkBoxTitle + "\"";
        EXPECT_NE(text.find(listed), std::string::npos) << text;
        const auto image = sentImage(body);
        ASSERT_TRUE(image);
        const auto decoded = ImageCodec::decode(image->bytes);
        ASSERT_TRUE(decoded);
        EXPECT_NEAR(double(decoded->width) / decoded->height,
                    desktop_->display.width / desktop_->display.height, 0.02);
        // The listening companion stood on the screen while it was captured: the model is
        // never shown our overlay.
        const auto orange = colourBlobs(*decoded, Brand::barOrange, 30, 30);
        EXPECT_TRUE(orange.empty())
            << "an orange shape at " << orange[0].minX << "," << orange[0].minY;

        EXPECT_TRUE(pointsAtCheckBox()) << lastSeen();
    }

    // Act mode on, a goal, a click on the check box by the virtual pointer, read back over
    // AT-SPI; the second reply names no action and ends the loop.
    void actModeTicksTheCheckBox() {
        ASSERT_TRUE(inSwaySession()) << "run with NUVREL_SESSION_WAYLAND=1";
        auto from = app().output().lineCount();
        pressActKey();
        ASSERT_TRUE(logged("[Nuvrel] Act mode toggled on", from, 10s)) << app().log();
        const auto off = actModeOffAtScopeEnd();
        modelReplies({pointAtCheckBox("Ticking the box beside its label.", "action=click\n"),
                      pointAtCheckBox("The box is ticked.", "")});
        from = ask(kGoal);
        EXPECT_TRUE(checkBoxChecked()) << app().log();
        EXPECT_TRUE(logged("[Nuvrel] Act loop: no action returned at iteration 2", from));
        EXPECT_EQ(chatRequests().size(), 2u);
    }
};

class WaylandGtkTest : public WaylandRoad {
  protected:
    static void SetUpTestSuite() { desktop_ = start(gtkWidgetFactory()); }
};

class WaylandQtTest : public WaylandRoad {
  protected:
    static void SetUpTestSuite() { desktop_ = start(qtProbe()); }
};

TEST_F(WaylandGtkTest, SpokenQuestionIsAnsweredByPointingAtTheCheckBox) {
    spokenQuestion();
}
TEST_F(WaylandGtkTest, ActModeTicksTheCheckBoxThroughTheVirtualPointer) {
    actModeTicksTheCheckBox();
}
TEST_F(WaylandQtTest, SpokenQuestionIsAnsweredByPointingAtTheCheckBox) {
    spokenQuestion();
}
TEST_F(WaylandQtTest, ActModeTicksTheCheckBoxThroughTheVirtualPointer) {
    actModeTicksTheCheckBox();
}

}  // namespace
}  // namespace nuvrel::test
