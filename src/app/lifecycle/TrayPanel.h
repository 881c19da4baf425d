#pragma once
// The tray icon and its panel on Qt Widgets. With a tray host the icon toggles the panel;
// without one (a bare X server, GNOME without the extension) the panel opens as a small
// window at the pointer. The panel is a popup: a click outside closes it.

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>

#include "app/lifecycle/StatusPanel.h"

class QWidget;
class QLabel;
class QCheckBox;

namespace nuvrel {

class AppLifecycle;

class TrayPanel final : public QObject, public StatusPanel {
  public:
    static constexpr int kWidth = 272;
    static constexpr int kHeight = 200;

    // `onToggle` is the icon's action; `onQuit` ends the program.
    TrayPanel(AppLifecycle& lifecycle, std::function<void()> onToggle,
              std::function<void()> onQuit);
    ~TrayPanel() override;

    bool isShown() const override;
    void show() override;
    void close() override;

  private:
    void refresh();

    AppLifecycle& lifecycle_;
    std::function<void()> onToggle_;
    std::function<void()> onQuit_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::unique_ptr<QWidget> panel_;
    QLabel* status_ = nullptr;
    QCheckBox* startAtLogin_ = nullptr;
};

}  // namespace nuvrel
