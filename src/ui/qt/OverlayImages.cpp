#include "ui/qt/OverlayImages.h"

#include <QDir>
#include <QSvgRenderer>

#include "core/Log.h"

// Registers the compiled-in artwork (overlay.qrc); a static library's resources are linked in
// only when something calls this. Outside any namespace, as Q_INIT_RESOURCE requires.
static void registerOverlayResources() {
    Q_INIT_RESOURCE(overlay);
}

namespace nuvrel::qt {

namespace {
constexpr const char* kImageNames[] = {"cursor", "waveform", "thumbs-up", "thumbs-down"};
}  // namespace

std::shared_ptr<const OverlayImages> OverlayImages::load(const QString& folder) {
    std::shared_ptr<OverlayImages> images(new OverlayImages);
    if (folder.isEmpty() || !QDir(folder).exists()) {
        nvLog(LogLevel::warning, LogCategory::overlay,
              "WARNING: Could not find the artwork folder (%s) — overlay images will be "
              "missing",
              folder.isEmpty() ? "none given" : folder.toUtf8().constData());
        return images;
    }
    images->folder_ = folder;
    for (const char* name : kImageNames) {
        const QString file =
            folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".svg");
        auto renderer = std::make_unique<QSvgRenderer>(file);
        // A missing or broken file is no image, not an empty one.
        if (renderer->isValid()) {
            renderer->setAspectRatioMode(Qt::IgnoreAspectRatio);  // stretched to the frame
            images->images_.emplace_back(QString::fromLatin1(name), std::move(renderer));
        }
    }
    return images;
}

std::shared_ptr<const OverlayImages> OverlayImages::shared() {
    static const std::shared_ptr<const OverlayImages> images = [] {
        registerOverlayResources();
        return load(QString::fromLatin1(kResourceFolder));
    }();
    return images;
}

OverlayImages::~OverlayImages() = default;

QSvgRenderer* OverlayImages::image(const QString& name) const {
    for (const auto& [n, renderer] : images_) {
        if (n == name) return renderer.get();
    }
    return nullptr;
}

}  // namespace nuvrel::qt
