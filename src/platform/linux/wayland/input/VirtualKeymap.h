#pragma once
// The keymap our virtual keyboard hands to the compositor: the US layout on evdev key codes, so
// the ports' ANSI key positions are the usual keys, plus any characters typed text needs that
// the layout lacks, each on a key the layout leaves empty. xkbcommon compiles it here and the
// compositor gets the complete text, so nothing depends on the compositor's own XKB files.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct xkb_context;
struct xkb_keymap;

namespace nuvrel::wl {

class VirtualKeymap {
  public:
    // Throws std::runtime_error when xkbcommon cannot compile the layout.
    VirtualKeymap();
    ~VirtualKeymap();
    VirtualKeymap(const VirtualKeymap&) = delete;
    VirtualKeymap& operator=(const VirtualKeymap&) = delete;

    // Keys are evdev codes (an XKB key code less 8), as the virtual keyboard sends them.
    struct Stroke {
        std::uint32_t key = 0;
        bool shift = false;
    };

    // The keymap as text (format v1), to be sent again after every change.
    const std::string& text() const { return text_; }
    xkb_keymap* keymap() const { return keymap_; }
    // The key at a virtual key code's ANSI position.
    std::optional<std::uint32_t> keyFor(std::uint16_t virtualKeyCode) const;
    // The virtual key code at a key's position, if it has one.
    std::optional<std::uint16_t> codeOf(std::uint32_t key) const;
    // The left-hand key that holds a modifier flag (EventFlags bit).
    std::optional<std::uint32_t> modifierKey(std::uint64_t flag) const;
    // How the current keymap types `keysym`: a key alone or with Shift.
    std::optional<Stroke> strokeFor(std::uint32_t keysym) const;

    // Makes every keysym of `keysyms` typeable. Keysyms the layout lacks go onto empty keys,
    // the ones used longest ago giving way when there are not enough. True when the keymap
    // changed; false also when `keysyms` holds more missing ones than there are empty keys
    // (those beyond stay untypeable).
    bool ensure(const std::vector<std::uint32_t>& keysyms);
    std::size_t spareKeys() const { return spares_.size(); }

  private:
    void compile();

    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    std::string text_;
    struct Spare {
        std::uint32_t xkbKeycode = 0;
        std::string name;
        std::uint32_t keysym = 0;  // 0: empty
        std::uint64_t lastUse = 0;
    };
    std::vector<Spare> spares_;
    std::uint64_t uses_ = 0;
};

}  // namespace nuvrel::wl
