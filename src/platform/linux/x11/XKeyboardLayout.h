#pragma once
// The server's keyboard in terms of the ports' ANSI key positions: X keycode <-> virtual key code
// (by XKB key name, else by keysym), and the keycodes that hold each modifier flag.

#include <X11/Xlib.h>

#include <array>
#include <cstdint>
#include <optional>

#include "platform/linux/x11/KeyPositions.h"
#include "platform/linux/x11/XConnection.h"

namespace nuvrel::x11 {

class XKeyboardLayout {
  public:
    // Reads the server's key names and map (re-read after a mapping change).
    void load(XConnection& x);

    // The position of an X keycode; null for keys outside the table.
    const KeyPosition* positionOf(unsigned keycode) const;
    // The X keycode at a virtual key code's position; 0 when the server has none.
    KeyCode keycodeFor(std::uint16_t code) const;
    // The keycode pressed to hold a modifier flag (left-hand key); 0 when none.
    KeyCode modifierKeycode(std::uint64_t flag) const;

  private:
    std::array<const KeyPosition*, 256> positions_{};
};

}  // namespace nuvrel::x11
