#pragma once
// Hands the tap events of our fired sway bindings to the tap's handler on the main queue. A
// chord's release can go missing (sway reported none when another key went down in between), so
// a chord still held after kHeldLimit is let go by itself: the handler sees all modifiers up.

#include <chrono>
#include <memory>
#include <mutex>

#include "core/runtime/MainQueue.h"
#include "platform/EventTapPort.h"

namespace nuvrel::sway {

class SwayHotkeyDelivery : public std::enable_shared_from_this<SwayHotkeyDelivery> {
  public:
    // As long as a listening session may last without a key holding it.
    static constexpr std::chrono::seconds kHeldLimit{60};

    SwayHotkeyDelivery(MainQueue& queue, EventTapPort::Handler handler);

    // From any thread; the handler runs later on the main queue.
    void fire(const TapEvent& event);
    void setEnabled(bool enabled);
    // No event reaches the handler after this returns (on the main thread: none at all).
    void stop();

  private:
    void deliver(const TapEvent& event);  // main thread

    MainQueue& queue_;
    std::mutex mutex_;
    EventTapPort::Handler handler_;
    bool enabled_ = true;
    bool chordHeld_ = false;  // main thread
    Timer heldLimit_;         // main thread
};

}  // namespace nuvrel::sway
