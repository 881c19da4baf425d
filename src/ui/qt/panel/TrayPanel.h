#pragma once
// The tray icon and its panel. A click on the icon opens the panel next to it (at the pointer
// when the tray host reports no geometry, as StatusNotifier hosts do), clamped to the screen.
// Without a tray host the panel is an ordinary small window opened near the pointer, and the
// log says why. Create on the Qt main thread after the QApplication.

#include <QPoint>
#include <QRect>
#include <functional>
#include <memory>
#include <string>

#include "backend/SettingsManager.h"
#include "backend/SupabaseLogger.h"
#include "core/runtime/MainQueue.h"
#include "core/runtime/Task.h"
#include "ui/panel/AutoUpdater.h"
#include "ui/panel/PermissionGuide.h"
#include "voice/Transcriber.h"

class QSystemTrayIcon;

namespace nuvrel::qt::panel {

class PanelWidget;

class TrayPanel {
  public:
    struct Services {
        MainQueue& mainQueue;
        std::shared_ptr<SettingsManager> settings;
        std::shared_ptr<Transcriber> transcriber;        // may be null
        std::shared_ptr<SupabaseLogger> supabaseLogger;  // may be null: no account, no reports
        std::shared_ptr<PermissionGuide> permissionGuide;
        std::shared_ptr<AutoUpdater> updater;  // may be null: updates come from the packages
        // Opens a web page (the newer release's); empty: the desktop's handler through Qt.
        std::function<bool(const std::string& url)> openURL;
        // Whether a model of the user's own is set up; may be empty.
        std::function<bool()> ownModelConfigured;
        std::function<void()> onSetupComplete;
        std::function<void()> onQuit;
        // Force the no-tray-host window (tests); otherwise asked of the desktop.
        bool forceWindow = false;
    };

    explicit TrayPanel(Services services);
    ~TrayPanel();
    TrayPanel(const TrayPanel&) = delete;
    TrayPanel& operator=(const TrayPanel&) = delete;

    void toggle();
    void open();
    void close();
    bool isOpen() const;
    bool hasTrayHost() const { return tray_ != nullptr; }
    PanelWidget& panel() { return *panel_; }

    // Where a panel of `size` goes: below (or above, at the bottom of the screen) the icon's
    // `anchor` rectangle, or at `pointer` when the anchor is empty; inside `screen`.
    static QPoint placement(QSize size, QRect anchor, QPoint pointer, QRect screen);

  private:
    void checkForUpdates();

    Services services_;
    std::unique_ptr<PanelWidget> panel_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    TaskHandle updateTask_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace nuvrel::qt::panel
