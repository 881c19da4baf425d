#pragma once
// The two windows the overlay manager asks for. Frames are in global coordinates (top-left
// origin, y down, logical pixels), as the window system's screens; the implementation places
// real windows there unchanged. Calls come on the main thread only.

#include <functional>
#include <string>

#include "core/records/Geometry.h"

namespace nuvrel {

class OverlayWindowPort {
  public:
    virtual ~OverlayWindowPort() = default;

    // The full-screen overlay: created once, on `frame`, borderless, transparent, above every
    // other window (menus and full-screen windows included) and click-through, so every click
    // reaches the applications below. It stays off screen until ordered front.
    virtual void createOverlay(const Rect& frame) = 0;
    // Moves and resizes the overlay onto another screen's frame and redraws it.
    virtual void setOverlayFrame(const Rect& frame) = 0;
    // Raises the overlay above everything without activating any application or taking focus.
    // Ordering it front while it already is raises it again.
    virtual void orderOverlayFront() = 0;
    // Takes the overlay off screen (it keeps existing and can be ordered front again).
    virtual void orderOverlayOut() = 0;

    // The feedback window: `frame` (80 x 36 points), borderless, above everything, taking clicks
    // without taking focus, with a thumbs-up and a thumbs-down button. A tap calls `onTap` with
    // "good" or "bad" on the main thread. Shown (ordered front) at once; at most one exists, and
    // showing another replaces it.
    virtual void showFeedbackWindow(const Rect& frame,
                                    std::function<void(const std::string&)> onTap) = 0;
    // Orders the feedback window out and drops it; nothing when there is none.
    virtual void closeFeedbackWindow() = 0;
};

}  // namespace nuvrel
