// The overlay's layer surfaces on a real headless sway: the overlay shows where the painter puts
// it (grim sees it) but never in our own captures, clicks pass through it to a native Qt window
// below, and the feedback window takes clicks on its buttons only.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "linux/GrimScreen.h"
#include "linux/LinuxTestSupport.h"
#include "platform/linux/wayland/SwayIpc.h"
#include "platform/linux/wayland/SwayWindowSystem.h"
#include "platform/linux/wayland/input/WaylandInput.h"
#include "platform/linux/wayland/screencopy/WlrScreencopy.h"
#include "platform/sim/SimWorkspace.h"
#include "support/TestSupport.h"
#include "ui/OverlayManager.h"
#include "ui/layershell/LayerShellOverlayWindows.h"
#include "ui/qt/OverlayAnimator.h"
#include "ui/qt/OverlayPainter.h"
#include "ui/qt/OverlaySceneSource.h"
#include "ui/qt/QtMainQueue.h"

namespace nuvrel::test {
namespace {

bool isCream(const std::uint8_t* p) {
    return std::abs(p[0] - 252) <= 3 && std::abs(p[1] - 236) <= 3 && std::abs(p[2] - 201) <= 3;
}

// The bounding box of the bubble-cream pixels that were not cream `before` already; empty when
// there are none.
QRect creamArea(const Image& image, const Image* before = nullptr) {
    QRect box;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (isCream(image.pixel(x, y)) && !(before && isCream(before->pixel(x, y))))
                box |= QRect(x, y, 1, 1);
    return box;
}

QRect creamArea(const QImage& image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            const std::uint8_t p[3] = {std::uint8_t(qRed(c)), std::uint8_t(qGreen(c)),
                                       std::uint8_t(qBlue(c))};
            if (qAlpha(c) == 255 && isCream(p)) box |= QRect(x, y, 1, 1);
        }
    return box;
}

std::string describe(const QRect& r) {
    std::ostringstream out;
    out << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    return out.str();
}

class LayerShellOverlay : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(std::getenv("SWAYSOCK") && std::getenv("WAYLAND_DISPLAY"))
            << "run inside NUVREL_SESSION_WAYLAND=1 scripts/test-session";
        static int argc = 1;
        static char name[] = "layer-shell-overlay-test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) {
            // Only fonts and the event loop are needed: the surfaces are our own.
            qputenv("QT_QPA_PLATFORM", "offscreen");
            new QGuiApplication(argc, argv);
        }
        queue = std::make_unique<qt::QtMainQueue>();
        captures = std::make_unique<sway::SwayWindowSystem>(sway::socketPathFromEnvironment(),
                                                            sway::WlrScreencopy::connect());
        std::string pointerError;
        poster = wl::openWaylandEventPoster(pointerError, [this] { return captures->screens(); });
        ASSERT_TRUE(poster) << pointerError;
        std::string error;
        windows = qt::LayerShellOverlayWindows::open(*queue, qt::OverlayImages::shared(), error);
        ASSERT_TRUE(windows) << error;
        windows->excludeFromCaptures(*captures);
    }
    void TearDown() override {
        manager.reset();
        windows.reset();
        poster.reset();
        captures.reset();
        queue.reset();
        QCoreApplication::processEvents();
    }

    void bindManager() {
        manager = OverlayManager::create(*queue, *captures, workspace, *windows);
        windows->bind(*manager);
    }

    // A native Qt window filling the workspace, reporting its input; waits until it is shown.
    std::unique_ptr<ChildProcess> startProbeBelow(Rect& bounds) {
        auto probe = startProbe();  // native on Wayland in a sway session
        EXPECT_TRUE(waitUntil(
            [&] {
                auto list = captures->onScreenWindows();
                if (!list || list->empty() || list->front().ownerPid != probe->pid()) return false;
                bounds = *list->front().bounds;
                return true;
            },
            std::chrono::seconds(20)));
        return probe;
    }

    // Moves to `at` (layout coordinates) and clicks the left button there, through the virtual
    // pointer (the headless sway has no pointing device of its own).
    void click(Point at) {
        using Kind = SyntheticEvent::Kind;
        for (const Kind kind : {Kind::mouseMoved, Kind::leftMouseDown, Kind::leftMouseUp}) {
            auto event = poster->createMouseEvent(kind, at);
            ASSERT_TRUE(event);
            poster->post(*event);
        }
    }

    // Pumps the Qt loop until `done` holds (at most 20 s).
    static bool pumpUntil(const std::function<bool()>& done) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }
    // grim's view of the screen once `wanted` holds for it, pumping meanwhile.
    ImageRef screenWhere(const std::function<bool(const Image&)>& wanted) {
        ImageRef shot;
        pumpUntil([&] {
            shot = grimScreen("HEADLESS-1");
            return shot && wanted(*shot);
        });
        return shot;
    }

    std::unique_ptr<qt::QtMainQueue> queue;
    std::unique_ptr<sway::SwayWindowSystem> captures;
    std::unique_ptr<EventPosterPort> poster;
    std::unique_ptr<qt::LayerShellOverlayWindows> windows;
    SimWorkspace workspace;
    std::shared_ptr<OverlayManager> manager;
};

TEST_F(LayerShellOverlay, ShowsWhereThePainterPutsItButNeverInOurCaptures) {
    bindManager();
    manager->showMessage("Drawn on the overlay layer");
    ASSERT_EQ(windows->overlayOutput(), "HEADLESS-1");
    // The same scene, settled and drawn offscreen over the whole screen.
    const Rect screen = manager->activeFrame();
    ASSERT_EQ(screen, (Rect{0, 0, 1280, 800}));
    qt::OverlayPainter painter(qt::OverlayImages::shared());
    const QImage expected = painter.renderFull(
        qt::OverlayAnimator::settledFrame(qt::overlaySceneOf(*manager, screen.size())),
        QSize(1280, 800));
    const QRect bubble = creamArea(expected);
    ASSERT_GT(bubble.width(), 100);

    ImageRef shown = screenWhere([&](const Image& s) { return creamArea(s) == bubble; });
    ASSERT_TRUE(shown);
    EXPECT_EQ(describe(creamArea(*shown)), describe(bubble));

    // Our own capture shows what lies below; the overlay is back on screen afterwards.
    for (int i = 0; i < 3; ++i) {
        ImageRef ours = captures->mainDisplayImage();
        ASSERT_TRUE(ours);
        EXPECT_EQ(ours->width, 1280);
        EXPECT_TRUE(creamArea(*ours).isEmpty()) << describe(creamArea(*ours));
        EXPECT_TRUE(screenWhere([&](const Image& s) { return creamArea(s) == bubble; }));
    }
    // Captures from worker threads at once: none sees the overlay.
    std::vector<ImageRef> parallel(3);
    std::vector<std::thread> workers;
    for (auto& image : parallel)
        workers.emplace_back([&image, this] { image = captures->mainDisplayImage(); });
    pumpUntil([&] {
        return std::all_of(parallel.begin(), parallel.end(), [](auto& i) { return i != nullptr; });
    });
    for (auto& w : workers) w.join();
    for (const auto& image : parallel) {
        ASSERT_TRUE(image);
        EXPECT_TRUE(creamArea(*image).isEmpty());
    }
    EXPECT_TRUE(screenWhere([&](const Image& s) { return creamArea(s) == bubble; }));

    windows->orderOverlayOut();
    EXPECT_TRUE(screenWhere([&](const Image& s) { return creamArea(s).isEmpty(); }));
}

TEST_F(LayerShellOverlay, ClicksOnTheOverlayReachTheWindowBelow) {
    Rect below;
    auto probe = startProbeBelow(below);
    const ImageRef before = screenWhere([](const Image&) { return true; });
    ASSERT_TRUE(before);
    bindManager();
    // The companion points at the middle of the window, its caption in a cream bubble.
    auto& companion = manager->companionManager();
    companion.toggle();
    manager->orderOverlayFront();
    companion.navigateTo({640, 450}, "Click through me");
    ASSERT_TRUE(pumpUntil([&] {
        return std::holds_alternative<CompanionStates::Pointing>(companion.companionState.get());
    }));
    ImageRef shown =
        screenWhere([&](const Image& s) { return creamArea(s, before.get()).width() > 60; });
    ASSERT_TRUE(shown);
    const QRect caption = creamArea(*shown, before.get());
    ASSERT_GT(caption.width(), 60);
    const QPoint inBubble = caption.center();
    ASSERT_TRUE(below.contains({double(inBubble.x()), double(inBubble.y())})) << describe(caption);

    // The window below reports the press (where its own decorations put it).
    const std::size_t from = probe->lineCount();
    click({double(inBubble.x()), double(inBubble.y())});
    auto press = probe->waitForLine(
        [](const std::string& line) { return line.rfind("press left", 0) == 0; }, from);
    EXPECT_TRUE(press) << "the click stopped at the overlay";
}

TEST_F(LayerShellOverlay, FeedbackButtonsTakeTheirClicksAndNothingElse) {
    Rect below;
    auto probe = startProbeBelow(below);
    const Rect frame{400, 300, 80, 36};
    std::vector<std::string> taps;
    auto show = [&] {
        windows->showFeedbackWindow(frame, [&](const std::string& v) { taps.push_back(v); });
        ASSERT_TRUE(screenWhere([](const Image& s) {
            return isCream(s.pixel(408, 318)) && isCream(s.pixel(472, 318));
        }));
    };
    show();
    // Not in our captures either.
    ImageRef ours = captures->windowImage(0, frame);
    ASSERT_TRUE(ours);
    EXPECT_TRUE(creamArea(*ours).isEmpty());

    // The capsule's corner lies outside the buttons: that click goes to the window below.
    std::size_t from = probe->lineCount();
    click({401, 301});
    EXPECT_TRUE(probe->waitForLine(
        [](const std::string& line) { return line.rfind("press left", 0) == 0; }, from));
    EXPECT_TRUE(taps.empty());

    from = probe->lineCount();
    click({424, 318});  // thumbs up
    ASSERT_TRUE(pumpUntil([&] { return !taps.empty(); }));
    EXPECT_EQ(taps, std::vector<std::string>{"good"});
    windows->closeFeedbackWindow();
    EXPECT_TRUE(screenWhere([](const Image& s) { return !isCream(s.pixel(408, 318)); }));

    show();
    click({456, 318});  // thumbs down
    ASSERT_TRUE(pumpUntil([&] { return taps.size() == 2; }));
    EXPECT_EQ(taps.back(), "bad");
    // Neither button click reached the window below.
    EXPECT_EQ(probe->lineCount(), from);
}

// Last: it leaves a second output behind for the rest of this session.
TEST_F(LayerShellOverlay, SurfacesGoOnTheOutputHoldingTheirFrameAtItsScale) {
    sway::SwayIpc ipc(sway::socketPathFromEnvironment());
    ASSERT_TRUE(ipc.command("create_output").at(0).success);
    std::string added;
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& s : ipc.outputs())
            if (s.name != "HEADLESS-1") added = s.name;
        return !added.empty();
    }));
    ASSERT_TRUE(ipc.command("output " + added + " resolution 1000x600 position 1280 0 scale 2")
                    .at(0)
                    .success);
    // The overlay follows its frame onto the new output once the compositor has announced it.
    windows->createOverlay({1280, 0, 500, 300});
    windows->orderOverlayFront();
    EXPECT_TRUE(pumpUntil([&] {
        windows->setOverlayFrame({1280, 0, 500, 300});
        return windows->overlayOutput() == added;
    }));
    windows->setOverlayFrame({0, 0, 1280, 800});
    EXPECT_EQ(windows->overlayOutput(), "HEADLESS-1");

    // The feedback buttons 20 points right of the output's left edge, drawn in its pixels.
    std::vector<std::string> taps;
    windows->showFeedbackWindow({1300, 100, 80, 36},
                                [&](const std::string& v) { taps.push_back(v); });
    ImageRef shot;
    EXPECT_TRUE(pumpUntil([&] {
        shot = grimScreen(added);
        return shot && shot->width == 1000 && isCream(shot->pixel(2 * 28, 2 * 118)) &&
               isCream(shot->pixel(2 * 92, 2 * 118));
    }));
    ASSERT_TRUE(shot);
    EXPECT_FALSE(isCream(shot->pixel(2 * 18, 2 * 118))) << "left of the capsule";
    click({1356, 118});  // thumbs down
    EXPECT_TRUE(pumpUntil([&] { return taps == std::vector<std::string>{"bad"}; }));
    windows->closeFeedbackWindow();

    // The overlay there draws in the output's own pixels, as sharp as the painter's picture at
    // twice the scale (an upscaled picture would blur the text's edges).
    bindManager();
    manager->showMessage("Sharp on a scaled screen");
    windows->setOverlayFrame({1280, 0, 500, 300});  // as if the pointer had moved there
    ASSERT_EQ(windows->overlayOutput(), added);
    qt::OverlayPainter painter(qt::OverlayImages::shared(), 2);
    const qt::OverlayLayer layer = painter.render(
        qt::OverlayAnimator::settledFrame(qt::overlaySceneOf(*manager, {500, 300})), false);
    QImage expected(1000, 600, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    {
        QImage pixels = layer.image;
        pixels.setDevicePixelRatio(1);
        QPainter p(&expected);
        p.drawImage(layer.origin * 2, pixels);
    }
    const QRect bubble = creamArea(expected);
    ASSERT_GT(bubble.width(), 200);
    EXPECT_TRUE(pumpUntil([&] {
        shot = grimScreen(added);
        return shot && creamArea(*shot) == bubble;
    })) << describe(shot ? creamArea(*shot) : QRect())
        << " != " << describe(bubble);
    int differing = 0;
    for (int y = bubble.top(); y <= bubble.bottom(); ++y)
        for (int x = bubble.left(); x <= bubble.right(); ++x) {
            const QRgb c = expected.pixel(x, y);
            const std::uint8_t e[3] = {std::uint8_t(qRed(c)), std::uint8_t(qGreen(c)),
                                       std::uint8_t(qBlue(c))};
            if ((qAlpha(c) == 255 && isCream(e)) != isCream(shot->pixel(x, y))) ++differing;
        }
    EXPECT_LT(differing, bubble.width() * bubble.height() / 200);
}

}  // namespace
}  // namespace nuvrel::test
