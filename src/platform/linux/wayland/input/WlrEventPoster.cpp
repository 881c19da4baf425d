#include "platform/linux/wayland/input/WlrEventPoster.h"
#include "platform/SyntheticEvents.h"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "core/text/Utf8.h"
#include "platform/linux/wayland/client/WaylandClient.h"
#include "platform/linux/wayland/input/PointerExtent.h"
#include "platform/linux/x11/KeyPositions.h"
#include "platform/linux/x11/XTestEventPoster.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace nuvrel::wl {

using Clock = std::chrono::steady_clock;

struct WlrEventPoster::Globals {
    wl_seat* seat = nullptr;
    zwlr_virtual_pointer_manager_v1* pointers = nullptr;
    zwp_virtual_keyboard_manager_v1* keyboards = nullptr;
    zwlr_virtual_pointer_v1* pointer = nullptr;
    zwp_virtual_keyboard_v1* keyboard = nullptr;
    std::uint32_t pointerVersion = 0;
};

namespace {

// A wheel click as libinput reports one: 15 degrees.
constexpr double kAxisPerClick = 15.0;

const wl_registry_listener kRegistryListener = {
    [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
        auto* g = static_cast<WlrEventPoster::Globals*>(data);
        const std::string_view iface(interface);
        if (iface == wl_seat_interface.name && !g->seat) {
            g->seat =
                static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        } else if (iface == zwlr_virtual_pointer_manager_v1_interface.name && !g->pointers) {
            g->pointerVersion = std::min(version, 2u);
            g->pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(wl_registry_bind(
                registry, name, &zwlr_virtual_pointer_manager_v1_interface, g->pointerVersion));
        } else if (iface == zwp_virtual_keyboard_manager_v1_interface.name && !g->keyboards) {
            g->keyboards = static_cast<zwp_virtual_keyboard_manager_v1*>(
                wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
        }
    },
    [](void*, wl_registry*, uint32_t) {},
};

}  // namespace

std::unique_ptr<WlrEventPoster> WlrEventPoster::open(std::string& error, ScreensSource screens,
                                                     std::shared_ptr<x11::PostedKeys> posted) {
    wl_display* display = nullptr;
    try {
        display = sway::connectOwnDisplay();
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
    std::unique_ptr<WlrEventPoster> self;
    try {
        self.reset(new WlrEventPoster(display, std::move(screens), std::move(posted)));
    } catch (const std::exception& e) {
        wl_display_disconnect(display);
        error = e.what();
        return nullptr;
    }
    Globals& g = *self->globals_;
    if (!self->roundtrip(Clock::now() + std::chrono::seconds(2))) {
        error = "the Wayland compositor does not answer";
        return nullptr;
    }
    if (!g.seat || !g.pointers || !g.keyboards) {
        error = "the compositor offers no virtual pointer or virtual keyboard (wlroots protocols)";
        return nullptr;
    }
    g.pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(g.pointers, g.seat);
    g.keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(g.keyboards, g.seat);
    std::lock_guard lock(self->mutex_);
    self->sendKeymapLocked();
    if (!self->roundtrip(Clock::now() + std::chrono::seconds(2))) {
        error = "the compositor refused a virtual keyboard";
        return nullptr;
    }
    return self;
}

WlrEventPoster::WlrEventPoster(wl_display* display, ScreensSource screens,
                               std::shared_ptr<x11::PostedKeys> posted)
    : display_(display),
      globals_(std::make_unique<Globals>()),
      screens_(std::move(screens)),
      posted_(std::move(posted)) {
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &kRegistryListener, globals_.get());
}

WlrEventPoster::~WlrEventPoster() {
    {
        std::lock_guard lock(mutex_);
        // Never leave a key of ours held behind us.
        if (globals_->keyboard) {
            for (auto it = down_.rbegin(); it != down_.rend(); ++it)
                zwp_virtual_keyboard_v1_key(globals_->keyboard, timestamp(), *it,
                                            WL_KEYBOARD_KEY_STATE_RELEASED);
            if (!down_.empty()) zwp_virtual_keyboard_v1_modifiers(globals_->keyboard, 0, 0, 0, 0);
        }
        roundtrip(Clock::now() + std::chrono::seconds(1));
    }
    Globals& g = *globals_;
    if (g.keyboard) zwp_virtual_keyboard_v1_destroy(g.keyboard);
    if (g.pointer) zwlr_virtual_pointer_v1_destroy(g.pointer);
    if (g.keyboards) zwp_virtual_keyboard_manager_v1_destroy(g.keyboards);
    if (g.pointers) zwlr_virtual_pointer_manager_v1_destroy(g.pointers);
    if (g.seat) wl_seat_destroy(g.seat);
    if (registry_) wl_registry_destroy(registry_);
    if (state_) xkb_state_unref(state_);
    wl_display_flush(display_);
    wl_display_disconnect(display_);
}

bool WlrEventPoster::roundtrip(Clock::time_point deadline) {
    return sway::roundtrip(display_, deadline);
}

std::uint32_t WlrEventPoster::timestamp() const {
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count());
}

std::optional<SyntheticEvent> WlrEventPoster::createMouseEvent(SyntheticEvent::Kind kind,
                                                               Point at) {
    return mouseEventRecord(kind, at);
}

std::optional<SyntheticEvent> WlrEventPoster::createKeyboardEvent(std::uint16_t keyCode,
                                                                  bool keyDown) {
    return keyboardEventRecord(keyCode, keyDown);
}

std::optional<SyntheticEvent> WlrEventPoster::createScrollEvent(std::int32_t pixels) {
    return scrollEventRecord(pixels);
}

void WlrEventPoster::post(const SyntheticEvent& event) {
    std::lock_guard lock(mutex_);
    using K = SyntheticEvent::Kind;
    switch (event.kind) {
        case K::mouseMoved:
            moveLocked(event.location);
            break;
        // Double clicks need no click state here either: toolkits count presses that come
        // within their double-click time at one spot, which the caller's timing gives them.
        case K::leftMouseDown:
        case K::leftMouseUp:
        case K::rightMouseDown:
        case K::rightMouseUp: {
            const bool left = event.kind == K::leftMouseDown || event.kind == K::leftMouseUp;
            moveLocked(event.location);
            buttonLocked(left ? BTN_LEFT : BTN_RIGHT,
                         event.kind == K::leftMouseDown || event.kind == K::rightMouseDown);
            break;
        }
        case K::scrollWheel:
            scrollLocked(event.scrollPixels);
            break;
        case K::keyDown:
            keyLocked(event, true);
            break;
        case K::keyUp:
            keyLocked(event, false);
            break;
    }
    roundtrip(Clock::now() + std::chrono::seconds(2));
}

void WlrEventPoster::moveLocked(Point at) {
    auto position = absolutePosition(screens_ ? screens_() : std::vector<ScreenInfo>{}, at);
    if (!position) return;
    zwlr_virtual_pointer_v1_motion_absolute(globals_->pointer, timestamp(), position->x,
                                            position->y, position->xExtent, position->yExtent);
    zwlr_virtual_pointer_v1_frame(globals_->pointer);
}

void WlrEventPoster::buttonLocked(std::uint32_t button, bool down) {
    zwlr_virtual_pointer_v1_button(
        globals_->pointer, timestamp(), button,
        down ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(globals_->pointer);
}

void WlrEventPoster::scrollLocked(std::int32_t pixels) {
    const std::int64_t clicks = wheel_.clicksFor(pixels);
    if (clicks == 0) return;
    // The port scrolls up for positive pixels; Wayland's axis grows downwards.
    const auto steps = static_cast<std::int32_t>(-clicks);
    const wl_fixed_t value = wl_fixed_from_double(kAxisPerClick * steps);
    const std::uint32_t time = timestamp();
    zwlr_virtual_pointer_v1_axis_source(globals_->pointer, WL_POINTER_AXIS_SOURCE_WHEEL);
    if (globals_->pointerVersion >= 2) {
        zwlr_virtual_pointer_v1_axis_discrete(globals_->pointer, time,
                                              WL_POINTER_AXIS_VERTICAL_SCROLL, value, steps);
    } else {
        zwlr_virtual_pointer_v1_axis(globals_->pointer, time, WL_POINTER_AXIS_VERTICAL_SCROLL,
                                     value);
    }
    zwlr_virtual_pointer_v1_frame(globals_->pointer);
}

void WlrEventPoster::sendKeymapLocked() {
    const std::string& text = keymap_.text();
    const std::size_t size = text.size() + 1;  // with its terminating zero
    int fd = memfd_create("nuvrel-keymap", MFD_CLOEXEC);
    if (fd < 0) return;
    bool written = ftruncate(fd, static_cast<off_t>(size)) == 0;
    if (written) {
        void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        written = map != MAP_FAILED;
        if (written) {
            std::memcpy(map, text.c_str(), size);
            munmap(map, size);
        }
    }
    if (written) {
        zwp_virtual_keyboard_v1_keymap(globals_->keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                       static_cast<std::uint32_t>(size));
    }
    close(fd);  // the request carries a duplicate
    // The compositor's state of this keyboard starts again with the keys still held.
    if (state_) xkb_state_unref(state_);
    state_ = xkb_state_new(keymap_.keymap());
    for (std::uint32_t key : down_) xkb_state_update_key(state_, key + 8, XKB_KEY_DOWN);
}

void WlrEventPoster::sendKeyLocked(std::uint32_t key, bool down,
                                   std::optional<std::uint16_t> code) {
    if (posted_ && code && state_) {
        // Held by another key than this one: a modifier key going up releases only itself.
        const x11::KeyPosition* position = x11::keyPositionForCode(*code);
        const std::uint64_t own = position ? position->modifier : 0;
        auto held = [&](std::uint64_t flag, const char* name) {
            return flag != own &&
                   xkb_state_mod_name_is_active(state_, name, XKB_STATE_MODS_DEPRESSED) > 0;
        };
        if (held(EventFlags::control, XKB_MOD_NAME_CTRL) ||
            held(EventFlags::option, XKB_MOD_NAME_ALT) ||
            held(EventFlags::command, XKB_MOD_NAME_LOGO))
            posted_->willPost(*code, down);
    }
    auto held = std::find(down_.begin(), down_.end(), key);
    if (down && held == down_.end()) down_.push_back(key);
    if (!down && held != down_.end()) down_.erase(held);
    zwp_virtual_keyboard_v1_key(
        globals_->keyboard, timestamp(), key,
        down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    // Clients learn modifiers from their own event, which a virtual keyboard sends itself.
    if (state_) {
        xkb_state_update_key(state_, key + 8, down ? XKB_KEY_DOWN : XKB_KEY_UP);
        zwp_virtual_keyboard_v1_modifiers(
            globals_->keyboard, xkb_state_serialize_mods(state_, XKB_STATE_MODS_DEPRESSED),
            xkb_state_serialize_mods(state_, XKB_STATE_MODS_LATCHED),
            xkb_state_serialize_mods(state_, XKB_STATE_MODS_LOCKED),
            xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE));
    }
}

void WlrEventPoster::keyLocked(const SyntheticEvent& event, bool down) {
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
    const std::optional<std::uint32_t> key = keymap_.keyFor(event.keyCode);
    if (down) {
        std::vector<std::uint32_t> modifiers;
        for (std::uint64_t flag : x11::kModifierFlagOrder) {
            if (!(event.flags & flag)) continue;
            auto mk = keymap_.modifierKey(flag);
            if (mk && mk != key) modifiers.push_back(*mk);
        }
        for (std::uint32_t mk : modifiers) sendKeyLocked(mk, true, keymap_.codeOf(mk));
        if (key) sendKeyLocked(*key, true, event.keyCode);
        auto& held = heldFor_[event.keyCode];
        held.insert(held.end(), modifiers.begin(), modifiers.end());
        return;
    }
    if (key) sendKeyLocked(*key, false, event.keyCode);
    auto held = heldFor_.find(event.keyCode);
    if (held != heldFor_.end()) {
        for (auto it = held->second.rbegin(); it != held->second.rend(); ++it)
            sendKeyLocked(*it, false, keymap_.codeOf(*it));
        heldFor_.erase(held);
    }
}

void WlrEventPoster::typeLocked(const std::u16string& text) {
    std::vector<std::uint32_t> syms;
    for (char32_t cp : text::codePoints(text))
        syms.push_back(static_cast<std::uint32_t>(x11::keysymForCodePoint(cp)));
    if (keymap_.ensure(syms)) sendKeymapLocked();
    const auto shift = keymap_.modifierKey(EventFlags::shift);
    for (std::size_t i = 0; i < syms.size(); ++i) {
        auto stroke = keymap_.strokeFor(syms[i]);
        if (!stroke) {
            // More new characters than empty keys: the next ones take the keys over.
            if (keymap_.ensure({syms.begin() + static_cast<std::ptrdiff_t>(i), syms.end()}))
                sendKeymapLocked();
            stroke = keymap_.strokeFor(syms[i]);
            if (!stroke) continue;
        }
        if (stroke->shift && shift) sendKeyLocked(*shift, true);
        sendKeyLocked(stroke->key, true);
        sendKeyLocked(stroke->key, false);
        if (stroke->shift && shift) sendKeyLocked(*shift, false);
    }
}

}  // namespace nuvrel::wl
