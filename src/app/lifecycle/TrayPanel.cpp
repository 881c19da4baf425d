#include "app/lifecycle/TrayPanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <filesystem>

#include "app/lifecycle/AppLifecycle.h"
#include "app/lifecycle/Autostart.h"
#include "backend/SettingsManager.h"
#include "core/Log.h"

namespace nuvrel {

namespace {

QIcon trayIcon() {
    QIcon icon = QIcon::fromTheme(QStringLiteral("nuvrel"));
    if (!icon.isNull()) return icon;
    for (const char* path :
         {NUVREL_SOURCE_ICON, "/usr/share/icons/hicolor/scalable/apps/nuvrel.svg"}) {
        if (std::filesystem::exists(path)) return QIcon(QString::fromUtf8(path));
    }
    return QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
}

std::filesystem::path ownExecutable() {
    std::error_code ignored;
    return std::filesystem::read_symlink("/proc/self/exe", ignored);
}

}  // namespace

TrayPanel::TrayPanel(AppLifecycle& lifecycle, std::function<void()> onToggle,
                     std::function<void()> onQuit)
    : lifecycle_(lifecycle), onToggle_(std::move(onToggle)), onQuit_(std::move(onQuit)) {
    panel_ = std::make_unique<QWidget>(nullptr, Qt::Popup);
    panel_->setWindowTitle(QStringLiteral("Nuvrel"));
    panel_->setFixedSize(kWidth, kHeight);
    auto* layout = new QVBoxLayout(panel_.get());
    status_ = new QLabel(panel_.get());
    status_->setWordWrap(true);
    layout->addWidget(status_);
    startAtLogin_ = new QCheckBox(QStringLiteral("Start at login"), panel_.get());
    layout->addWidget(startAtLogin_);
    QObject::connect(startAtLogin_, &QCheckBox::toggled, this, [](bool on) {
        std::string error;
        if (!Autostart::setEnabled(on, ownExecutable(), error))
            nvLog("[Nuvrel] Start at login: %s", error.c_str());
    });
    layout->addStretch();
    auto* quit = new QPushButton(QStringLiteral("Quit Nuvrel"), panel_.get());
    layout->addWidget(quit);
    QObject::connect(quit, &QPushButton::clicked, this, [this] { onQuit_(); });

    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray_ = std::make_unique<QSystemTrayIcon>(trayIcon());
        tray_->setToolTip(QStringLiteral("Nuvrel"));
        QObject::connect(
            tray_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                    onToggle_();
            });
        tray_->show();
    }
}

TrayPanel::~TrayPanel() {
    if (tray_) tray_->hide();
}

bool TrayPanel::isShown() const {
    return panel_->isVisible();
}

void TrayPanel::refresh() {
    auto& settings = lifecycle_.settings();
    QString text;
    if (!settings.isAuthenticated() && !settings.isConfigured())
        text = QStringLiteral(
            "Choose a model key (NUVREL_OPENROUTER_KEY) or a local "
            "OpenAI-compatible server to start.");
    else if (!lifecycle_.permissionGuide().allGranted())
        text = QStringLiteral("Grant accessibility, screen capture and the microphone.");
    else
        text = QStringLiteral("Hold Ctrl+Alt and ask where to click.");
    status_->setText(text);
    const QSignalBlocker quiet(startAtLogin_);
    startAtLogin_->setChecked(Autostart::isEnabled());
}

void TrayPanel::show() {
    refresh();
    // Below the tray icon when the host reports where it is, otherwise at the pointer; always
    // inside the screen.
    QPoint anchor = QCursor::pos();
    if (tray_ && tray_->geometry().isValid()) anchor = tray_->geometry().bottomLeft();
    QScreen* screen = QGuiApplication::screenAt(anchor);
    if (!screen) screen = QGuiApplication::primaryScreen();
    QRect area = screen ? screen->availableGeometry() : QRect(0, 0, kWidth, kHeight);
    const int x = std::clamp(anchor.x(), area.left(), std::max(area.left(), area.right() - kWidth));
    const int y = std::clamp(anchor.y(), area.top(), std::max(area.top(), area.bottom() - kHeight));
    panel_->move(x, y);
    panel_->show();
    panel_->raise();
}

void TrayPanel::close() {
    panel_->hide();
}

}  // namespace nuvrel
