#include "platform/linux/x11/XKeyboardLayout.h"

#include <X11/XKBlib.h>

#include <cstring>
#include <string>

#include "platform/EventPosterPort.h"

namespace nuvrel::x11 {

void XKeyboardLayout::load(XConnection& x) {
    positions_.fill(nullptr);
    Display* d = x.display();
    if (XkbDescPtr desc = XkbGetMap(d, 0, XkbUseCoreKbd)) {
        if (XkbGetNames(d, XkbKeyNamesMask, desc) == Success && desc->names && desc->names->keys) {
            for (int kc = desc->min_key_code; kc <= desc->max_key_code && kc < 256; ++kc) {
                std::string name(desc->names->keys[kc].name,
                                 strnlen(desc->names->keys[kc].name, XkbKeyNameLength));
                positions_[kc] = keyPositionForXkbName(name);
            }
        }
        XkbFreeKeyboard(desc, 0, True);
    }
    // Keys the names did not place: by their unshifted keysym.
    int minKc = 0, maxKc = 0;
    XDisplayKeycodes(d, &minKc, &maxKc);
    for (int kc = minKc; kc <= maxKc && kc < 256; ++kc) {
        if (positions_[kc]) continue;
        KeySym sym = XkbKeycodeToKeysym(d, static_cast<KeyCode>(kc), 0, 0);
        if (sym == NoSymbol) continue;
        const KeyPosition* p = keyPositionForKeysym(sym);
        // A keysym found on several keycodes keeps its first, real key.
        if (p && keycodeFor(p->code) == 0) positions_[kc] = p;
    }
}

const KeyPosition* XKeyboardLayout::positionOf(unsigned keycode) const {
    return keycode < positions_.size() ? positions_[keycode] : nullptr;
}

KeyCode XKeyboardLayout::keycodeFor(std::uint16_t code) const {
    for (std::size_t kc = 0; kc < positions_.size(); ++kc) {
        if (positions_[kc] && positions_[kc]->code == code) return static_cast<KeyCode>(kc);
    }
    return 0;
}

KeyCode XKeyboardLayout::modifierKeycode(std::uint64_t flag) const {
    if (flag == EventFlags::control) return keycodeFor(59);
    if (flag == EventFlags::option) return keycodeFor(58);
    if (flag == EventFlags::shift) return keycodeFor(56);
    if (flag == EventFlags::command) return keycodeFor(55);
    return 0;
}

}  // namespace nuvrel::x11
