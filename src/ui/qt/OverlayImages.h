#pragma once
// The overlay's vector images ("cursor", "waveform", "thumbs-up", "thumbs-down"), read from the
// first folder that holds the overlay artwork: the installed resource folder, then the build
// tree's. Without such a folder the warning is logged and every image is absent; views that
// need no image still draw.

#include <QString>
#include <filesystem>
#include <memory>
#include <vector>

class QSvgRenderer;

namespace nuvrel::qt {

class OverlayImages {
  public:
    // Looks through `candidates` (folders holding <name>.svg files) in order.
    static std::shared_ptr<const OverlayImages> load(
        const std::vector<std::filesystem::path>& candidates);
    // The program's images, looked up once and kept for the life of the process.
    static std::shared_ptr<const OverlayImages> shared();
    // The installed folder, then the build tree's resources.
    static std::vector<std::filesystem::path> defaultCandidates();

    ~OverlayImages();
    // The image of that name; null when the folder or the file is missing or unreadable.
    QSvgRenderer* image(const QString& name) const;
    bool found() const { return !folder_.empty(); }

  private:
    OverlayImages() = default;
    std::filesystem::path folder_;
    std::vector<std::pair<QString, std::unique_ptr<QSvgRenderer>>> images_;
};

}  // namespace nuvrel::qt
