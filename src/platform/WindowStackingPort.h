#pragma once
// What the overlay's windows need from the window system beyond the toolkit: whether translucent
// windows are blended with what lies below them, and word of other windows that appear or
// restack over ours, so that the overlay can raise itself again. X11 answers both through the
// root window; a compositor that keeps an overlay layer above every window has nothing to report.

#include <cstdint>
#include <functional>

#include "core/runtime/MainQueue.h"
#include "core/runtime/Observable.h"

namespace nuvrel {

class WindowStackingPort {
  public:
    virtual ~WindowStackingPort() = default;
    // True when a compositor blends translucent windows with what lies below them; without one a
    // translucent pixel shows black. Asked each time the overlay comes to the front.
    virtual bool compositorRunning() = 0;
    // Runs `onRestack` on `queue` with the window's number after a top-level window was mapped
    // or changed place or stacking, our own included (the handler tells them apart), until the
    // subscription ends. `queue` must outlive the subscription.
    [[nodiscard]] virtual Subscription observeRestacking(
        MainQueue& queue, std::function<void(std::uint32_t window)> onRestack) = 0;
};

}  // namespace nuvrel
