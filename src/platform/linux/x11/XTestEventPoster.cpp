#include "platform/linux/x11/XTestEventPoster.h"
#include "platform/SyntheticEvents.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "core/text/Utf8.h"
#include "platform/linux/x11/XErrorTrap.h"

namespace nuvrel::x11 {

KeySym keysymForCodePoint(char32_t cp) {
    switch (cp) {
        case '\n':
        case '\r':
            return XK_Return;
        case '\t':
            return XK_Tab;
        case '\b':
            return XK_BackSpace;
        case 0x1b:
            return XK_Escape;
        default:
            break;
    }
    // Latin-1 keysyms are the code points themselves; everything else has a Unicode keysym.
    if ((cp >= 0x20 && cp <= 0x7e) || (cp >= 0xa0 && cp <= 0xff)) return cp;
    return 0x01000000 | cp;
}

std::unique_ptr<XTestEventPoster> XTestEventPoster::open(std::string& error,
                                                         std::shared_ptr<PostedKeys> posted) {
    auto x = XConnection::open(error);
    if (!x) return nullptr;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(x->display(), &eventBase, &errorBase, &major, &minor)) {
        error = "the X server has no XTEST extension";
        return nullptr;
    }
    return std::unique_ptr<XTestEventPoster>(new XTestEventPoster(std::move(x), std::move(posted)));
}

XTestEventPoster::XTestEventPoster(std::unique_ptr<XConnection> x,
                                   std::shared_ptr<PostedKeys> posted)
    : x_(std::move(x)), posted_(std::move(posted)) {
    layout_.load(*x_);
}

void XTestEventPoster::fakeKey(unsigned keycode, bool down) {
    if (posted_) posted_->willPost(keycode, down);
    XTestFakeKeyEvent(x_->display(), keycode, down ? True : False, CurrentTime);
}

XTestEventPoster::~XTestEventPoster() {
    std::lock_guard lock(mutex_);
    // Never leave a modifier held or the spare keycode remapped behind us.
    for (auto& [code, keycodes] : heldFor_) {
        for (KeyCode kc : keycodes) fakeKey(kc, false);
    }
    restoreSparesLocked();
    XSync(x_->display(), False);
}

std::optional<SyntheticEvent> XTestEventPoster::createMouseEvent(SyntheticEvent::Kind kind,
                                                                 Point at) {
    return mouseEventRecord(kind, at);
}

std::optional<SyntheticEvent> XTestEventPoster::createKeyboardEvent(std::uint16_t keyCode,
                                                                    bool keyDown) {
    return keyboardEventRecord(keyCode, keyDown);
}

std::optional<SyntheticEvent> XTestEventPoster::createScrollEvent(std::int32_t pixels) {
    return scrollEventRecord(pixels);
}

void XTestEventPoster::moveLocked(Point at) {
    XTestFakeMotionEvent(x_->display(), -1, static_cast<int>(std::lround(at.x)),
                         static_cast<int>(std::lround(at.y)), CurrentTime);
}

void XTestEventPoster::post(const SyntheticEvent& event) {
    std::lock_guard lock(mutex_);
    Display* d = x_->display();
    XErrorTrap trap(d);
    using K = SyntheticEvent::Kind;
    switch (event.kind) {
        case K::mouseMoved:
            moveLocked(event.location);
            break;
        // Double clicks need no click state on X: toolkits count presses that come within
        // their double-click time at one spot, which the caller's timing gives them.
        case K::leftMouseDown:
        case K::rightMouseDown:
        case K::leftMouseUp:
        case K::rightMouseUp: {
            const bool down = event.kind == K::leftMouseDown || event.kind == K::rightMouseDown;
            const unsigned button =
                (event.kind == K::leftMouseDown || event.kind == K::leftMouseUp) ? 1 : 3;
            moveLocked(event.location);
            XTestFakeButtonEvent(d, button, down ? True : False, CurrentTime);
            break;
        }
        case K::scrollWheel: {
            std::int64_t clicks = wheel_.clicksFor(event.scrollPixels);
            const unsigned button = clicks > 0 ? 4 : 5;
            for (std::int64_t i = 0; i < std::llabs(clicks); ++i) {
                XTestFakeButtonEvent(d, button, True, CurrentTime);
                XTestFakeButtonEvent(d, button, False, CurrentTime);
            }
            break;
        }
        case K::keyDown:
            keyLocked(event, true);
            break;
        case K::keyUp:
            keyLocked(event, false);
            break;
    }
    XSync(d, False);
}

void XTestEventPoster::keyLocked(const SyntheticEvent& event, bool down) {
    if (down && !event.unicode.empty()) {
        typeLocked(event.unicode);
        ++textKeyDowns_[event.keyCode];
        return;
    }
    if (!down) {
        auto text = textKeyDowns_.find(event.keyCode);
        if (text != textKeyDowns_.end()) {
            if (--text->second == 0) textKeyDowns_.erase(text);
            return;
        }
    }
    KeyCode key = layout_.keycodeFor(event.keyCode);
    if (down) {
        std::vector<KeyCode> modifiers;
        for (std::uint64_t flag : kModifierFlagOrder) {
            if (!(event.flags & flag)) continue;
            KeyCode kc = layout_.modifierKeycode(flag);
            if (kc && kc != key) modifiers.push_back(kc);
        }
        for (KeyCode kc : modifiers) fakeKey(kc, true);
        if (key) fakeKey(key, true);
        auto& held = heldFor_[event.keyCode];
        held.insert(held.end(), modifiers.begin(), modifiers.end());
        return;
    }
    if (key) fakeKey(key, false);
    auto held = heldFor_.find(event.keyCode);
    if (held != heldFor_.end()) {
        for (auto it = held->second.rbegin(); it != held->second.rend(); ++it) {
            fakeKey(*it, false);
        }
        heldFor_.erase(held);
    }
}

void XTestEventPoster::typeLocked(const std::u16string& text) {
    for (char32_t cp : text::codePoints(text)) typeCodePointLocked(cp);
}

void XTestEventPoster::typeCodePointLocked(char32_t cp) {
    Display* d = x_->display();
    const KeySym sym = keysymForCodePoint(cp);
    KeyCode kc = XKeysymToKeycode(d, sym);
    // Our own mappings: Xlib's copy of the map may be stale for them.
    if (std::any_of(spares_.begin(), spares_.end(),
                    [kc](const SpareKey& s) { return s.keycode == kc; })) {
        kc = 0;
    }
    bool shift = false;
    if (kc) {
        if (XkbKeycodeToKeysym(d, kc, 0, 0) == sym) {
            shift = false;
        } else if (XkbKeycodeToKeysym(d, kc, 0, 1) == sym) {
            shift = true;
        } else {
            kc = 0;  // only reachable through another group or level: map it instead
        }
    }
    const KeyCode shiftKey = layout_.modifierKeycode(EventFlags::shift);
    if (kc) {
        if (shift && shiftKey) fakeKey(shiftKey, true);
        fakeKey(kc, true);
        fakeKey(kc, false);
        if (shift && shiftKey) fakeKey(shiftKey, false);
        keysSincePause_ = true;
        return;
    }
    KeyCode spare = spareKeycodeForLocked(sym);
    if (!spare) return;
    fakeKey(spare, true);
    fakeKey(spare, false);
    keysSincePause_ = true;
}

void XTestEventPoster::changeSpareLocked(KeyCode keycode, const KeySym* syms, int count) {
    Display* d = x_->display();
    // A client that has not read its pending keys when the map changes loses them (Qt does),
    // and one that has not reloaded its map before the next key reads the old symbol: pause on
    // both sides of every change.
    if (keysSincePause_) {
        XSync(d, False);
        std::this_thread::sleep_for(kRemapPause);
        keysSincePause_ = false;
    }
    XChangeKeyboardMapping(d, keycode, count, const_cast<KeySym*>(syms), 1);
    XSync(d, False);
    std::this_thread::sleep_for(kRemapPause);
}

void XTestEventPoster::findSparesLocked() {
    sparesFound_ = true;
    Display* d = x_->display();
    int minKc = 0, maxKc = 0;
    XDisplayKeycodes(d, &minKc, &maxKc);
    int perKeycode = 0;
    KeySym* map =
        XGetKeyboardMapping(d, static_cast<KeyCode>(minKc), maxKc - minKc + 1, &perKeycode);
    if (!map) return;
    symsPerKeycode_ = perKeycode;
    for (int kc = maxKc; kc >= minKc && spares_.size() < kMaxSpares; --kc) {
        bool empty = true;
        for (int j = 0; j < perKeycode; ++j)
            empty = empty && map[(kc - minKc) * perKeycode + j] == NoSymbol;
        if (empty) spares_.push_back({static_cast<KeyCode>(kc), NoSymbol, 0});
    }
    XFree(map);
}

KeyCode XTestEventPoster::spareKeycodeForLocked(KeySym sym) {
    if (!sparesFound_) findSparesLocked();
    if (spares_.empty()) return 0;
    ++uses_;
    for (auto& s : spares_) {
        if (s.sym == sym) {
            s.lastUse = uses_;
            return s.keycode;
        }
    }
    // A keycode never used yet has lastUse 0 and goes first.
    auto victim =
        std::min_element(spares_.begin(), spares_.end(),
                         [](const auto& a, const auto& b) { return a.lastUse < b.lastUse; });
    KeySym syms[2] = {sym, sym};
    changeSpareLocked(victim->keycode, syms, 2);
    victim->sym = sym;
    victim->lastUse = uses_;
    return victim->keycode;
}

void XTestEventPoster::restoreSparesLocked() {
    Display* d = x_->display();
    std::vector<KeySym> none(static_cast<std::size_t>(std::max(symsPerKeycode_, 1)), NoSymbol);
    bool paused = !keysSincePause_;
    for (auto& s : spares_) {
        if (s.sym == NoSymbol) continue;
        // Once, before the first change: the last keys typed get their moment to be read.
        if (!paused) {
            XSync(d, False);
            std::this_thread::sleep_for(kRemapPause);
            paused = true;
        }
        XChangeKeyboardMapping(d, s.keycode, static_cast<int>(none.size()), none.data(), 1);
        s.sym = NoSymbol;
    }
    keysSincePause_ = false;
}

}  // namespace nuvrel::x11
