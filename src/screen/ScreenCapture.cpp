#include "screen/ScreenCapture.h"

#include <algorithm>
#include <cmath>

#include "core/Log.h"
#include "screen/AccessibilityExtractor.h"
#include "screen/ImageCodec.h"

namespace nuvrel {
namespace {

// A painted copy when something is to be hidden; the shared original is never written.
ImageRef hide(const ImageRef& image, Point origin, double scale, const std::vector<Rect>& hidden) {
    if (hidden.empty()) return image;
    auto copy = std::make_shared<Image>(*image);
    ScreenCapture::paintOver(*copy, origin, scale, hidden);
    return copy;
}

std::optional<WindowInfo> frontWindowOf(WindowSystemPort& windows, std::int64_t pid) {
    const auto list = windows.onScreenWindows();
    if (!list) return std::nullopt;
    for (const auto& w : *list) {
        if (w.ownerPid != pid || !w.bounds || !w.windowNumber) continue;
        if (w.bounds->width > ScreenCapture::minimumWindowSize &&
            w.bounds->height > ScreenCapture::minimumWindowSize) {
            return w;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<WindowInfo> ScreenCapture::frontWindow(WorkspacePort& workspace,
                                                     WindowSystemPort& windows) {
    const auto app = workspace.frontmostApplication();
    if (!app) return std::nullopt;
    return frontWindowOf(windows, app->pid);
}

std::optional<Bytes> ScreenCapture::imageToJpeg(const Image& image) {
    return ImageCodec::encodeJpeg(image, jpegQuality);
}

void ScreenCapture::paintOver(Image& image, Point origin, double scale,
                              const std::vector<Rect>& hidden) {
    if (image.empty() ||
        image.rgba.size() < static_cast<std::size_t>(image.width) * image.height * 4) {
        return;
    }
    for (const Rect& r : hidden) {
        const double left = std::floor((r.x - origin.x) * scale);
        const double top = std::floor((r.y - origin.y) * scale);
        const double right = std::ceil((r.x + r.width - origin.x) * scale);
        const double bottom = std::ceil((r.y + r.height - origin.y) * scale);
        if (!(left < right && top < bottom)) continue;  // empty, or NaN from a bad frame
        const int x0 = static_cast<int>(std::clamp(left, 0.0, double(image.width)));
        const int x1 = static_cast<int>(std::clamp(right, 0.0, double(image.width)));
        const int y0 = static_cast<int>(std::clamp(top, 0.0, double(image.height)));
        const int y1 = static_cast<int>(std::clamp(bottom, 0.0, double(image.height)));
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                std::uint8_t* p =
                    image.rgba.data() + (static_cast<std::size_t>(y) * image.width + x) * 4;
                p[0] = p[1] = p[2] = 128;
                p[3] = 255;
            }
        }
    }
}

std::vector<Rect> ScreenCapture::hiddenAreas(AccessibilityPort& ax, WorkspacePort& workspace,
                                             WindowSystemPort& windows, FieldRead read) {
    const auto app = workspace.frontmostApplication();
    if (!app) return {};
    SecureFieldRead now{app->pid, std::nullopt, std::nullopt, std::nullopt, {}, std::nullopt};
    if (const auto front = frontWindowOf(windows, app->pid)) {
        now.window = front->windowNumber;
        now.bounds = front->bounds;
        now.title = front->name;
    }
    const auto last = ax.lastSecureFieldRead();
    if (read == FieldRead::reuse && last && last->sameWindow(now)) {
        now = *last;
    } else {
        auto found = AccessibilityExtractor::secureFields(ax, app->pid);
        now.fields = std::move(found.frames);
        now.incomplete = std::move(found.incomplete);
        ax.rememberSecureFieldRead(now);
    }
    if (!now.incomplete) return now.fields;

    // Fields the read did not reach may be anywhere in the application's windows.
    std::vector<Rect> hidden = now.fields;
    const auto list = windows.onScreenWindows();
    if (list) {
        for (const auto& w : *list) {
            if (w.ownerPid == app->pid && w.bounds) hidden.push_back(*w.bounds);
        }
    } else {
        constexpr double everywhere = 1e7;
        hidden.push_back(Rect{-everywhere, -everywhere, 2 * everywhere, 2 * everywhere});
    }
    const std::string appName =
        app->localizedName && !app->localizedName->empty() ? *app->localizedName : "unknown";
    nvLog("[Nuvrel] Capture: %s could not be read whole (%s); %s painted over", appName.c_str(),
          now.incomplete->c_str(), list ? "its windows are" : "the whole picture is");
    return hidden;
}

std::optional<CapturedScreen> ScreenCapture::captureActiveWindow(DesktopPorts& desktop,
                                                                 FieldRead read) {
    return captureActiveWindow(
        desktop.workspace(), desktop.windowSystem(),
        hiddenAreas(desktop.accessibility(), desktop.workspace(), desktop.windowSystem(), read));
}

std::optional<CapturedScreen> ScreenCapture::captureMainDisplay(DesktopPorts& desktop) {
    return captureMainDisplay(desktop.windowSystem(),
                              hiddenAreas(desktop.accessibility(), desktop.workspace(),
                                          desktop.windowSystem(), FieldRead::reuse));
}

std::optional<CapturedScreen> ScreenCapture::captureActiveWindow(WorkspacePort& workspace,
                                                                 WindowSystemPort& windows,
                                                                 const std::vector<Rect>& hidden) {
    const auto app = workspace.frontmostApplication();
    if (!app) return captureMainDisplay(windows, hidden);
    const auto chosen = frontWindowOf(windows, app->pid);
    if (!chosen) return captureMainDisplay(windows, hidden);

    const Rect bounds = *chosen->bounds;
    auto image = windows.windowImage(*chosen->windowNumber, bounds);
    if (!image || image->empty()) return captureMainDisplay(windows, hidden);

    const double scale = std::max(image->width / bounds.width, image->height / bounds.height);
    image = hide(image, Point{bounds.x, bounds.y}, scale, hidden);
    auto jpeg = imageToJpeg(*image);
    if (!jpeg) return std::nullopt;

    const std::string appName =
        app->localizedName && !app->localizedName->empty() ? *app->localizedName : "unknown";
    nvLog("[Nuvrel] Captured window: %s (%dx%d, %dKB) bounds=%.0fx%.0f scale=%.2f", appName.c_str(),
          image->width, image->height, static_cast<int>(jpeg->size() / 1024), bounds.width,
          bounds.height, scale);
    return CapturedScreen{image, std::move(*jpeg), bounds, scale, true, chosen->name};
}

std::optional<CapturedScreen> ScreenCapture::captureMainDisplay(WindowSystemPort& windows,
                                                                const std::vector<Rect>& hidden) {
    auto image = windows.mainDisplayImage();
    if (!image || image->empty()) return std::nullopt;
    const auto size = windows.mainDisplaySize().value_or(Size{});
    double scale = image->width / size.width;
    // A display that reports no width would give an infinite scale.
    if (!std::isfinite(scale) || scale <= 0) {
        scale = windows.mainScreenBackingScale().value_or(fallbackScale);
    }
    image = hide(image, Point{0, 0}, scale, hidden);
    auto jpeg = imageToJpeg(*image);
    if (!jpeg) return std::nullopt;
    nvLog("[Nuvrel] Captured full display (%dx%d, %dKB) scale=%.2f", image->width, image->height,
          static_cast<int>(jpeg->size() / 1024), scale);
    return CapturedScreen{image, std::move(*jpeg), Rect{0, 0, size.width, size.height}, scale,
                          false, std::nullopt};
}

}  // namespace nuvrel
