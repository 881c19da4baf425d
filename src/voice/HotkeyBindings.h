#pragma once
// The three key combinations the hotkey monitor watches, as the user chose them: the talk
// chord (held to listen, or pressed twice in toggle mode), the companion chord, and the
// act-mode key. The two chords are modifiers only, since X reports every modifier without
// taking it from anyone; the act-mode combination is modifiers plus one ordinary key, which
// the adapters take from the focused application (a passive grab on X11).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/EventPosterPort.h"

namespace nuvrel {

struct HotkeyCombo {
    std::uint64_t modifiers = 0;       // EventFlags bits
    std::optional<std::uint16_t> key;  // virtual key code of the ordinary key, if any
    bool operator==(const HotkeyCombo&) const = default;
};

enum class HotkeyRole { talk, companion, act };

struct HotkeyBindings {
    HotkeyCombo talk{EventFlags::control | EventFlags::option, std::nullopt};
    HotkeyCombo companion{EventFlags::control | EventFlags::option | EventFlags::command,
                          std::nullopt};
    HotkeyCombo act{EventFlags::option, std::uint16_t{0}};  // Alt+A
    bool operator==(const HotkeyBindings&) const = default;

    const HotkeyCombo& of(HotkeyRole role) const;
    HotkeyCombo& of(HotkeyRole role);
};

namespace HotkeyCombos {

// The modifier bits a chord may use.
inline constexpr std::uint64_t kModifierBits =
    EventFlags::control | EventFlags::option | EventFlags::shift | EventFlags::command;

// "Ctrl+Alt", "ctrl+alt+super", "Alt+A": modifiers in any order and case, at most one other
// key, which must have a virtual key code. Absent for anything else.
std::optional<HotkeyCombo> parse(std::string_view text);
// "Ctrl+Alt+Super", "Alt+A": modifiers in a fixed order, then the key; parse reads it back.
std::string format(const HotkeyCombo& combo);
// Why `combo` cannot be the combination for `role` beside the other two of `current`, in a
// sentence for the panel; nothing when it can.
std::optional<std::string> refusal(const HotkeyBindings& current, HotkeyRole role,
                                   const HotkeyCombo& combo);
// The stored texts (empty means the default) read into bindings; a text that does not parse
// keeps that role's default, and a set the rules refuse is replaced by the defaults.
HotkeyBindings fromStored(const std::string& talk, const std::string& companion,
                          const std::string& act);

}  // namespace HotkeyCombos

}  // namespace nuvrel
