#include "platform/linux/wayland/SwayHotkeyDelivery.h"

namespace nuvrel::sway {

SwayHotkeyDelivery::SwayHotkeyDelivery(MainQueue& queue, EventTapPort::Handler handler)
    : queue_(queue), handler_(std::move(handler)) {}

void SwayHotkeyDelivery::fire(const TapEvent& event) {
    std::weak_ptr<SwayHotkeyDelivery> weak = weak_from_this();
    queue_.post([weak, event] {
        if (auto self = weak.lock()) self->deliver(event);
    });
}

void SwayHotkeyDelivery::setEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    enabled_ = enabled;
}

void SwayHotkeyDelivery::stop() {
    std::lock_guard lock(mutex_);
    handler_ = nullptr;
    if (queue_.isMainThread()) heldLimit_.cancel();
}

void SwayHotkeyDelivery::deliver(const TapEvent& event) {
    if (event.type == TapEvent::flagsChanged) {
        chordHeld_ = event.flags != 0;
        heldLimit_.cancel();
        if (chordHeld_) {
            std::weak_ptr<SwayHotkeyDelivery> weak = weak_from_this();
            heldLimit_ = queue_.postAfter(kHeldLimit, [weak] {
                if (auto self = weak.lock(); self && self->chordHeld_)
                    self->deliver({TapEvent::flagsChanged, 0, 0});
            });
        }
    }
    EventTapPort::Handler handler;
    {
        std::lock_guard lock(mutex_);
        if (!enabled_ || !handler_) return;
        handler = handler_;
    }
    handler(event);
}

}  // namespace nuvrel::sway
