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

std::optional<WindowInfo> frontWindowIn(const std::vector<WindowInfo>& list, std::int64_t pid) {
    for (const auto& w : list) {
        if (w.ownerPid != pid || !w.bounds || !w.windowId) continue;
        if (w.bounds->width > ScreenCapture::minimumWindowSize &&
            w.bounds->height > ScreenCapture::minimumWindowSize) {
            return w;
        }
    }
    return std::nullopt;
}

std::optional<WindowInfo> frontWindowOf(WindowSystemPort& windows, std::int64_t pid) {
    const auto list = windows.onScreenWindows();
    if (!list) return std::nullopt;
    return frontWindowIn(*list, pid);
}

SecureFieldRead::Window windowKey(const WindowInfo& w) {
    return {w.windowId, w.bounds, w.name};
}

std::optional<Rect> intersection(const Rect& a, const Rect& b) {
    const double left = std::max(a.minX(), b.minX()), right = std::min(a.maxX(), b.maxX());
    const double top = std::max(a.minY(), b.minY()), bottom = std::min(a.maxY(), b.maxY());
    if (!(left < right && top < bottom)) return std::nullopt;
    return Rect{left, top, right - left, bottom - top};
}

bool covers(const Rect& outer, const Rect& inner) {
    return outer.minX() <= inner.minX() && outer.minY() <= inner.minY() &&
           inner.maxX() <= outer.maxX() && inner.maxY() <= outer.maxY();
}

// The processes other than `front` with a window showing in `area` (anywhere without one):
// some part of it lies there that no single window in front of it covers. Front to back.
std::vector<std::int64_t> visibleOtherApplications(const std::vector<WindowInfo>& list,
                                                   std::int64_t front,
                                                   const std::optional<Rect>& area) {
    std::vector<std::int64_t> pids;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& w = list[i];
        // A window without a process cannot be asked about its fields.
        if (w.ownerPid <= 0 || w.ownerPid == front || !w.bounds) continue;
        if (std::find(pids.begin(), pids.end(), w.ownerPid) != pids.end()) continue;
        const auto shown = area ? intersection(*w.bounds, *area) : w.bounds;
        if (!shown) continue;
        bool hiddenBehind = false;
        for (std::size_t j = 0; j < i && !hiddenBehind; ++j) {
            hiddenBehind = list[j].bounds && covers(*list[j].bounds, *shown);
        }
        if (!hiddenBehind) pids.push_back(w.ownerPid);
    }
    return pids;
}

std::string applicationName(WorkspacePort& workspace, const std::optional<RunningApplication>& app,
                            std::int64_t pid) {
    auto named = [](const RunningApplication& a) {
        return a.displayName && !a.displayName->empty();
    };
    if (app && app->pid == pid) return named(*app) ? *app->displayName : "unknown";
    for (const auto& a : workspace.runningApplications()) {
        if (a.pid == pid && named(a)) return *a.displayName;
    }
    return "unknown";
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
                                             WindowSystemPort& windows, FieldRead read,
                                             Picture picture) {
    const auto app = workspace.frontmostApplication();
    const auto list = windows.onScreenWindows();
    const std::int64_t frontPid = app ? app->pid : 0;
    const auto front = app && list ? frontWindowIn(*list, app->pid) : std::nullopt;

    // Each application is read once, or its last read reused while the same windows show.
    const auto previous =
        read == FieldRead::reuse ? ax.lastSecureFieldReads() : std::vector<SecureFieldRead>{};
    std::vector<SecureFieldRead> reads;
    std::vector<bool> readNow;  // per read: made now rather than reused
    const auto lookUp = [&](SecureFieldRead key) {
        for (const auto& last : previous) {
            if (!last.sameWindows(key)) continue;
            readNow.push_back(false);
            return last;
        }
        readNow.push_back(true);
        auto found = key.frontmost ? AccessibilityExtractor::secureFields(ax, key.pid)
                                   : AccessibilityExtractor::secureFields(
                                         ax, ax.readBackgroundApplication(key.pid));
        key.fields = std::move(found.frames);
        key.incomplete = std::move(found.incomplete);
        return key;
    };
    if (app) {
        SecureFieldRead key{app->pid, true, {}, {}, std::nullopt};
        if (front) key.windows.push_back(windowKey(*front));
        reads.push_back(lookUp(std::move(key)));
    }
    if (list) {
        std::optional<Rect> area;
        if (picture == Picture::window && front) {
            area = front->bounds;
        } else if (const auto size = windows.mainDisplaySize()) {
            area = Rect{0, 0, size->width, size->height};
        }
        for (const auto pid : visibleOtherApplications(*list, frontPid, area)) {
            SecureFieldRead key{pid, false, {}, {}, std::nullopt};
            for (const auto& w : *list) {
                if (w.ownerPid == pid && w.bounds) key.windows.push_back(windowKey(w));
            }
            reads.push_back(lookUp(std::move(key)));
        }
    }
    ax.rememberSecureFieldReads(reads);

    std::vector<Rect> hidden;
    for (std::size_t i = 0; i < reads.size(); ++i) {
        const auto& r = reads[i];
        hidden.insert(hidden.end(), r.fields.begin(), r.fields.end());
        const bool other = !app || r.pid != app->pid;
        if (!r.incomplete) {
            // Said once per read: the same windows keep the same fields.
            if (other && readNow[i] && !r.fields.empty()) {
                nvLog(LogLevel::info, LogCategory::capture,
                      "Capture: %s shows %d password field(s) outside the front window; "
                      "painted over",
                      applicationName(workspace, app, r.pid).c_str(),
                      static_cast<int>(r.fields.size()));
            }
            continue;
        }
        // Fields the read did not reach may be anywhere in the application's windows.
        if (list) {
            for (const auto& w : *list) {
                if (w.ownerPid == r.pid && w.bounds) hidden.push_back(*w.bounds);
            }
        } else {
            constexpr double everywhere = 1e7;
            hidden.push_back(Rect{-everywhere, -everywhere, 2 * everywhere, 2 * everywhere});
        }
        nvLog(LogLevel::warning, LogCategory::capture,
              "Capture: %s could not be read whole (%s); %s painted over",
              applicationName(workspace, app, r.pid).c_str(), r.incomplete->c_str(),
              list ? "its windows are" : "the whole picture is");
    }
    return hidden;
}

std::optional<CapturedScreen> ScreenCapture::captureActiveWindow(DesktopPorts& desktop,
                                                                 FieldRead read) {
    auto& ax = desktop.accessibility();
    auto& workspace = desktop.workspace();
    auto& windows = desktop.windowSystem();
    const bool ofWindow = frontWindow(workspace, windows).has_value();
    auto shot = captureActiveWindow(
        workspace, windows,
        hiddenAreas(ax, workspace, windows, read, ofWindow ? Picture::window : Picture::display));
    if (ofWindow && shot && !shot->isWindowOnly) {
        // The window's picture failed and the display's was taken: what was hidden for the
        // window does not cover the rest of the display.
        return captureMainDisplay(windows, hiddenAreas(ax, workspace, windows, FieldRead::reuse));
    }
    return shot;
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
    auto image = windows.windowImage(*chosen->windowId, bounds);
    if (!image || image->empty()) return captureMainDisplay(windows, hidden);

    const double scale = std::max(image->width / bounds.width, image->height / bounds.height);
    image = hide(image, Point{bounds.x, bounds.y}, scale, hidden);
    auto jpeg = imageToJpeg(*image);
    if (!jpeg) return std::nullopt;

    const std::string appName =
        app->displayName && !app->displayName->empty() ? *app->displayName : "unknown";
    nvLog(LogLevel::info, LogCategory::capture,
          "Captured window: %s (%dx%d, %dKB) bounds=%.0fx%.0f scale=%.2f", appName.c_str(),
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
        scale = windows.primaryScreenScale().value_or(fallbackScale);
    }
    image = hide(image, Point{0, 0}, scale, hidden);
    auto jpeg = imageToJpeg(*image);
    if (!jpeg) return std::nullopt;
    nvLog(LogLevel::info, LogCategory::capture, "Captured full display (%dx%d, %dKB) scale=%.2f",
          image->width, image->height, static_cast<int>(jpeg->size() / 1024), scale);
    return CapturedScreen{image, std::move(*jpeg), Rect{0, 0, size.width, size.height}, scale,
                          false, std::nullopt};
}

}  // namespace nuvrel
