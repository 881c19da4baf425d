#include "ui/qt/OverlayImages.h"

#include <QSvgRenderer>
#include <system_error>

#include "core/Log.h"
#include "platform/linux/store/InstalledApp.h"

namespace nuvrel::qt {

namespace {
constexpr const char* kImageNames[] = {"cursor", "waveform", "thumbs-up", "thumbs-down"};
constexpr const char* kArtworkFolder = "overlay";
}  // namespace

std::vector<std::filesystem::path> OverlayImages::defaultCandidates() {
    std::vector<std::filesystem::path> out;
    InstalledApp installation;
    out.push_back(std::filesystem::path(installation.resourceFolder()) / kArtworkFolder);
    // The source tree only for a program run from its build tree, never an installed one.
    if (const auto source = installation.developmentSourceFolder(); !source.empty()) {
        const auto buildTree = source / "resources" / kArtworkFolder;
        if (out.front() != buildTree) out.push_back(buildTree);
    }
    return out;
}

std::shared_ptr<const OverlayImages> OverlayImages::load(
    const std::vector<std::filesystem::path>& candidates) {
    std::shared_ptr<OverlayImages> images(new OverlayImages);
    for (const auto& folder : candidates) {
        std::error_code ec;
        if (std::filesystem::is_directory(folder, ec)) {
            images->folder_ = folder;
            break;
        }
    }
    if (images->folder_.empty()) {
        nvLog(LogLevel::warning, LogCategory::overlay,
              "WARNING: Could not find the artwork folder (%s) — overlay images will be "
              "missing",
              candidates.empty() ? "none given" : candidates.front().c_str());
        return images;
    }
    for (const char* name : kImageNames) {
        const auto file = images->folder_ / (std::string(name) + ".svg");
        auto renderer = std::make_unique<QSvgRenderer>(QString::fromStdString(file.string()));
        // A missing or broken file is no image, not an empty one.
        if (renderer->isValid()) {
            renderer->setAspectRatioMode(Qt::IgnoreAspectRatio);  // stretched to the frame
            images->images_.emplace_back(QString::fromLatin1(name), std::move(renderer));
        }
    }
    return images;
}

std::shared_ptr<const OverlayImages> OverlayImages::shared() {
    static const std::shared_ptr<const OverlayImages> images = load(defaultCandidates());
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
