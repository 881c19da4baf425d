#pragma once
// Windows, displays, images and the pointer.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/records/Geometry.h"
#include "core/records/Image.h"
#include "core/runtime/MainQueue.h"
#include "core/runtime/Observable.h"
#include "platform/CaptureCurtain.h"

namespace nuvrel {

struct WindowInfo {
    std::int64_t ownerPid = 0;
    std::optional<Rect> bounds;  // top-left global coordinates, frame excluded
    std::optional<std::uint32_t> windowId;
    std::optional<std::string> name;  // the window title
};

// A screen in global coordinates: top-left origin, y down, logical pixels (on X11 the root
// window's pixels), the same space as window bounds and element frames. Screens left of or
// above the one at the origin may have negative coordinates.
struct ScreenInfo {
    Rect frame;
    Rect workArea;
    double scale = 1.0;
    bool operator==(const ScreenInfo&) const = default;
};

class WindowSystemPort {
  public:
    virtual ~WindowSystemPort() = default;
    // On-screen application windows, front to back, desktop elements excluded; absent when the
    // list cannot be read.
    virtual std::optional<std::vector<WindowInfo>> onScreenWindows() = 0;
    // An image of one window within its bounds (frame excluded); null on failure.
    virtual ImageRef windowImage(std::uint32_t windowId, const Rect& bounds) = 0;
    // An image of the whole main display; null on failure.
    virtual ImageRef mainDisplayImage() = 0;
    // The main display's size in points; absent when there is no display.
    virtual std::optional<Size> mainDisplaySize() = 0;
    // The main screen's backing scale (pixels per point); absent when there is no main screen.
    virtual std::optional<double> primaryScreenScale() = 0;
    // All screens; the first is the primary one.
    virtual std::vector<ScreenInfo> screens() = 0;
    // The pointer in global coordinates (top-left, y down), as the screens.
    virtual Point pointerLocation() = 0;
    // Whether capturing other applications' windows is allowed.
    virtual bool screenCaptureAllowed() = 0;
    // Runs `handler` on `queue` each time the screen layout changes (a screen added, removed,
    // moved or resized), until the subscription ends. `queue` must outlive the subscription.
    [[nodiscard]] virtual Subscription observeScreenParametersChanged(
        MainQueue& queue, std::function<void()> handler) = 0;
    // Keeps one of this program's own windows (the overlay, the feedback window, the panel) out
    // of every window and display image from now on, or lets it back in. Captures show what
    // lies below it. Any thread; windows the port cannot hide are ignored.
    virtual void excludeFromCaptures(std::uint32_t /*windowId*/, bool /*excluded*/) {}
    // Closes `curtain` around every window and display image from now on (null: no curtain),
    // for our own surfaces that have no window to exclude. Any thread; ports whose captures
    // never see such surfaces ignore it.
    virtual void setCaptureCurtain(std::shared_ptr<CaptureCurtain> /*curtain*/) {}
};

}  // namespace nuvrel
