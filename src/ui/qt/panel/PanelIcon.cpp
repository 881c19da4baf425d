#include "ui/qt/panel/PanelIcon.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <filesystem>

#include "core/Log.h"
#include "platform/linux/store/InstalledApp.h"
#include "ui/qt/panel/PanelStyle.h"

namespace nuvrel::qt::panel {

namespace {

// The installed resource folder, then the source tree's for a program run from its build tree.
QString findArtwork(const char* file) {
    InstalledApp installation;
    const std::string folder = installation.resourceFolder();
    nvLog(LogLevel::info, LogCategory::panel, "Loading app icon — resource folder=%s",
          folder.empty() ? "nil" : folder.c_str());
    const auto source = installation.developmentSourceFolder();
    for (const auto& base :
         {std::filesystem::path(folder), source.empty() ? source : source / "resources"}) {
        if (base.empty()) continue;
        const auto path = base / "app" / file;
        std::error_code ec;
        if (std::filesystem::is_regular_file(path, ec)) {
            nvLog(LogLevel::info, LogCategory::panel, "App icon loaded from %s", path.c_str());
            return QString::fromStdString(path.string());
        }
    }
    nvLog(LogLevel::warning, LogCategory::panel, "App icon not found, using system fallback");
    return {};
}

QPixmap render(const QString& path, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QSvgRenderer svg(path);
    if (!path.isEmpty() && svg.isValid()) {
        svg.render(&painter, QRectF(0, 0, size, size));
    } else {
        // Stand-in: the brand's ink disc with the orange dot.
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink());
        painter.drawEllipse(QRectF(0, 0, size, size));
        painter.setBrush(brandColor(Brand::barOrange));
        painter.drawEllipse(QRectF(size * 0.3, size * 0.3, size * 0.4, size * 0.4));
    }
    return pixmap;
}

QIcon makeIcon(const char* file) {
    const QString path = findArtwork(file);
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) icon.addPixmap(render(path, size));
    return icon;
}

}  // namespace

const QIcon& appIcon() {
    static const QIcon icon = makeIcon("nuvrel.svg");
    return icon;
}

const QIcon& trayIcon() {
    static const QIcon icon = makeIcon("nuvrel-tray.svg");
    return icon;
}

QPixmap headerIcon(double devicePixelRatio) {
    QPixmap pixmap = appIcon().pixmap(QSize(24, 24), devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

}  // namespace nuvrel::qt::panel
