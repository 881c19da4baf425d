// The ports' notifications on the private session's X server: another application activated
// (_NET_ACTIVE_WINDOW through openbox) and the screen layout changed (XRandR), each delivered
// on the main queue.

#include <gtest/gtest.h>

#include "LinuxTestSupport.h"
#include "core/runtime/ManualMainQueue.h"

// X11 last: its macros (None, Status, Bool) clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace nuvrel::test {
namespace {

using namespace std::chrono_literals;

class DesktopNotificationsTest : public DesktopTest {
  protected:
    ManualClock clock;
    ManualMainQueue queue{clock};
};

// Activates the window titled `title` through the window manager.
bool activate(const std::string& title) {
    return runProgram({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$",
                       "windowactivate", "--sync"}) == 0;
}

TEST_F(DesktopNotificationsTest, AnotherApplicationBecomingActiveIsReportedOnTheMainQueue) {
    auto first = startProbe({"--title", "Probe one"});
    ASSERT_TRUE(waitForFrontmost(*desktop, first->pid()));
    auto second = startProbe({"--title", "Probe two"});
    ASSERT_TRUE(waitForFrontmost(*desktop, second->pid()));

    std::vector<std::int64_t> frontmostAtReport;
    int markerCalls = 0;
    auto report = [&] {
        EXPECT_TRUE(queue.isMainThread());
        auto app = desktop->workspace().frontmostApplication();
        frontmostAtReport.push_back(app ? app->pid : 0);
    };
    auto subscription = desktop->workspace().observeApplicationActivated(queue, report);
    auto marker = desktop->workspace().observeApplicationActivated(queue, [&] { ++markerCalls; });

    ASSERT_TRUE(activate("Probe one"));
    ASSERT_TRUE(queue.runUntil(
        [&] { return !frontmostAtReport.empty() && frontmostAtReport.back() == first->pid(); },
        10s));
    ASSERT_TRUE(activate("Probe two"));
    ASSERT_TRUE(queue.runUntil([&] { return frontmostAtReport.back() == second->pid(); }, 10s));

    // Once the subscription ends its handler runs no more; the marker shows a report came.
    subscription.reset();
    const auto reports = frontmostAtReport.size();
    const int markers = markerCalls;
    ASSERT_TRUE(activate("Probe one"));
    ASSERT_TRUE(queue.runUntil([&] { return markerCalls > markers; }, 10s));
    queue.runUntilIdle();
    EXPECT_EQ(frontmostAtReport.size(), reports);
}

// Takes the only CRTC off and shrinks the root on a connection of its own; puts both back when
// it goes.
class ShrunkenScreen {
  public:
    ShrunkenScreen() : display_(XOpenDisplay(nullptr)) {}
    ~ShrunkenScreen() {
        if (shrunk_) restore();
        if (resources_) XRRFreeScreenResources(resources_);
        if (crtc_) XRRFreeCrtcInfo(crtc_);
        if (display_) XCloseDisplay(display_);
    }
    bool shrink(int width, int height) {
        if (!display_) return false;
        Window root = DefaultRootWindow(display_);
        resources_ = XRRGetScreenResources(display_, root);
        if (!resources_ || resources_->ncrtc < 1) return false;
        crtcId_ = resources_->crtcs[0];
        crtc_ = XRRGetCrtcInfo(display_, resources_, crtcId_);
        if (!crtc_) return false;
        XWindowAttributes attrs{};
        XGetWindowAttributes(display_, root, &attrs);
        width_ = attrs.width;
        height_ = attrs.height;
        mmWidth_ = DisplayWidthMM(display_, DefaultScreen(display_));
        mmHeight_ = DisplayHeightMM(display_, DefaultScreen(display_));
        XRRSetCrtcConfig(display_, resources_, crtcId_, CurrentTime, 0, 0, None, RR_Rotate_0,
                         nullptr, 0);
        XRRSetScreenSize(display_, root, width, height, width / 4, height / 4);
        XSync(display_, False);
        shrunk_ = true;
        return true;
    }
    void restore() {
        Window root = DefaultRootWindow(display_);
        XRRSetScreenSize(display_, root, width_, height_, mmWidth_, mmHeight_);
        XRRSetCrtcConfig(display_, resources_, crtcId_, CurrentTime, crtc_->x, crtc_->y,
                         crtc_->mode, crtc_->rotation, crtc_->outputs, crtc_->noutput);
        XSync(display_, False);
        shrunk_ = false;
    }

  private:
    Display* display_;
    XRRScreenResources* resources_ = nullptr;
    XRRCrtcInfo* crtc_ = nullptr;
    RRCrtc crtcId_ = 0;
    int width_ = 0, height_ = 0, mmWidth_ = 0, mmHeight_ = 0;
    bool shrunk_ = false;
};

TEST_F(DesktopNotificationsTest, ScreenLayoutChangeIsReportedOnceAndReadAtOnce) {
    auto& windowSystem = desktop->windowSystem();
    const auto before = windowSystem.screens();
    ASSERT_EQ(before.size(), 1u);
    const Size original = before.front().frame.size();

    std::vector<Size> sizesAtReport;
    auto subscription = windowSystem.observeScreenParametersChanged(queue, [&] {
        EXPECT_TRUE(queue.isMainThread());
        auto screens = windowSystem.screens();
        sizesAtReport.push_back(screens.empty() ? Size{} : screens.front().frame.size());
    });

    ShrunkenScreen screen;
    ASSERT_TRUE(screen.shrink(800, 600));
    ASSERT_TRUE(queue.runUntil([&] { return !sizesAtReport.empty(); }, 10s));
    // The port reads the new layout at once, not after its cache has expired.
    EXPECT_EQ(sizesAtReport.front(), (Size{800, 600}));

    screen.restore();
    ASSERT_TRUE(queue.runUntil(
        [&] { return sizesAtReport.size() >= 2 && sizesAtReport.back() == original; }, 10s));
    queue.runUntilIdle();
    // Several X notifications per change, one report each.
    EXPECT_EQ(sizesAtReport, (std::vector<Size>{{800, 600}, original}));
}

}  // namespace
}  // namespace nuvrel::test
