#include "ui/qt/panel/TrayPanel.h"
#include "core/UserTexts.h"

#include <QApplication>
#include <QCursor>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <algorithm>

#include "core/Log.h"
#include "reasoning/CloudModel.h"
#include "reasoning/ModelServerCheck.h"
#include "ui/qt/panel/OutsideClickMonitor.h"
#include "ui/qt/panel/PanelIcon.h"
#include "ui/qt/panel/PanelWidget.h"
#include "ui/qt/panel/UpdateDialog.h"

namespace nuvrel::qt::panel {

namespace {
constexpr int kGap = 4;
}

TrayPanel::TrayPanel(Services services) : services_(std::move(services)) {
    auto account = AccountForm::create(services_.mainQueue, services_.settings,
                                       AuthCalls::from(services_.supabaseLogger));
    std::shared_ptr<SupabaseLogger> logger = services_.supabaseLogger;
    auto bugReport = BugReportForm::create(services_.mainQueue, [logger](const std::string& body) {
        return logger && logger->submitBugReport(body);
    });
    PanelContext context{services_.mainQueue,
                         services_.settings,
                         services_.transcriber,
                         account,
                         bugReport,
                         SetupModel::create(services_.mainQueue, services_.permissionGuide),
                         services_.onSetupComplete,
                         services_.onQuit,
                         [this] { checkForUpdates(); }};
    if (HttpTransport* transport = services_.transport) {
        context.ownModel =
            OwnModelForm::create(services_.mainQueue, services_.settings,
                                 [transport](const std::string& baseURL, const std::string& key,
                                             const std::string& model, const CancelToken& token) {
                                     return ModelServerCheck::run(*transport, baseURL, key, model,
                                                                  CloudModel::httpReferer(), token);
                                 });
    }
    context.backendConfigured = logger && logger->isConfigured();
    context.startAtLogin = std::make_shared<StartAtLoginSwitch>(services_.autostart);
    if (logger) {
        context.history =
            std::make_shared<HistoryClearing>([logger] { return logger->clearHistory(); });
    }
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
    return outsideClicks_ && outsideClicks_->isActive();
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
    if (!outsideClicks_) {
        outsideClicks_ = std::make_unique<OutsideClickMonitor>([this](QPoint p) { pressedAt(p); });
    }
}

void TrayPanel::close() {
    // Watched only while open, as nothing needs closing otherwise. The monitor may be the
    // caller: it is deleted once control is back in the event loop.
    if (outsideClicks_) {
        std::shared_ptr<OutsideClickMonitor> monitor = std::move(outsideClicks_);
        QTimer::singleShot(0, panel_.get(), [monitor] {});
    }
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
    std::weak_ptr<bool> alive = alive_;
    MainQueue& queue = services_.mainQueue;
    updateTask_ = spawnTask(queue.clock(), [this, updater, alive,
                                            &queue](const CancelToken& token) {
        AutoUpdater::Result result;
        if (updater) {
            result = updater->check(token);
        } else {
            result = {AutoUpdater::Outcome::managedByPackageManager, std::nullopt,
                      texts::updatesFromPackageManager};
        }
        queue.post([this, alive, result] {
            if (!alive.lock()) return;
            QMessageBox box(panel_.get());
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
