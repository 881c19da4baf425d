// The overlay window on a real X server with openbox and no compositor: clicks pass through it
// to a GTK check box, it stays above a window mapped after it, without a compositor only the
// drawn shapes cover the desktop (a shape mask, not a black screen), and our own captures show
// what lies below the overlay and the feedback window, never them.
#include <xcb/xcb.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cstdio>

#include <gtest/gtest.h>

#include "LinuxTestSupport.h"
#include "platform/linux/atspi/AtspiAttributes.h"
#include "platform/linux/atspi/AtspiConstants.h"
#include "ui/qt/OverlayWidget.h"
#include "ui/qt/QtMainQueue.h"
#include "ui/qt/QtOverlayWindows.h"
#include "ui/qt/X11Stacking.h"

namespace nuvrel::test {
namespace {

using qt::OverlayFrame;

// The widget factory's "checkbutton" boxes come in enabled, disabled and inconsistent
// variants; only an enabled, consistent one toggles on a click. AT-SPI's state set of the
// snapshot tells them apart and says whether the box is CHECKED.
constexpr int kIndeterminate = 32;  // ATSPI_STATE_INDETERMINATE

std::uint64_t statesOf(const FoundElement& e) {
    int index = 0;
    const atspi::AtspiSnapshot* snapshot = atspi::snapshotOf(e.element, index);
    return snapshot ? snapshot->nodes[index].states : 0;
}

// The first enabled, consistent check box titled "checkbutton" with a frame.
const FoundElement* toggleableBox(const std::vector<FoundElement>& elements) {
    for (const FoundElement& e : elements) {
        if (e.role == "AXCheckBox" && e.title == "checkbutton" && e.enabled && e.frame &&
            !atspi::State::has(statesOf(e), kIndeterminate))
            return &e;
    }
    return nullptr;
}

// Whether the check box at `frame` is CHECKED; absent when no such box is in the tree.
std::optional<bool> checkedAt(const std::vector<FoundElement>& elements, const Rect& frame) {
    for (const FoundElement& e : elements) {
        if (e.role == "AXCheckBox" && e.frame && *e.frame == frame)
            return atspi::State::has(statesOf(e), atspi::State::checked);
    }
    return std::nullopt;
}

// Pixels of `image` (whose top-left lies at `origin` on the root) inside `area` of the root.
std::vector<QRgb> pixelsIn(const ImageRef& image, Point origin, const QRect& area) {
    std::vector<QRgb> out;
    if (!image) return out;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const int ix = x - int(origin.x), iy = y - int(origin.y);
            if (ix < 0 || iy < 0 || ix >= image->width || iy >= image->height) continue;
            const std::uint8_t* p = image->pixel(ix, iy);
            out.push_back(qRgb(p[0], p[1], p[2]));
        }
    }
    return out;
}

std::vector<QRgb> pixelsIn(const QImage& screen, const QRect& area) {
    std::vector<QRgb> out;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            out.push_back(screen.pixel(x, y) | 0xff000000);
    }
    return out;
}

class OverlayWindowTest : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (HasFatalFailure()) return;
        static int argc = 1;
        static char name[] = "overlay-window-test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) {
            qputenv("QT_QPA_PLATFORM", "xcb");
            new QApplication(argc, argv);
        }
        queue = std::make_unique<qt::QtMainQueue>();
        windows = std::make_unique<qt::QtOverlayWindows>(*queue, qt::OverlayImages::shared());
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        windows->createOverlay(Rect{0, 0, double(screen.width()), double(screen.height())});
    }
    void TearDown() override {
        windows.reset();
        queue.reset();
        QCoreApplication::processEvents();
    }

    // Pumps the Qt loop until `done` holds (at most 10 s).
    static bool pumpUntil(const std::function<bool()>& done) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

    // A message bubble whose left padding lies on `point`.
    void showBubbleOver(Point point) {
        OverlayFrame frame;
        frame.messageText = "Over the box";
        frame.messageOpacity = 1;
        frame.messagePosition = {point.x - 5, point.y - 12};
        windows->overlayWidget()->showFrame(frame);
        windows->orderOverlayFront();
    }

    QRgb screenPixel(Point p) {
        auto image = desktop->windowSystem().mainDisplayImage();
        if (!image || p.x >= image->width || p.y >= image->height) return 0;
        const std::uint8_t* px = image->pixel(int(p.x), int(p.y));
        return qRgb(px[0], px[1], px[2]);
    }
    // What the screen shows, read past our captures (Qt's own read of the root window).
    static QImage screenImage() {
        return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    }
    static bool isCream(QRgb p) {
        return std::abs(qRed(p) - 252) <= 3 && std::abs(qGreen(p) - 236) <= 3 &&
               std::abs(qBlue(p) - 201) <= 3;
    }

    std::unique_ptr<qt::QtMainQueue> queue;
    std::unique_ptr<qt::QtOverlayWindows> windows;
};

TEST_F(OverlayWindowTest, ClickOnTheShownOverlayReachesTheGtkCheckBoxBelow) {
    auto factory = startWidgetFactory();
    ASSERT_TRUE(waitForFrontmost(*desktop, factory->pid()));
    ASSERT_TRUE(waitForSettledWindow(*desktop, factory->pid()));
    auto elements = waitForTree(*desktop, factory->pid(),
                                [](auto& all) { return toggleableBox(all) != nullptr; });
    const FoundElement* box = toggleableBox(elements);
    ASSERT_TRUE(box);
    const Rect boxFrame = *box->frame;
    const std::optional<bool> before = checkedAt(elements, boxFrame);
    ASSERT_TRUE(before);
    const Point centre = boxFrame.center();

    showBubbleOver(centre);
    // The bubble really covers the box on screen before the click.
    ASSERT_TRUE(pumpUntil([&] { return isCream(screenPixel(centre)); }));
    // The window manager may still be activating the window, which can swallow a first click:
    // click again until the box toggles (it never does if clicks stop at the overlay).
    const auto x = std::to_string(int(centre.x)), y = std::to_string(int(centre.y));
    ASSERT_EQ(runProgram({"xdotool", "mousemove", x, y}), 0);
    std::optional<bool> after;
    for (int attempt = 0; attempt < 4 && after != !*before; ++attempt) {
        ASSERT_EQ(runProgram({"xdotool", "click", "1"}), 0);
        waitForTree(
            *desktop, factory->pid(),
            [&](auto& all) {
                after = checkedAt(all, boxFrame);
                return after == !*before;
            },
            std::chrono::seconds(3));
    }
    EXPECT_EQ(after, !*before);
}

// Top-level windows of the root, bottom to top.
std::vector<xcb_window_t> stacking() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    std::vector<xcb_window_t> out;
    if (auto* reply = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr)) {
        const xcb_window_t* children = xcb_query_tree_children(reply);
        out.assign(children, children + xcb_query_tree_children_length(reply));
        std::free(reply);
    }
    return out;
}

TEST_F(OverlayWindowTest, StaysAboveAWindowMappedAfterIt) {
    showBubbleOver({200, 200});
    const auto overlayId = windows->overlayWidget()->winId();
    ASSERT_TRUE(pumpUntil([&] {
        auto order = stacking();
        return !order.empty() && order.back() == overlayId;
    }));
    const std::size_t before = stacking().size();
    auto probe = startProbe();
    // The probe's frame maps on top; the overlay raises itself above it again.
    EXPECT_TRUE(pumpUntil([&] {
        auto order = stacking();
        return waitForFrontmost(*desktop, probe->pid(), std::chrono::milliseconds(1)) &&
               order.size() > before && order.back() == overlayId;
    }));
}

TEST_F(OverlayWindowTest, WithoutACompositorOnlyTheDrawnShapesCoverTheDesktop) {
    ASSERT_FALSE(qt::compositorRunning());
    // A window behind the bubble, so that "not black" means something.
    auto probe = startProbe();
    ASSERT_TRUE(waitForFrontmost(*desktop, probe->pid()));
    ASSERT_TRUE(waitForSettledWindow(*desktop, probe->pid()));
    const auto windowList = desktop->windowSystem().onScreenWindows();
    ASSERT_TRUE(windowList && !windowList->empty() && windowList->front().bounds);
    const Rect probeFrame = *windowList->front().bounds;
    const Point inside{probeFrame.x + 10, probeFrame.y + 20};
    const Point outside{probeFrame.maxX() - 6, probeFrame.maxY() - 6};
    const QRgb before = screenPixel(outside);
    showBubbleOver(inside);
    ASSERT_TRUE(pumpUntil([&] { return isCream(screenPixel(inside)); }));
    EXPECT_FALSE(windows->overlayWidget()->translucent());
    // Past the bubble the window below still shows, not the overlay's black.
    EXPECT_EQ(screenPixel(outside), before);
    EXPECT_NE(qGray(before), 0);
    const QRect shape = windows->overlayWidget()->mask().boundingRect();
    EXPECT_FALSE(shape.isEmpty());
    EXPECT_LT(shape.width(), 300);
    // Nothing to draw: the window leaves the screen rather than stand there unmasked.
    windows->overlayWidget()->showFrame(OverlayFrame{});
    EXPECT_TRUE(pumpUntil([&] { return !windows->overlayWidget()->isVisible(); }));
}

TEST_F(OverlayWindowTest, CapturesShowTheWindowBelowTheOverlayAndFeedbackWindow) {
    auto factory = startWidgetFactory();
    ASSERT_TRUE(waitForFrontmost(*desktop, factory->pid()));
    ASSERT_TRUE(waitForSettledWindow(*desktop, factory->pid()));
    WindowSystemPort& captures = desktop->windowSystem();
    windows->excludeFromCaptures(captures);
    const auto list = captures.onScreenWindows();
    ASSERT_TRUE(list && !list->empty() && list->front().bounds && list->front().windowId);
    const std::uint32_t window = *list->front().windowId;
    const Rect bounds = *list->front().bounds;
    const Point spot{bounds.x + bounds.width / 2, bounds.y + bounds.height / 2};
    const QRect feedbackArea(int(spot.x) + 120, int(spot.y) + 60, 80, 36);
    const double primaryHeight = QGuiApplication::primaryScreen()->geometry().height();

    // Everything the overlay will draw lies in `watched`.
    const QRect watched(int(spot.x) - 80, int(spot.y) - 40, 320, 160);

    // The window as it looks without the overlay. Keeping the windows' contents off screen
    // makes the application repaint once (black until then), so wait until two captures in a
    // row agree and show more than black.
    ImageRef windowBefore, displayBefore;
    std::vector<QRgb> previous, current;
    QElapsedTimer settling;
    settling.start();
    for (; settling.elapsed() < 10000; previous = current) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        windowBefore = captures.windowImage(window, bounds);
        displayBefore = captures.mainDisplayImage();
        current = pixelsIn(windowBefore, bounds.origin(), watched);
        const bool painted =
            std::any_of(current.begin(), current.end(), [](QRgb p) { return p != qRgb(0, 0, 0); });
        if (painted && current == previous && current == pixelsIn(displayBefore, {0, 0}, watched))
            break;
    }
    ASSERT_EQ(current, previous);
    ASSERT_EQ(current.size(), std::size_t(watched.width() * watched.height()));

    // Every part of the overlay over the window: a bubble, the companion arrow, the buttons.
    OverlayFrame frame;
    frame.messageText = "Over the window";
    frame.messageOpacity = 1;
    frame.messagePosition = {spot.x - 5, spot.y - 12};
    frame.companionVisible = true;
    frame.companionPosition = {spot.x - 40, spot.y + 30};
    frame.arrowOpacity = 1;
    windows->overlayWidget()->showFrame(frame);
    windows->orderOverlayFront();
    windows->showFeedbackWindow(
        Rect{double(feedbackArea.x()), primaryHeight - feedbackArea.bottom() - 1, 80, 36},
        [](const std::string&) {});
    const QRect drawn = windows->overlayWidget()->mask().boundingRect();
    ASSERT_FALSE(drawn.isEmpty());
    ASSERT_TRUE(watched.contains(drawn) && watched.contains(feedbackArea));
    // Both are really on screen: the brand cream, and the buttons over the window.
    QImage buttonsShown;
    ASSERT_TRUE(pumpUntil([&] {
        const QImage screen = screenImage();
        buttonsShown = screen.copy(feedbackArea);
        return isCream(screen.pixel(int(spot.x), int(spot.y))) &&
               pixelsIn(screen, feedbackArea) != pixelsIn(displayBefore, {0, 0}, feedbackArea);
    }));

    QElapsedTimer timer;
    timer.start();
    const ImageRef windowAfter = captures.windowImage(window, bounds);
    const qint64 windowMs = timer.restart();
    const ImageRef displayAfter = captures.mainDisplayImage();
    const qint64 displayMs = timer.elapsed();
    std::printf("captures with our windows stepping aside: window %lld ms, display %lld ms\n",
                static_cast<long long>(windowMs), static_cast<long long>(displayMs));
    ASSERT_TRUE(windowAfter && displayAfter);

    // Where the overlay and the buttons stand, the window's own pixels exactly as before.
    EXPECT_EQ(pixelsIn(windowAfter, bounds.origin(), watched), current);
    EXPECT_EQ(pixelsIn(displayAfter, {0, 0}, watched), current);
    const auto display = pixelsIn(displayAfter, {0, 0}, drawn);
    EXPECT_EQ(std::count_if(display.begin(), display.end(), isCream), 0);
    // Stepping aside for the grab leaves both on screen as they were.
    ASSERT_TRUE(pumpUntil([&] {
        const QImage screen = screenImage();
        return isCream(screen.pixel(int(spot.x), int(spot.y))) &&
               screen.copy(feedbackArea) == buttonsShown;
    }));
}

}  // namespace
}  // namespace nuvrel::test
