#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/Log.h"
#include "platform/sim/SimDesktop.h"
#include "screen/AccessibilityExtractor.h"
#include "screen/ImageCodec.h"
#include "screen/ScreenCapture.h"

using namespace nuvrel;

namespace {

std::string kilobytes(const CapturedScreen& c) {
    return std::to_string(c.jpegData.size() / 1024);
}

class ScreenCaptureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        workspace.setFrontmost(RunningApplication{7, "org.example.Editor", "Editor"});
        windows.setMainDisplay(SimWindowSystem::solidImage(720, 450, 30, 60, 90), Size{360, 225});
        windows.setPrimaryScreenScale(2.0);
    }

    static WindowInfo window(std::int64_t pid, std::optional<Rect> bounds,
                             std::optional<std::uint32_t> number, std::optional<std::string> name) {
        return WindowInfo{pid, bounds, number, std::move(name)};
    }

    std::optional<CapturedScreen> capture() {
        return ScreenCapture::captureActiveWindow(workspace, windows, {});
    }

    static void expectFullDisplay(const std::optional<CapturedScreen>& c, const Rect& frame,
                                  double scale) {
        ASSERT_TRUE(c);
        EXPECT_FALSE(c->isWindowOnly);
        EXPECT_EQ(c->windowTitle, std::nullopt);
        EXPECT_EQ(c->screenFrame, frame);
        EXPECT_DOUBLE_EQ(c->scaleFactor, scale);
    }

    SimDesktop desktop;
    SimWorkspace& workspace = desktop.workspace();
    SimWindowSystem& windows = desktop.windowSystem();
};

TEST_F(ScreenCaptureTest, TakesTheFirstQualifyingWindowOfTheFrontmostApplication) {
    windows.setWindows(std::vector<WindowInfo>{
        window(8, Rect{0, 0, 1000, 800}, 1, "Someone else's"),
        window(7, Rect{10, 10, 100, 500}, 2, "Too narrow"),
        window(7, Rect{10, 10, 500, 100}, 3, "Too short"),
        window(7, std::nullopt, 4, "No bounds"),
        window(7, Rect{10, 10, 900, 700}, std::nullopt, "No number"),
        window(7, Rect{40, 30, 800, 600}, 5, "Document"),
        window(7, Rect{0, 0, 1200, 900}, 6, "Behind"),
    });
    windows.setWindowImage(5, SimWindowSystem::solidImage(1600, 1200, 200, 200, 200));
    LogCapture log;
    const auto c = capture();
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->isWindowOnly);
    EXPECT_EQ(c->windowTitle, "Document");
    EXPECT_EQ(c->screenFrame, (Rect{40, 30, 800, 600}));
    EXPECT_DOUBLE_EQ(c->scaleFactor, 2.0);
    ASSERT_EQ(windows.windowImageRequests().size(), 1u);
    EXPECT_EQ(windows.windowImageRequests()[0].windowId, 5u);
    EXPECT_EQ(windows.windowImageRequests()[0].bounds, (Rect{40, 30, 800, 600}));

    // The JPEG shows the same picture as the bitmap.
    const auto decoded = ImageCodec::decode(c->jpegData);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 1600);
    EXPECT_EQ(decoded->height, 1200);
    EXPECT_NEAR(decoded->pixel(800, 600)[0], 200, 2);
    EXPECT_EQ(c->image->width, 1600);

    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"[Nuvrel] Captured window: Editor (1600x1200, " +
                                       kilobytes(*c) + "KB) bounds=800x600 scale=2.00"});
}

TEST_F(ScreenCaptureTest, ScaleIsTheLargerRatioAndAnUnnamedWindowHasNoTitle) {
    workspace.setFrontmost(RunningApplication{7, "org.example.Editor", std::nullopt});
    windows.setWindows(std::vector<WindowInfo>{window(7, Rect{0, 0, 500, 400}, 9, std::nullopt)});
    windows.setWindowImage(9, SimWindowSystem::solidImage(600, 600, 0, 0, 0));
    LogCapture log;
    const auto c = capture();
    ASSERT_TRUE(c);
    EXPECT_DOUBLE_EQ(c->scaleFactor, 1.5);
    EXPECT_EQ(c->windowTitle, std::nullopt);
    EXPECT_EQ(log.countPrefix("[Nuvrel] Captured window: unknown (600x600, "), 1u);
}

TEST_F(ScreenCaptureTest, FallsBackToTheDisplay) {
    struct Case {
        const char* name;
        std::function<void(SimWorkspace&, SimWindowSystem&)> arrange;
    };
    const Case cases[] = {
        {"a window exactly 100 points wide",
         [](SimWorkspace&, SimWindowSystem& w) {
             w.setWindows(std::vector<WindowInfo>{window(7, Rect{0, 0, 100, 600}, 1, "Narrow")});
             w.setWindowImage(1, SimWindowSystem::solidImage(200, 1200, 0, 0, 0));
         }},
        {"no frontmost application",
         [](SimWorkspace& ws, SimWindowSystem& w) {
             ws.setFrontmost(std::nullopt);
             w.setWindows(std::vector<WindowInfo>{window(7, Rect{0, 0, 800, 600}, 1, "Doc")});
             w.setWindowImage(1, SimWindowSystem::solidImage(800, 600, 0, 0, 0));
         }},
        {"unreadable window list",
         [](SimWorkspace&, SimWindowSystem& w) { w.setWindows(std::nullopt); }},
        {"no window image",
         [](SimWorkspace&, SimWindowSystem& w) {
             w.setWindows(std::vector<WindowInfo>{window(7, Rect{0, 0, 800, 600}, 1, "Doc")});
         }},
        {"no capture permission",
         [](SimWorkspace&, SimWindowSystem& w) {
             w.setWindows(std::vector<WindowInfo>{window(7, Rect{0, 0, 800, 600}, 1, "Doc")});
             w.setWindowImage(1, SimWindowSystem::solidImage(800, 600, 0, 0, 0));
             w.setScreenCaptureAllowed(false);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimDesktop d;
        SimWorkspace& ws = d.workspace();
        ws.setFrontmost(RunningApplication{7, "org.example.Editor", "Editor"});
        SimWindowSystem& w = d.windowSystem();
        w.setMainDisplay(SimWindowSystem::solidImage(720, 450, 0, 0, 0), Size{360, 225});
        c.arrange(ws, w);
        LogCapture log;
        expectFullDisplay(ScreenCapture::captureActiveWindow(ws, w, {}), Rect{0, 0, 360, 225}, 2.0);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.countPrefix("[Nuvrel] Captured full display (720x450, "), 1u);
        EXPECT_NE(log.lines()[0].find("KB) scale=2.00"), std::string::npos);
    }
}

TEST_F(ScreenCaptureTest, DisplayScaleFallsBackToTheBackingScaleThenTwo) {
    windows.setMainDisplay(SimWindowSystem::solidImage(400, 300, 0, 0, 0), Size{400, 300});
    expectFullDisplay(ScreenCapture::captureMainDisplay(windows, {}), Rect{0, 0, 400, 300}, 1.0);

    windows.setMainDisplay(SimWindowSystem::solidImage(300, 200, 0, 0, 0), Size{0, 0});
    windows.setPrimaryScreenScale(1.5);
    auto c = ScreenCapture::captureMainDisplay(windows, {});
    ASSERT_TRUE(c);
    EXPECT_DOUBLE_EQ(c->scaleFactor, 1.5);
    windows.setPrimaryScreenScale(std::nullopt);
    c = ScreenCapture::captureMainDisplay(windows, {});
    ASSERT_TRUE(c);
    EXPECT_DOUBLE_EQ(c->scaleFactor, 2.0);
}

TEST_F(ScreenCaptureTest, NoDisplayImageOrAFailedEncodingGivesNothing) {
    windows.setMainDisplay(nullptr, Size{1440, 900});
    EXPECT_FALSE(capture());
    EXPECT_FALSE(ScreenCapture::captureMainDisplay(windows, {}));

    // A window picture that cannot be encoded ends the capture: no fall-back to the display.
    windows.setMainDisplay(SimWindowSystem::solidImage(720, 450, 0, 0, 0), Size{360, 225});
    auto broken = std::make_shared<Image>();
    broken->width = 800;
    broken->height = 600;
    windows.setWindows(std::vector<WindowInfo>{window(7, Rect{0, 0, 800, 600}, 1, "Doc")});
    windows.setWindowImage(1, broken);
    LogCapture log;
    EXPECT_FALSE(capture());
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace

namespace {

// The red channel of the picture the model would receive, at image pixel (x, y).
int sentRed(const CapturedScreen& c, int x, int y) {
    const auto decoded = ImageCodec::decode(c.jpegData);
    EXPECT_TRUE(decoded);
    return decoded ? decoded->pixel(x, y)[0] : -1;
}

}  // namespace

// A password field's pixels never reach the encoder: the field of the frontmost application
// (labelled or not, however deep) is painted over in the picture and in the JPEG, the rest of
// the window is untouched, and frames that are out of the picture or not numbers do no harm.
TEST_F(ScreenCaptureTest, PasswordFieldsArePaintedOverBeforeEncoding) {
    auto& ax = desktop.accessibility();
    const AXElement app = ax.addApplication(7);
    const AXElement win = ax.addWindow(app, "Sign in", Rect{40, 30, 800, 600});
    const AXElement form = ax.addChild(win, RoleKind::group, "", Rect{40, 30, 800, 600});
    const AXElement password =
        ax.addChild(form, RoleKind::textField, "Password", Rect{140, 130, 100, 20});
    ax.update(password, [](AccessibleNode& n) { n.subrole = SubroleKind::secureTextField; });
    ax.update(password, [](AccessibleNode& n) { n.value = "hunter2"; });
    const AXElement pin = ax.addChild(form, RoleKind::textField, "", Rect{500, 400, 60, 20});
    ax.update(pin, [](AccessibleNode& n) { n.subrole = SubroleKind::secureTextField; });
    const AXElement offscreen =
        ax.addChild(form, RoleKind::textField, "", Rect{-500, -500, 50, 50});
    ax.update(offscreen, [](AccessibleNode& n) { n.subrole = SubroleKind::secureTextField; });
    const AXElement broken = ax.addChild(form, RoleKind::textField, "", Rect{0, 0, 10, 10});
    ax.update(broken, [](AccessibleNode& n) { n.subrole = SubroleKind::secureTextField; });
    ax.update(broken, [](AccessibleNode& n) { n.frame = Rect{0, 0, std::nan(""), 10}; });
    const AXElement name = ax.addChild(form, RoleKind::textField, "Name", Rect{140, 200, 100, 20});
    ax.update(name, [](AccessibleNode& n) { n.value = "Ada"; });

    windows.setWindows(std::vector<WindowInfo>{window(7, Rect{40, 30, 800, 600}, 5, "Sign in")});
    windows.setWindowImage(5, SimWindowSystem::solidImage(1600, 1200, 250, 0, 0));

    const auto c = ScreenCapture::captureActiveWindow(desktop);
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->isWindowOnly);
    // Global (140, 130) is image pixel (200, 200) at two pixels per point.
    for (const auto& [x, y] : {std::pair{200, 200}, {399, 239}, {920, 740}, {1039, 779}}) {
        EXPECT_EQ(c->image->pixel(x, y)[0], 128) << x << "," << y;
    }
    for (const auto& [x, y] : {std::pair{199, 200}, {400, 239}, {200, 380}, {0, 0}}) {
        EXPECT_EQ(c->image->pixel(x, y)[0], 250) << x << "," << y;
    }
    // Away from the edges, where JPEG blurs, the encoded picture agrees.
    EXPECT_NEAR(sentRed(*c, 300, 220), 128, 12);
    EXPECT_NEAR(sentRed(*c, 980, 760), 128, 12);
    EXPECT_NEAR(sentRed(*c, 100, 100), 250, 12);
    EXPECT_NEAR(sentRed(*c, 300, 360), 250, 12);
    // The window system's own picture is shared, never painted.
    EXPECT_EQ(windows.windowImage(5, Rect{40, 30, 800, 600})->pixel(200, 200)[0], 250);

    // The listing names the field but not what it holds; other fields keep their values.
    const auto elements = AccessibilityExtractor::extractElements(ax, workspace);
    bool sawPassword = false;
    for (const auto& e : elements) {
        if (e.label == "Password") {
            sawPassword = true;
            EXPECT_EQ(e.value, std::nullopt);
        }
        if (e.label == "Name") {
            EXPECT_EQ(e.value, std::optional<std::string>("Ada"));
        }
    }
    EXPECT_TRUE(sawPassword);
}

// A read that may have missed fields (cut short, or the search's own limits) hides each window
// of the application whole, and the log says why; other windows stay as they are.
TEST_F(ScreenCaptureTest, AnIncompleteReadHidesTheApplicationsWindowsWhole) {
    auto& ax = desktop.accessibility();
    const AXElement app = ax.addApplication(7);
    ax.addWindow(app, "Unlock", Rect{40, 30, 200, 150});
    // A chain deeper than the search follows, with nothing found on the way.
    AXElement deep = ax.addWindow(app, "Deep", Rect{0, 0, 50, 50});
    for (std::int64_t i = 0; i <= AccessibilityExtractor::maxDepth; ++i)
        deep = ax.addChild(deep, RoleKind::group, "", Rect{0, 0, 50, 50});
    windows.setWindows(std::vector<WindowInfo>{window(7, Rect{40, 30, 200, 150}, 5, "Unlock"),
                                               window(8, Rect{250, 0, 100, 100}, 6, "Other"),
                                               window(7, Rect{300, 150, 50, 50}, 7, "Tool")});
    windows.setWindowImage(5, SimWindowSystem::solidImage(400, 300, 250, 0, 0));

    struct Case {
        const char* name;
        std::optional<std::string> readGap;
        std::string reason;
    };
    const Case cases[] = {
        {"the read stalled", "the application is not answering",
         "the application is not answering"},
        {"the search's own depth limit", std::nullopt, "a deeper tree than the search follows"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ax.setIncompleteRead(7, c.readGap);
        LogCapture log;
        const auto hidden =
            ScreenCapture::hiddenAreas(ax, workspace, windows, ScreenCapture::FieldRead::fresh);
        EXPECT_EQ(hidden, (std::vector<Rect>{Rect{40, 30, 200, 150}, Rect{300, 150, 50, 50}}));
        EXPECT_TRUE(log.contains("[Nuvrel] Capture: Editor could not be read whole (" + c.reason +
                                 "); its windows are painted over"));
        const auto shot = ScreenCapture::captureMainDisplay(desktop);
        ASSERT_TRUE(shot);
        EXPECT_EQ(shot->image->pixel(100, 100)[0], 128);  // (50, 50) in the dialog
        EXPECT_EQ(shot->image->pixel(560, 20)[0], 30);    // (280, 10) in another application's
    }

    // Without a window list, nothing of the picture can be trusted.
    ax.setIncompleteRead(7, "the application is not answering");
    windows.setWindows(std::nullopt);
    const auto everything =
        ScreenCapture::hiddenAreas(ax, workspace, windows, ScreenCapture::FieldRead::fresh);
    ASSERT_EQ(everything.size(), 1u);
    EXPECT_TRUE(everything[0].contains(Point{0, 0}) && everything[0].contains(Point{1e5, 1e5}));
}

// The tree is read once for the front window: captures after it reuse the answer while the same
// window (number, bounds, title) stays in front; another window, or a fresh read, reads again.
TEST_F(ScreenCaptureTest, TheFieldReadIsReusedWhileTheSameWindowIsInFront) {
    auto& ax = desktop.accessibility();
    const AXElement app = ax.addApplication(7);
    const AXElement win = ax.addWindow(app, "Sign in", Rect{40, 30, 800, 600});
    const AXElement password = ax.addChild(win, RoleKind::textField, "", Rect{140, 130, 100, 20});
    ax.update(password, [](AccessibleNode& n) { n.subrole = SubroleKind::secureTextField; });
    const auto front = [&](const char* title, std::uint32_t number) {
        windows.setWindows(
            std::vector<WindowInfo>{window(7, Rect{40, 30, 800, 600}, number, title)});
        windows.setWindowImage(number, SimWindowSystem::solidImage(1600, 1200, 250, 0, 0));
    };
    front("Sign in", 5);
    const std::vector<Rect> field{Rect{140, 130, 100, 20}};
    using Read = ScreenCapture::FieldRead;

    EXPECT_EQ(ScreenCapture::hiddenAreas(ax, workspace, windows, Read::fresh), field);
    EXPECT_EQ(ax.treeReadCount(), 1u);
    ASSERT_TRUE(ScreenCapture::captureActiveWindow(desktop));
    ASSERT_TRUE(ScreenCapture::captureMainDisplay(desktop));
    EXPECT_EQ(ScreenCapture::hiddenAreas(ax, workspace, windows, Read::reuse), field);
    EXPECT_EQ(ax.treeReadCount(), 1u);

    EXPECT_EQ(ScreenCapture::hiddenAreas(ax, workspace, windows, Read::fresh), field);
    EXPECT_EQ(ax.treeReadCount(), 2u);
    front("Sign in - step 2", 5);  // a page of the same window with another title
    ScreenCapture::hiddenAreas(ax, workspace, windows, Read::reuse);
    EXPECT_EQ(ax.treeReadCount(), 3u);
    front("Sign in - step 2", 9);  // another window
    ScreenCapture::hiddenAreas(ax, workspace, windows, Read::reuse);
    EXPECT_EQ(ax.treeReadCount(), 4u);
    // Another application comes to the front without a window: the editor's window still
    // shows, and its field is still hidden (read again, now as an application behind).
    workspace.setFrontmost(RunningApplication{8, "org.example.Other", "Other"});
    EXPECT_EQ(ScreenCapture::hiddenAreas(ax, workspace, windows, Read::reuse), field);
    EXPECT_EQ(ax.treeReadCount(), 6u);  // the new front application's and the editor's
}

// The display picture shows other applications' windows too: their password fields are hidden
// as the front application's are, and an application behind whose read was cut short has its
// windows hidden whole, each with a log line that says why. Windows no picture shows (covered
// by one in front, off the display, outside the front window for a window picture) cost no
// read; reads are reused while the same windows show.
TEST_F(ScreenCaptureTest, OtherApplicationsWindowsHideTheirPasswordFieldsToo) {
    auto& ax = desktop.accessibility();
    ax.addWindow(ax.addApplication(7), "Notes", Rect{0, 0, 200, 150});
    const auto fieldIn = [&](std::int64_t pid, const char* title, const Rect& frame,
                             const Rect& field) {
        const AXElement win = ax.addWindow(ax.addApplication(pid), title, frame);
        const AXElement password = ax.addChild(win, RoleKind::textField, "", field);
        ax.update(password, [](AccessibleNode& n) { n.subrole = SubroleKind::secureTextField; });
    };
    fieldIn(8, "Unlock", Rect{210, 20, 140, 100}, Rect{230, 60, 80, 16});
    fieldIn(9, "Covered", Rect{20, 20, 100, 100}, Rect{30, 30, 50, 16});
    fieldIn(10, "Elsewhere", Rect{2000, 0, 100, 100}, Rect{2010, 10, 50, 16});
    fieldIn(11, "Stopped", Rect{210, 130, 140, 80}, Rect{220, 140, 50, 16});
    ax.setIncompleteRead(11, "the application stopped answering during the read");
    workspace.setRunning({RunningApplication{8, "org.example.Keys", "Keys"},
                          RunningApplication{11, "org.example.Mail", "Mail"}});
    windows.setWindows(std::vector<WindowInfo>{window(7, Rect{0, 0, 200, 150}, 1, "Notes"),
                                               window(8, Rect{210, 20, 140, 100}, 2, "Unlock"),
                                               window(9, Rect{20, 20, 100, 100}, 3, "Covered"),
                                               window(10, Rect{2000, 0, 100, 100}, 4, "Else"),
                                               window(11, Rect{210, 130, 140, 80}, 5, "Stopped")});
    windows.setWindowImage(1, SimWindowSystem::solidImage(400, 300, 250, 0, 0));
    using Read = ScreenCapture::FieldRead;

    LogCapture log;
    const auto shot = ScreenCapture::captureMainDisplay(desktop);
    ASSERT_TRUE(shot);
    EXPECT_EQ(ax.treeReadCount(), 3u);                // Notes, Keys and Mail
    EXPECT_EQ(shot->image->pixel(500, 130)[0], 128);  // (250, 65) in Keys' field
    EXPECT_EQ(shot->image->pixel(500, 200)[0], 30);   // (250, 100) elsewhere in Keys' window
    EXPECT_EQ(shot->image->pixel(660, 400)[0], 128);  // (330, 200) in Mail's window
    EXPECT_EQ(shot->image->pixel(100, 100)[0], 30);   // (50, 50) in Notes, over Covered's field
    EXPECT_EQ(
        log.lines(),
        (std::vector<std::string>{
            "[Nuvrel] Capture: Keys shows 1 password field(s) outside the front window; "
            "painted over",
            "[Nuvrel] Capture: Mail could not be read whole (the application stopped "
            "answering during the read); its windows are painted over",
            "[Nuvrel] Captured full display (720x450, " + kilobytes(*shot) + "KB) scale=2.00"}));

    // Reused while the same windows show; a window that moves is read again.
    EXPECT_EQ(ScreenCapture::hiddenAreas(ax, workspace, windows, Read::reuse).size(), 3u);
    EXPECT_EQ(ax.treeReadCount(), 3u);
    windows.setWindows(std::vector<WindowInfo>{window(7, Rect{0, 0, 200, 150}, 1, "Notes"),
                                               window(8, Rect{210, 22, 140, 100}, 2, "Unlock")});
    EXPECT_EQ(ScreenCapture::hiddenAreas(ax, workspace, windows, Read::reuse),
              (std::vector<Rect>{Rect{230, 60, 80, 16}}));
    EXPECT_EQ(ax.treeReadCount(), 4u);

    // A window picture shares its bounds only with windows in front of it.
    windows.setWindows(std::vector<WindowInfo>{window(8, Rect{210, 20, 140, 100}, 2, "Unlock"),
                                               window(7, Rect{0, 0, 200, 150}, 1, "Notes")});
    EXPECT_TRUE(ScreenCapture::hiddenAreas(ax, workspace, windows, Read::fresh,
                                           ScreenCapture::Picture::window)
                    .empty());
    windows.setWindows(std::vector<WindowInfo>{window(8, Rect{150, 20, 140, 100}, 2, "Unlock"),
                                               window(7, Rect{0, 0, 200, 150}, 1, "Notes")});
    EXPECT_EQ(ScreenCapture::hiddenAreas(ax, workspace, windows, Read::fresh,
                                         ScreenCapture::Picture::window),
              (std::vector<Rect>{Rect{230, 60, 80, 16}}));
}
