// The overlay window on a real X server with openbox and no compositor: clicks pass through it
// to a GTK check box, it stays above a window mapped after it, and without a compositor only
// the drawn shapes cover the desktop (a shape mask, not a black screen).
#include <xcb/xcb.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include "LinuxTestSupport.h"
#include "ui/qt/OverlayWidget.h"
#include "ui/qt/QtMainQueue.h"
#include "ui/qt/QtOverlayWindows.h"
#include "ui/qt/X11Stacking.h"

namespace nuvrel::test {
namespace {

using qt::OverlayFrame;

// A check box's state as AT-SPI reports it (a number or a flag); absent for anything else.
std::optional<double> checkState(const std::optional<AXValue>& value) {
    if (!value) return std::nullopt;
    if (const auto* d = std::get_if<double>(&*value)) return *d;
    if (const auto* b = std::get_if<bool>(&*value)) return *b ? 1.0 : 0.0;
    return std::nullopt;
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
    auto elements = waitForTree(*desktop, factory->pid(), [](auto& all) {
        auto* box = findElement(all, "AXCheckBox", "checkbutton");
        return box && box->frame && checkState(box->value);
    });
    const FoundElement* box = findElement(elements, "AXCheckBox", "checkbutton");
    ASSERT_TRUE(box && box->frame && checkState(box->value));
    const double before = *checkState(box->value);
    const Point centre = box->frame->center();

    showBubbleOver(centre);
    // The bubble really covers the box on screen before the click.
    ASSERT_TRUE(pumpUntil([&] { return isCream(screenPixel(centre)); }));
    // The window manager may still be activating the window, which can swallow a first click:
    // click again until the box toggles (it never does if clicks stop at the overlay).
    const auto x = std::to_string(int(centre.x)), y = std::to_string(int(centre.y));
    ASSERT_EQ(runProgram({"xdotool", "mousemove", x, y}), 0);
    std::vector<FoundElement> after;
    for (int attempt = 0; attempt < 4; ++attempt) {
        ASSERT_EQ(runProgram({"xdotool", "click", "1"}), 0);
        after = waitForTree(
            *desktop, factory->pid(),
            [&](auto& all) {
                auto* b = findElement(all, "AXCheckBox", "checkbutton");
                return b && checkState(b->value) && *checkState(b->value) != before;
            },
            std::chrono::seconds(3));
        const FoundElement* b = findElement(after, "AXCheckBox", "checkbutton");
        if (b && checkState(b->value) && *checkState(b->value) != before) break;
    }
    const FoundElement* toggled = findElement(after, "AXCheckBox", "checkbutton");
    ASSERT_TRUE(toggled && checkState(toggled->value));
    EXPECT_NE(*checkState(toggled->value), before);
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

}  // namespace
}  // namespace nuvrel::test
