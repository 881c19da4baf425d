#pragma once
// The overlay's vector images ("cursor", "waveform", "thumbs-up", "thumbs-down"), compiled into
// the program as Qt resources. Without the folder the warning is logged and every image is
// absent; views that need no image still draw.

#include <QString>
#include <memory>
#include <vector>

class QSvgRenderer;

namespace nuvrel::qt {

class OverlayImages {
  public:
    // The folder of the compiled-in artwork.
    static constexpr const char* kResourceFolder = ":/nuvrel/overlay";

    // Reads <name>.svg from `folder` (a resource path or a folder on disk).
    static std::shared_ptr<const OverlayImages> load(const QString& folder);
    // The program's images, read once and kept for the life of the process.
    static std::shared_ptr<const OverlayImages> shared();

    ~OverlayImages();
    // The image of that name; null when the folder or the file is missing or unreadable.
    QSvgRenderer* image(const QString& name) const;
    bool found() const { return !folder_.isEmpty(); }

  private:
    OverlayImages() = default;
    QString folder_;
    std::vector<std::pair<QString, std::unique_ptr<QSvgRenderer>>> images_;
};

}  // namespace nuvrel::qt
