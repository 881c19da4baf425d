#include "platform/linux/wayland/SwayHotkeys.h"

#include <algorithm>
#include <cctype>

#include "platform/EventPosterPort.h"

namespace nuvrel::sway {

namespace {

struct Modifier {
    std::uint64_t flag;
    const char* name;      // in a binding's modifier list
    const char* key;       // the left-hand key's symbol
    std::uint16_t code;    // and its virtual key code
    const char* rightKey;  // the same for the right-hand key
    std::uint16_t rightCode;
};

constexpr Modifier kModifiers[] = {
    {EventFlags::control, "Control", "Control_L", 59, "Control_R", 62},
    {EventFlags::option, "Mod1", "Alt_L", 58, "Alt_R", 61},
    {EventFlags::shift, "Shift", "Shift_L", 56, "Shift_R", 60},
    {EventFlags::command, "Mod4", "Super_L", 55, "Super_R", 54},
};
constexpr std::uint64_t kAllModifiers =
    EventFlags::control | EventFlags::option | EventFlags::shift | EventFlags::command;

std::string modifierList(std::uint64_t flags) {
    std::string keys;
    for (const auto& m : kModifiers) {
        if (!(flags & m.flag)) continue;
        keys += m.name;
        keys += '+';
    }
    return keys;
}

// "nuvrel-press-control-alt-l": the keys in lower case, '+' and '_' as '-'.
std::string tagFor(const char* kind, const std::string& keys) {
    std::string tag = std::string("nuvrel-") + kind + "-";
    for (char c : keys)
        tag += (c == '+' || c == '_')
                   ? '-'
                   : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tag;
}

void add(std::vector<HotkeyBinding>& out, HotkeyBinding binding) {
    if (!bindCommand(binding.binding)) return;
    const bool seen = std::any_of(out.begin(), out.end(), [&](const HotkeyBinding& b) {
        return b.binding.keys == binding.binding.keys &&
               b.binding.onRelease == binding.binding.onRelease;
    });
    if (!seen) out.push_back(std::move(binding));
}

}  // namespace

std::vector<HotkeyBinding> hotkeyBindings(const std::vector<std::uint64_t>& chords,
                                          const std::optional<ActKey>& act) {
    std::vector<HotkeyBinding> out;
    for (std::uint64_t chord : chords) {
        if (chord == 0 || (chord & ~kAllModifiers)) continue;
        for (const auto& last : kModifiers) {
            if (!(chord & last.flag)) continue;
            for (auto [key, code] :
                 {std::pair{last.key, last.code}, {last.rightKey, last.rightCode}}) {
                const std::string keys = modifierList(chord & ~last.flag) + key;
                add(out, {{keys, tagFor("press", keys), false},
                          {TapEvent::flagsChanged, chord, 0},
                          code});
                add(out,
                    {{keys, tagFor("release", keys), true}, {TapEvent::flagsChanged, 0, 0}, code});
            }
        }
    }
    if (act && !(act->modifiers & ~kAllModifiers) && validKeys(act->keysym)) {
        for (std::uint64_t shift : {std::uint64_t{0}, std::uint64_t{EventFlags::shift}}) {
            const std::uint64_t mods = act->modifiers | shift;
            const std::string keys = modifierList(mods) + act->keysym;
            add(out, {{keys, tagFor("act", keys), false},
                      {TapEvent::keyDown, mods, act->keyCode},
                      act->keyCode});
        }
    }
    return out;
}

}  // namespace nuvrel::sway
