#pragma once
// The tray icon and its panel. A click on the icon opens the panel next to it (at the pointer
// when the tray host reports no geometry, as StatusNotifier hosts do), clamped to the screen;
// another click on the icon, or a click anywhere outside the panel, closes it. Without a tray
// host the panel is an ordinary small window opened near the pointer, and the log says why.
// Create on the Qt main thread after the QApplication.

#include <QElapsedTimer>
#include <QPoint>
#include <QRect>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "backend/SettingsManager.h"
#include "core/runtime/MainQueue.h"
#include "core/runtime/Task.h"
#include "platform/PointerPressPort.h"
#include "platform/WindowSystemPort.h"
#include "ui/panel/AutoUpdater.h"
#include "ui/panel/PanelBackend.h"
#include "ui/panel/PermissionGuide.h"
#include "ui/panel/StartAtLogin.h"
#include "voice/Transcriber.h"

class QSystemTrayIcon;

namespace nuvrel::qt::panel {

class PanelWidget;

class TrayPanel {
  public:
    struct Services {
        MainQueue& mainQueue;
        std::shared_ptr<SettingsManager> settings;
        std::shared_ptr<Transcriber> transcriber;  // may be null
        // Sign-in, bug reports, clearing the history and the own model's "Test".
        PanelBackend backend = {};
        std::shared_ptr<PermissionGuide> permissionGuide;
        // Builds the updater on the first "Check for Updates"; later checks reuse it. Empty:
        // updates come from the packages.
        std::function<std::shared_ptr<AutoUpdater>()> makeUpdater;
        // Opens a web page (the newer release's) the way every child is started (the
        // workspace's openURL); empty: no page is opened.
        std::function<bool(const std::string& url)> openURL;
        std::function<void()> onSetupComplete;
        std::function<void()> onQuit;
        // Force the no-tray-host window (tests); otherwise asked of the desktop.
        bool forceWindow = false;
        // The desktop's autostart entry behind "Start at login"; empty: no such switch.
        AutostartEntry autostart = {};
        // The captures the open panel is kept out of (it must outlive the panel); null: none.
        WindowSystemPort* captures = nullptr;
        // Presses anywhere on the display, watched while the panel is open (it must outlive
        // the panel); null: only the icon closes the panel.
        PointerPressPort* pointerPresses = nullptr;
    };

    explicit TrayPanel(Services services);
    ~TrayPanel();
    TrayPanel(const TrayPanel&) = delete;
    TrayPanel& operator=(const TrayPanel&) = delete;

    // Opens the panel, or closes it when it is open.
    void toggle();
    void open();
    void close();
    bool isOpen() const;
    bool hasTrayHost() const { return tray_ != nullptr; }
    PanelWidget& panel() { return *panel_; }
    // The icon's place on the screen as the tray host reports it (empty without one).
    QRect iconGeometry() const;
    // Whether presses outside the open panel are being watched.
    bool watchesOutsideClicks() const;

    // Where a panel of `size` goes: below (or above, at the bottom of the screen) the icon's
    // `anchor` rectangle, or at `pointer` when the anchor is empty; inside `screen`.
    static QPoint placement(QSize size, QRect anchor, QPoint pointer, QRect screen);

  private:
    void checkForUpdates();
    // A press somewhere on the display while the panel is open.
    void pressedAt(QPoint point);
    bool belongsToPanel(QPoint point) const;
    // The activation that follows an outside press on an icon of unknown place.
    bool reopensAfterOutsidePress() const;

    Services services_;
    std::unique_ptr<PanelWidget> panel_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::optional<Subscription> outsideClicks_;
    // When a press outside closed the panel: that press may also be the one that activates
    // the icon (hosts that report no icon geometry), which must not open the panel again.
    QElapsedTimer closedByOutsidePress_;
    std::shared_ptr<AutoUpdater> updater_;
    TaskHandle updateTask_;
};

}  // namespace nuvrel::qt::panel
