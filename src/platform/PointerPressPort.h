#pragma once
// Presses of the pointer's buttons anywhere on the display, whichever application receives
// them: an open panel closes when the user clicks outside it, on another application, the
// desktop or nothing at all. Watching takes no click from the application that gets it.

#include <functional>
#include <optional>

#include "core/runtime/MainQueue.h"
#include "core/runtime/Observable.h"

namespace nuvrel {

class PointerPressPort {
  public:
    virtual ~PointerPressPort() = default;
    // Runs `onPress` on `queue` for presses of the left, middle and right buttons (not the
    // wheel) until the subscription ends; the handler reads the pointer's position itself.
    // Absent when the display cannot be watched. `queue` must outlive the subscription, which
    // may end from within the handler.
    virtual std::optional<Subscription> watchPresses(MainQueue& queue,
                                                     std::function<void()> onPress) = 0;
};

}  // namespace nuvrel
