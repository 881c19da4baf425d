#include "voice/HotkeyBindings.h"

#include <bit>
#include <utility>

#include "screen/ActionExecutor.h"

namespace nuvrel {

namespace {

bool within(std::uint64_t inner, std::uint64_t outer) {
    return (inner & ~outer) == 0;
}

const char* roleName(HotkeyRole role) {
    switch (role) {
        case HotkeyRole::talk:
            return "the talk key";
        case HotkeyRole::companion:
            return "the companion key";
        case HotkeyRole::act:
            return "the act-mode key";
    }
    return "";
}

}  // namespace

const HotkeyCombo& HotkeyBindings::of(HotkeyRole role) const {
    switch (role) {
        case HotkeyRole::talk:
            return talk;
        case HotkeyRole::companion:
            return companion;
        case HotkeyRole::act:
            break;
    }
    return act;
}

HotkeyCombo& HotkeyBindings::of(HotkeyRole role) {
    return const_cast<HotkeyCombo&>(std::as_const(*this).of(role));
}

namespace HotkeyCombos {

std::optional<HotkeyCombo> parse(std::string_view text) {
    HotkeyCombo combo;
    const auto names = ActionExecutor::comboNames(text);
    if (names.empty()) return std::nullopt;
    for (const std::string& name : names) {
        if (const auto flag = ActionExecutor::modifierFlag(name)) {
            if (combo.key) return std::nullopt;  // modifiers come first
            combo.modifiers |= *flag;
            continue;
        }
        const auto code = ActionExecutor::virtualKeyCode(name);
        if (!code || combo.key) return std::nullopt;
        combo.key = *code;
    }
    return combo;
}

std::string format(const HotkeyCombo& combo) {
    static constexpr std::pair<std::uint64_t, const char*> order[] = {
        {EventFlags::control, "ctrl"},
        {EventFlags::option, "alt"},
        {EventFlags::shift, "shift"},
        {EventFlags::command, "super"},
    };
    std::string names;
    for (const auto& [flag, name] : order) {
        if (!(combo.modifiers & flag)) continue;
        if (!names.empty()) names += '+';
        names += name;
    }
    if (combo.key) {
        // The first name the key table gives this code, written as people read it.
        for (const char* candidate :
             {"a",     "b",      "c",      "d",        "e",      "f",   "g",    "h",    "i",
              "j",     "k",      "l",      "m",        "n",      "o",   "p",    "q",    "r",
              "s",     "t",      "u",      "v",        "w",      "x",   "y",    "z",    "0",
              "1",     "2",      "3",      "4",        "5",      "6",   "7",    "8",    "9",
              "space", "return", "tab",    "escape",   "delete", "Up",  "Down", "Left", "Right",
              "Home",  "End",    "PageUp", "PageDown", "F1",     "F2",  "F3",   "F4",   "F5",
              "F6",    "F7",     "F8",     "F9",       "F10",    "F11", "F12"}) {
            if (ActionExecutor::virtualKeyCode(candidate) == combo.key) {
                if (!names.empty()) names += '+';
                names += candidate;
                break;
            }
        }
    }
    return ActionExecutor::formatKeyCombo(names);
}

std::optional<std::string> refusal(const HotkeyBindings& current, HotkeyRole role,
                                   const HotkeyCombo& combo) {
    const std::uint64_t modifiers = combo.modifiers & kModifierBits;
    if (modifiers != combo.modifiers) return "Only Ctrl, Alt, Shift and Super can be held";
    if (role == HotkeyRole::act) {
        if (!combo.key || modifiers == 0)
            return "The act-mode key needs a modifier and one other key, like Alt+A";
    } else if (combo.key || std::popcount(modifiers) < 2) {
        return std::string("The ") + (role == HotkeyRole::talk ? "talk" : "companion") +
               " key is two or more modifiers held together, like Ctrl+Alt";
    }
    HotkeyBindings next = current;
    next.of(role) = combo;
    // The companion chord may extend the talk chord (it then cancels a talk that began), but
    // a talk chord containing the companion chord could never be held without toggling it.
    for (const HotkeyRole other : {HotkeyRole::talk, HotkeyRole::companion, HotkeyRole::act}) {
        if (other != role && next.of(other) == combo)
            return format(combo) + " is already " + roleName(other);
    }
    if (within(next.companion.modifiers, next.talk.modifiers))
        return "The talk key cannot contain the companion key";
    // Holding the act key's modifiers must not already be a chord that starts listening.
    for (const HotkeyRole chord : {HotkeyRole::talk, HotkeyRole::companion}) {
        if (within(next.of(chord).modifiers, next.act.modifiers))
            return format(next.act) + " would also press " + roleName(chord);
    }
    return std::nullopt;
}

HotkeyBindings fromStored(const std::string& talk, const std::string& companion,
                          const std::string& act) {
    HotkeyBindings bindings;
    const std::pair<HotkeyRole, const std::string*> stored[] = {
        {HotkeyRole::talk, &talk}, {HotkeyRole::companion, &companion}, {HotkeyRole::act, &act}};
    for (const auto& [role, text] : stored) {
        if (text->empty()) continue;
        if (const auto combo = parse(*text)) bindings.of(role) = *combo;
    }
    // The panel stores only sets it accepted; a file edited by hand into a clash is not used.
    for (const HotkeyRole role : {HotkeyRole::talk, HotkeyRole::companion, HotkeyRole::act}) {
        if (refusal(bindings, role, bindings.of(role))) return HotkeyBindings{};
    }
    return bindings;
}

}  // namespace HotkeyCombos

}  // namespace nuvrel
