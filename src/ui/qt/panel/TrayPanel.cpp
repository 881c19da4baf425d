#include "ui/qt/panel/TrayPanel.h"
#include "core/UserTexts.h"

#include <QApplication>
#include <QCursor>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWindow>
#include <algorithm>

#include "core/Log.h"
#include "reasoning/ModelServerCheck.h"
#include "ui/qt/panel/PanelIcon.h"
#include "ui/qt/panel/PanelWidget.h"
#include "ui/qt/panel/UpdateDialog.h"

namespace nuvrel::qt::panel {

namespace {
constexpr int kGap = 4;
}

TrayPanel::TrayPanel(Services services) : services_(std::move(services)) {
    const PanelBackend& backend = services_.backend;
    PanelContext context{
        services_.mainQueue,
        services_.settings,
        services_.transcriber,
        AccountForm::create(services_.mainQueue, services_.settings, backend.account),
        BugReportForm::create(services_.mainQueue, backend.bugReports),
        SetupModel::create(services_.mainQueue, services_.permissionGuide),
        services_.onSetupComplete,
        services_.onQuit,
        [this] { checkForUpdates(); }};
    if (backend.modelServer) {
        context.ownModel =
            OwnModelForm::create(services_.mainQueue, services_.settings, backend.modelServer);
    }
    context.backendConfigured = backend.backendConfigured;
    context.startAtLogin = std::make_shared<StartAtLoginSwitch>(services_.autostart);
    if (backend.history) context.history = std::make_shared<HistoryClearing>(backend.history);
    panel_ = std::make_unique<PanelWidget>(std::move(context));
    panel_->setWindowIcon(appIcon());
    panel_->setWindowTitle(QString::fromUtf8(texts::appName));

    if (!services_.forceWindow && QSystemTrayIcon::isSystemTrayAvailable()) {
        panel_->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        tray_ = std::make_unique<QSystemTrayIcon>(trayIcon());
        tray_->setToolTip(QString::fromUtf8(texts::appName));
        QObject::connect(
            tray_.get(), &QSystemTrayIcon::activated,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                    toggle();
                }
            });
        tray_->show();
    } else {
        nvLog(LogLevel::info, LogCategory::panel,
              "No system tray on this desktop: the panel opens as a window near the "
              "pointer");
        panel_->setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint);
    }
    // Where presses elsewhere cannot be watched (Wayland shows a program only its own), the
    // panel closes when our application loses the focus; its own dialogs keep it.
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, panel_.get(),
                     [this](QWindow* focused) {
                         if (!focused && isOpen() && !outsideClicks_) close();
                     });
}

TrayPanel::~TrayPanel() {
    updateTask_.cancel();
    outsideClicks_.reset();
    if (tray_) tray_->hide();
    if (services_.captures && panel_->internalWinId()) {
        services_.captures->excludeFromCaptures(panel_->internalWinId(), false);
    }
}

QRect TrayPanel::iconGeometry() const {
    return tray_ ? tray_->geometry() : QRect();
}

bool TrayPanel::watchesOutsideClicks() const {
    return outsideClicks_.has_value();
}

bool TrayPanel::belongsToPanel(QPoint point) const {
    // The icon: its own activation toggles the panel.
    if (tray_ && tray_->geometry().contains(point)) return true;
    // The panel and the windows it opened (the update dialog).
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || !window->frameGeometry().contains(point)) continue;
        for (QWidget* w = window; w; w = w->parentWidget()) {
            if (w == panel_.get()) return true;
        }
    }
    return false;
}

bool TrayPanel::reopensAfterOutsidePress() const {
    // Only where the host hides the icon's place: elsewhere presses on the icon are known.
    return tray_ && tray_->geometry().isEmpty() && closedByOutsidePress_.isValid() &&
           closedByOutsidePress_.elapsed() < 400;
}

void TrayPanel::pressedAt(QPoint point) {
    if (!isOpen() || belongsToPanel(point)) return;
    closedByOutsidePress_.start();
    close();
}

QPoint TrayPanel::placement(QSize size, QRect anchor, QPoint pointer, QRect screen) {
    QPoint at;
    if (anchor.isValid() && !anchor.isEmpty()) {
        at = QPoint(anchor.center().x() - size.width() / 2, anchor.bottom() + kGap);
        // A tray at the bottom of the screen: open upwards.
        if (at.y() + size.height() > screen.bottom()) at.setY(anchor.top() - kGap - size.height());
    } else {
        at = QPoint(pointer.x() - size.width() / 2, pointer.y() + kGap);
        if (at.y() + size.height() > screen.bottom()) at.setY(pointer.y() - kGap - size.height());
    }
    at.setX(std::clamp(at.x(), screen.left(),
                       std::max(screen.left(), screen.right() - size.width() + 1)));
    at.setY(std::clamp(at.y(), screen.top(),
                       std::max(screen.top(), screen.bottom() - size.height() + 1)));
    return at;
}

void TrayPanel::open() {
    panel_->refresh();
    panel_->adjustSize();
    const QPoint pointer = QCursor::pos();
    const QRect anchor = tray_ ? tray_->geometry() : QRect();
    QScreen* screen = QGuiApplication::screenAt(anchor.isEmpty() ? pointer : anchor.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    panel_->move(placement(panel_->sizeHint().expandedTo(panel_->size()), anchor, pointer, area));
    // Asked on every opening: the native window is the one shown now, whatever became of an
    // earlier one.
    if (services_.captures) services_.captures->excludeFromCaptures(panel_->winId(), true);
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
    if (!outsideClicks_ && services_.pointerPresses) {
        outsideClicks_ = services_.pointerPresses->watchPresses(
            services_.mainQueue, [this] { pressedAt(QCursor::pos()); });
    }
}

void TrayPanel::close() {
    // Watched only while open, as nothing needs closing otherwise. The watch may be the
    // caller, which its port allows.
    outsideClicks_.reset();
    panel_->hide();
}

bool TrayPanel::isOpen() const {
    return panel_->isVisible();
}

void TrayPanel::toggle() {
    if (isOpen()) {
        close();
    } else if (!reopensAfterOutsidePress()) {
        open();
    }
}

void TrayPanel::checkForUpdates() {
    if (updateTask_.valid() && !updateTask_.isFinished()) return;  // one check at a time
    if (!updater_ && services_.makeUpdater) updater_ = services_.makeUpdater();
    auto updater = updater_;
    // The panel lives as long as this tray: the answer finds it gone when the tray was
    // deleted while the check ran.
    QPointer<PanelWidget> panel = panel_.get();
    MainQueue& queue = services_.mainQueue;
    updateTask_ = spawnTask(queue.clock(), [this, updater, panel,
                                            &queue](const CancelToken& token) {
        AutoUpdater::Result result;
        if (updater) {
            result = updater->check(token);
        } else {
            result = {AutoUpdater::Outcome::managedByPackageManager, std::nullopt,
                      texts::updatesFromPackageManager};
        }
        queue.post([this, panel, result] {
            if (!panel) return;
            QMessageBox box(panel);
            QPushButton* download = fillUpdateDialog(box, result);
            box.exec();
            if (download && box.clickedButton() == download) {
                const std::string url = result.release->url;
                if (!services_.openURL || !services_.openURL(url)) {
                    nvLog(LogLevel::warning, LogCategory::panel, "Could not open the release page");
                }
            }
        });
    });
}

}  // namespace nuvrel::qt::panel
