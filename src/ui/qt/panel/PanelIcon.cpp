#include "ui/qt/panel/PanelIcon.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include "core/Log.h"
#include "ui/qt/panel/PanelStyle.h"

// Registers the compiled-in icons (icons.qrc) once; a static library's resources are linked in
// only when something calls this. Outside any namespace, as Q_INIT_RESOURCE requires.
static void registerIconResources() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(icons);
        return true;
    }();
    (void)registered;
}

namespace nuvrel::qt::panel {

namespace {

// The drawing compiled into the program as a Qt resource.
QString findArtwork(const char* file) {
    registerIconResources();
    const QString path = QStringLiteral(":/nuvrel/app/") + QLatin1String(file);
    if (QFile::exists(path)) {
        nvLog(LogLevel::info, LogCategory::panel, "App icon loaded from %s",
              path.toUtf8().constData());
        return path;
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
