#pragma once
// EventPosterPort on wlroots compositors, over a wayland-client connection of our own: a
// virtual pointer moves (absolute, over the box around all outputs), clicks and turns the wheel;
// a virtual keyboard with a keymap of our own presses keys at the ports' ANSI positions with
// their modifier keys held around them, and types text of any script by adding the characters
// the layout lacks to the keymap before the keys that need them.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/EventPosterPort.h"
#include "platform/WindowSystemPort.h"
#include "platform/linux/wayland/input/VirtualKeymap.h"
#include "platform/linux/x11/PostedKeys.h"
#include "platform/linux/x11/WheelSteps.h"

struct wl_display;
struct wl_registry;
struct xkb_state;

namespace nuvrel::wl {

class WlrEventPoster final : public EventPosterPort {
  public:
    // The outputs in layout coordinates (the window system's screens), asked before each
    // pointer motion so that outputs added or moved are followed.
    using ScreensSource = std::function<std::vector<ScreenInfo>()>;

    // Connects to $WAYLAND_DISPLAY (a socket of this user in the private runtime folder). Null
    // with `error` set when there is no such compositor or it offers no virtual pointer or
    // virtual keyboard. `posted`, when given, learns (by virtual key code) every key this poster
    // sends while it holds Control, Alt or Super, before it is sent: such keys may complete a
    // hotkey binding, which the hotkey tap must then not report.
    static std::unique_ptr<WlrEventPoster> open(std::string& error, ScreensSource screens,
                                                std::shared_ptr<x11::PostedKeys> posted = nullptr);
    ~WlrEventPoster() override;
    WlrEventPoster(const WlrEventPoster&) = delete;
    WlrEventPoster& operator=(const WlrEventPoster&) = delete;

    std::optional<SyntheticEvent> createMouseEvent(SyntheticEvent::Kind kind, Point at) override;
    std::optional<SyntheticEvent> createKeyboardEvent(std::uint16_t keyCode, bool keyDown) override;
    std::optional<SyntheticEvent> createScrollEvent(std::int32_t pixels) override;
    // Returns once the compositor has taken the event (or after a short deadline).
    void post(const SyntheticEvent& event) override;

    struct Globals;  // what the registry handed out

  private:
    WlrEventPoster(wl_display* display, ScreensSource screens,
                   std::shared_ptr<x11::PostedKeys> posted);
    bool roundtrip(std::chrono::steady_clock::time_point deadline);
    std::uint32_t timestamp() const;
    void moveLocked(Point at);
    void buttonLocked(std::uint32_t button, bool down);
    void scrollLocked(std::int32_t pixels);
    void keyLocked(const SyntheticEvent& event, bool down);
    void typeLocked(const std::u16string& text);
    // `code`: the key's virtual key code, when it has one.
    void sendKeyLocked(std::uint32_t key, bool down, std::optional<std::uint16_t> code = {});
    void sendKeymapLocked();

    std::mutex mutex_;
    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    std::unique_ptr<Globals> globals_;
    ScreensSource screens_;
    std::shared_ptr<x11::PostedKeys> posted_;
    VirtualKeymap keymap_;
    xkb_state* state_ = nullptr;       // the keyboard as the compositor sees it
    std::vector<std::uint32_t> down_;  // keys we hold, in press order
    x11::WheelSteps wheel_;
    // Modifier keys pressed on behalf of a key-down, released with its key-up.
    std::map<std::uint16_t, std::vector<std::uint32_t>> heldFor_;
    // Key codes whose key-down typed text: their key-up has nothing left to release.
    std::map<std::uint16_t, int> textKeyDowns_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace nuvrel::wl
