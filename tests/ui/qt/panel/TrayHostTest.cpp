// The tray panel on the private X server with openbox: with a real tray host (trayer) the icon
// is embedded, a click on it opens the panel placed from the icon's geometry, a second click
// closes it, a click inside the panel does not and a click outside does; without a tray host
// the panel is a window opened near the pointer that closes on a click outside it and on being
// activated again. Clicks are real X input (xdotool over XTest).
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include "LinuxTestSupport.h"
#include "platform/linux/desktop/OpenDesktop.h"
#include "platform/sim/SimStores.h"
#include "ui/qt/QtMainQueue.h"
#include "ui/qt/panel/AccountScreen.h"
#include "ui/qt/panel/PanelWidget.h"
#include "ui/qt/panel/TrayPanel.h"

// Last: X11's macros (None, Bool ...) break the headers above.
#include <X11/Xlib.h>

namespace nuvrel::test {
namespace {

using qt::panel::AccountScreen;
using qt::panel::TrayPanel;

class NoPermissions final : public PermissionPort {
  public:
    PermissionStatus check(PermissionStep) override { return {false, "not asked"}; }
    bool openSettings(PermissionStep) override { return false; }
};

// Whether some client owns the tray selection of screen 0 (the host is up).
bool trayHostRunning() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    const Atom selection = XInternAtom(display, "_NET_SYSTEM_TRAY_S0", False);
    const bool owned = XGetSelectionOwner(display, selection) != 0;
    XCloseDisplay(display);
    return owned;
}

// Whether the X server shows `widget`'s window, its client area where Qt says it is.
bool viewableAt(const QWidget& widget) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    const Window window = static_cast<Window>(widget.winId());
    XWindowAttributes attributes{};
    bool placed = false;
    if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable) {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        placed = QPoint(x, y) == widget.geometry().topLeft();
    }
    XCloseDisplay(display);
    return placed;
}

// Pumps the Qt loop until `done` holds (at most `ms`).
bool pumpUntil(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// XTest input is handled in order, so the press lands where the pointer was moved. (No
// --sync: xdotool then waits for a motion that never comes when the pointer is already there.)
bool click(QPoint at) {
    return runProgram({"xdotool", "mousemove", std::to_string(at.x()), std::to_string(at.y()),
                       "click", "1"}) == 0;
}

class TrayHostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(inDesktopSession()) << "run inside scripts/test-session";
        static int argc = 1;
        static char name[] = "tray-host-test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) {
            qputenv("QT_QPA_PLATFORM", "xcb");
            new QApplication(argc, argv);
        }
        queue = std::make_unique<qt::QtMainQueue>();
    }
    void TearDown() override {
        tray.reset();
        queue.reset();
        QCoreApplication::processEvents();
    }
    void makeTray() {
        tray = std::make_unique<TrayPanel>(TrayPanel::Services{
            .mainQueue = *queue,
            .settings = settings,
            .transcriber = nullptr,
            .permissionGuide = std::make_shared<PermissionGuide>(std::make_shared<NoPermissions>()),
            .makeUpdater = {},
            .openURL = {},
            .onSetupComplete = {},
            .onQuit = {},
            .pointerPresses = presses.get(),
        });
    }
    QRect screenArea() const { return QGuiApplication::primaryScreen()->availableGeometry(); }
    // Where the open panel should be, given the icon (or none) and the pointer.
    QPoint expectedPlace(QRect anchor, QPoint pointer) {
        return TrayPanel::placement(tray->panel().size(), anchor, pointer, screenArea());
    }
    // The account screen's mode link: a click inside the panel with a visible effect.
    QPushButton* insideLink() {
        auto* account = dynamic_cast<AccountScreen*>(tray->panel().screenWidget());
        return account ? account->modeLink() : nullptr;
    }
    // Clicks inside the panel and checks it stayed open once the click was handled.
    void clickInsideStaysOpen() {
        QPushButton* link = insideLink();
        ASSERT_TRUE(link);
        // Mapped, and placed where Qt has it, on the X server (the window manager may still
        // be reparenting a newly mapped window).
        ASSERT_TRUE(pumpUntil([&] { return viewableAt(tray->panel()); }));
        const QString before = link->text();
        ASSERT_TRUE(click(link->mapToGlobal(link->rect().center())));
        ASSERT_TRUE(pumpUntil([&] { return link->text() != before; }));
        // The raw press reaches the monitor on its own connection: give it the same chance.
        pumpUntil([] { return false; }, 300);
        EXPECT_TRUE(tray->isOpen());
    }
    void clickOutsideCloses() {
        const QRect panel = tray->panel().frameGeometry();
        QPoint outside(panel.left() > 200 ? 100 : panel.right() + 100, screenArea().center().y());
        ASSERT_FALSE(panel.contains(outside));
        ASSERT_TRUE(click(outside));
        ASSERT_TRUE(pumpUntil([&] { return !tray->isOpen(); }));
    }

    std::unique_ptr<qt::QtMainQueue> queue;
    std::shared_ptr<SettingsManager> settings = std::make_shared<SettingsManager>(
        std::make_shared<SimPreferencesStore>(), std::make_shared<SimSecretStore>());
    std::unique_ptr<PointerPressPort> presses = openPointerPresses();
    std::unique_ptr<TrayPanel> tray;
};

TEST_F(TrayHostTest, IconInARealTrayOpensThePanelBelowItAndClicksCloseIt) {
    auto host = std::make_unique<ChildProcess>(std::vector<std::string>{
        "trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "96",
        "--heighttype", "pixel", "--height", "28", "--SetDockType", "true", "--expand", "false"});
    ASSERT_TRUE(pumpUntil(trayHostRunning)) << "trayer did not take the tray selection";
    ASSERT_TRUE(pumpUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
    makeTray();
    ASSERT_TRUE(tray->hasTrayHost());
    // Embedded: the host gave the icon a place in its strip at the top right.
    ASSERT_TRUE(pumpUntil([&] {
        const QRect icon = tray->iconGeometry();
        return icon.isValid() && !icon.isEmpty() && icon.top() < 28 &&
               icon.left() > screenArea().width() - 96 - 1;
    })) << "icon at "
        << tray->iconGeometry().x() << "," << tray->iconGeometry().y();
    const QRect icon = tray->iconGeometry();

    ASSERT_TRUE(click(icon.center()));
    ASSERT_TRUE(pumpUntil([&] { return tray->isOpen(); }));
    EXPECT_TRUE(tray->watchesOutsideClicks());
    // Below the icon, centred on it and kept inside the screen.
    const QPoint expected = expectedPlace(icon, icon.center());
    EXPECT_GT(expected.y(), icon.bottom());
    ASSERT_TRUE(pumpUntil([&] { return tray->panel().frameGeometry().topLeft() == expected; }))
        << tray->panel().frameGeometry().x() << "," << tray->panel().frameGeometry().y()
        << " expected " << expected.x() << "," << expected.y();

    ASSERT_TRUE(click(icon.center()));  // the icon again: closed
    ASSERT_TRUE(pumpUntil([&] { return !tray->isOpen(); }));
    ASSERT_TRUE(click(icon.center()));
    ASSERT_TRUE(pumpUntil([&] { return tray->isOpen(); }));
    clickInsideStaysOpen();
    clickOutsideCloses();
}

TEST_F(TrayHostTest, WithoutATrayHostThePanelIsAWindowNearThePointer) {
    ASSERT_TRUE(pumpUntil([] { return !trayHostRunning(); }));
    ASSERT_TRUE(pumpUntil([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }));
    makeTray();
    ASSERT_FALSE(tray->hasTrayHost());
    const QPoint pointer(700, 300);
    ASSERT_EQ(runProgram({"xdotool", "mousemove", "700", "300"}), 0);
    ASSERT_TRUE(pumpUntil([&] { return QCursor::pos() == pointer; }));
    tray->toggle();
    ASSERT_TRUE(pumpUntil([&] { return tray->isOpen(); }));
    const QPoint expected = expectedPlace(QRect(), pointer);
    ASSERT_TRUE(pumpUntil([&] { return tray->panel().frameGeometry().topLeft() == expected; }))
        << tray->panel().frameGeometry().x() << "," << tray->panel().frameGeometry().y()
        << " expected " << expected.x() << "," << expected.y();
    clickInsideStaysOpen();
    clickOutsideCloses();
    tray->toggle();
    ASSERT_TRUE(pumpUntil([&] { return tray->isOpen(); }));
    tray->toggle();  // activated again while open: closed
    EXPECT_FALSE(tray->isOpen());
}

}  // namespace
}  // namespace nuvrel::test
