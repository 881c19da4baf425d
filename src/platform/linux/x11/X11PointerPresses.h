#pragma once
// PointerPressPort over XInput 2: raw button presses of the master pointers, selected on the
// root window on a connection and thread per watch, so no press is taken from anyone.

#include <memory>

#include "platform/PointerPressPort.h"

namespace nuvrel::x11 {

class X11PointerPresses final : public PointerPressPort {
  public:
    std::optional<Subscription> watchPresses(MainQueue& queue,
                                             std::function<void()> onPress) override;
};

}  // namespace nuvrel::x11
