#include "screen/ScreenCapture.h"

#include <algorithm>
#include <cmath>

#include "core/Log.h"
#include "screen/ImageCodec.h"

namespace nuvrel {

std::optional<Bytes> ScreenCapture::imageToJpeg(const Image& image) {
    return ImageCodec::encodeJpeg(image, jpegQuality);
}

std::optional<CapturedScreen> ScreenCapture::captureActiveWindow(WorkspacePort& workspace,
                                                                 WindowSystemPort& windows) {
    const auto app = workspace.frontmostApplication();
    if (!app) return captureMainDisplay(windows);
    const auto list = windows.onScreenWindows();
    if (!list) return captureMainDisplay(windows);

    const WindowInfo* chosen = nullptr;
    for (const auto& w : *list) {
        if (w.ownerPid != app->pid || !w.bounds || !w.windowNumber) continue;
        if (w.bounds->width > minimumWindowSize && w.bounds->height > minimumWindowSize) {
            chosen = &w;
            break;
        }
    }
    if (!chosen) return captureMainDisplay(windows);

    const Rect bounds = *chosen->bounds;
    const auto image = windows.windowImage(*chosen->windowNumber, bounds);
    if (!image || image->empty()) return captureMainDisplay(windows);

    const double scale = std::max(image->width / bounds.width, image->height / bounds.height);
    auto jpeg = imageToJpeg(*image);
    if (!jpeg) return std::nullopt;

    const std::string appName =
        app->localizedName && !app->localizedName->empty() ? *app->localizedName : "unknown";
    nvLog("[Nuvrel] Captured window: %s (%dx%d, %dKB) bounds=%.0fx%.0f scale=%.2f", appName.c_str(),
          image->width, image->height, static_cast<int>(jpeg->size() / 1024), bounds.width,
          bounds.height, scale);
    return CapturedScreen{image, std::move(*jpeg), bounds, scale, true, chosen->name};
}

std::optional<CapturedScreen> ScreenCapture::captureMainDisplay(WindowSystemPort& windows) {
    const auto image = windows.mainDisplayImage();
    if (!image || image->empty()) return std::nullopt;
    const auto size = windows.mainDisplaySize().value_or(Size{});
    double scale = image->width / size.width;
    // A display that reports no width would give an infinite scale.
    if (!std::isfinite(scale) || scale <= 0) {
        scale = windows.mainScreenBackingScale().value_or(fallbackScale);
    }
    auto jpeg = imageToJpeg(*image);
    if (!jpeg) return std::nullopt;
    nvLog("[Nuvrel] Captured full display (%dx%d, %dKB) scale=%.2f", image->width, image->height,
          static_cast<int>(jpeg->size() / 1024), scale);
    return CapturedScreen{image, std::move(*jpeg), Rect{0, 0, size.width, size.height}, scale,
                          false, std::nullopt};
}

}  // namespace nuvrel
