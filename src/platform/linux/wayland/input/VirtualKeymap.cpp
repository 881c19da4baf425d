#include "platform/linux/wayland/input/VirtualKeymap.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "platform/linux/x11/KeyPositions.h"

namespace nuvrel::wl {

namespace {

// What the rules "evdev", model "pc105", layout "us" resolve to; written out so that empty keys
// can be given symbols in the same source.
constexpr const char* kHead =
    "xkb_keymap {\n"
    "  xkb_keycodes { include \"evdev+aliases(qwerty)\" };\n"
    "  xkb_types { include \"complete\" };\n"
    "  xkb_compat { include \"complete\" };\n"
    "  xkb_symbols { include \"pc+us+inet(evdev)\"\n";
constexpr const char* kTail = "  };\n};\n";

// X clients (through XWayland) see key codes up to 255 only.
constexpr std::uint32_t kMaxXkbKeycode = 255;
constexpr std::uint32_t kEvdevOffset = 8;

xkb_keymap* compileText(xkb_context* context, const std::string& source) {
    return xkb_keymap_new_from_string(context, source.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                      XKB_KEYMAP_COMPILE_NO_FLAGS);
}

}  // namespace

VirtualKeymap::VirtualKeymap() {
    context_ = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    if (!context_) throw std::runtime_error("xkbcommon has no context");
    compile();
    // Keys the layout leaves without symbols, highest first: nothing types them today.
    const xkb_keycode_t low = xkb_keymap_min_keycode(keymap_);
    const xkb_keycode_t high =
        std::min<xkb_keycode_t>(xkb_keymap_max_keycode(keymap_), kMaxXkbKeycode);
    for (xkb_keycode_t kc = high; kc >= low && kc > kEvdevOffset; --kc) {
        const char* name = xkb_keymap_key_get_name(keymap_, kc);
        if (!name || xkb_keymap_num_layouts_for_key(keymap_, kc) != 0) continue;
        const std::string n(name);
        // Names go into the keymap source: only plain ones.
        if (n.empty() || n.size() > 4 || !std::all_of(n.begin(), n.end(), [](char c) {
                return std::isalnum(static_cast<unsigned char>(c));
            }))
            continue;
        spares_.push_back({kc, n, 0, 0});
    }
}

VirtualKeymap::~VirtualKeymap() {
    if (keymap_) xkb_keymap_unref(keymap_);
    if (context_) xkb_context_unref(context_);
}

void VirtualKeymap::compile() {
    std::string source = kHead;
    for (const auto& s : spares_) {
        if (!s.keysym) continue;
        char name[64];
        xkb_keysym_get_name(s.keysym, name, sizeof name);
        source += "    key <" + s.name + "> { [ " + name + " ] };\n";
    }
    source += kTail;
    xkb_keymap* compiled = compileText(context_, source);
    if (!compiled) throw std::runtime_error("xkbcommon cannot compile the US layout");
    char* text = xkb_keymap_get_as_string(compiled, XKB_KEYMAP_FORMAT_TEXT_V1);
    if (!text) {
        xkb_keymap_unref(compiled);
        throw std::runtime_error("xkbcommon cannot write the keymap");
    }
    text_ = text;
    std::free(text);
    if (keymap_) xkb_keymap_unref(keymap_);
    keymap_ = compiled;
}

std::optional<std::uint32_t> VirtualKeymap::keyFor(std::uint16_t virtualKeyCode) const {
    const x11::KeyPosition* position = x11::keyPositionForCode(virtualKeyCode);
    if (!position) return std::nullopt;
    const xkb_keycode_t kc = xkb_keymap_key_by_name(keymap_, position->xkbName);
    if (kc == XKB_KEYCODE_INVALID || kc < kEvdevOffset) return std::nullopt;
    return kc - kEvdevOffset;
}

std::optional<std::uint16_t> VirtualKeymap::codeOf(std::uint32_t key) const {
    const char* name = xkb_keymap_key_get_name(keymap_, key + kEvdevOffset);
    if (!name) return std::nullopt;
    const x11::KeyPosition* position = x11::keyPositionForXkbName(name);
    if (!position) return std::nullopt;
    return position->code;
}

std::optional<std::uint32_t> VirtualKeymap::modifierKey(std::uint64_t flag) const {
    // The left-hand keys come first in the table's order of codes for Shift, Alt and Control;
    // Super's left key is code 55, after the right one.
    for (std::uint16_t code : {55, 56, 58, 59}) {
        const x11::KeyPosition* position = x11::keyPositionForCode(code);
        if (position && position->modifier == flag) return keyFor(code);
    }
    return std::nullopt;
}

std::optional<VirtualKeymap::Stroke> VirtualKeymap::strokeFor(std::uint32_t keysym) const {
    const xkb_mod_index_t shiftIndex = xkb_keymap_mod_get_index(keymap_, XKB_MOD_NAME_SHIFT);
    const xkb_mod_mask_t shiftMask = shiftIndex == XKB_MOD_INVALID ? 0 : (1u << shiftIndex);
    std::optional<Stroke> shifted;
    const xkb_keycode_t low = xkb_keymap_min_keycode(keymap_);
    const xkb_keycode_t high =
        std::min<xkb_keycode_t>(xkb_keymap_max_keycode(keymap_), kMaxXkbKeycode);
    for (xkb_keycode_t kc = std::max<xkb_keycode_t>(low, kEvdevOffset); kc <= high; ++kc) {
        const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap_, kc, 0);
        for (xkb_level_index_t level = 0; level < levels && level < 2; ++level) {
            const xkb_keysym_t* syms = nullptr;
            if (xkb_keymap_key_get_syms_by_level(keymap_, kc, 0, level, &syms) != 1 ||
                syms[0] != keysym)
                continue;
            xkb_mod_mask_t masks[8];
            const std::size_t n =
                xkb_keymap_key_get_mods_for_level(keymap_, kc, 0, level, masks, 8);
            for (std::size_t i = 0; i < n; ++i) {
                if (masks[i] == 0) return Stroke{kc - kEvdevOffset, false};
                if (masks[i] == shiftMask && shiftMask && !shifted)
                    shifted = Stroke{kc - kEvdevOffset, true};
            }
        }
    }
    return shifted;
}

bool VirtualKeymap::ensure(const std::vector<std::uint32_t>& keysyms) {
    ++uses_;
    std::vector<std::uint32_t> missing;
    for (std::uint32_t sym : keysyms) {
        auto spare = std::find_if(spares_.begin(), spares_.end(),
                                  [&](const Spare& s) { return s.keysym == sym; });
        if (spare != spares_.end()) {
            spare->lastUse = uses_;
            continue;
        }
        if (std::find(missing.begin(), missing.end(), sym) == missing.end() && !strokeFor(sym))
            missing.push_back(sym);
    }
    if (missing.empty()) return false;
    bool changed = false;
    for (std::uint32_t sym : missing) {
        // Never one this text needs: those were just marked with this use.
        auto victim =
            std::min_element(spares_.begin(), spares_.end(),
                             [](const Spare& a, const Spare& b) { return a.lastUse < b.lastUse; });
        if (victim == spares_.end() || victim->lastUse == uses_) break;
        victim->keysym = sym;
        victim->lastUse = uses_;
        changed = true;
    }
    if (changed) compile();
    return changed;
}

}  // namespace nuvrel::wl
