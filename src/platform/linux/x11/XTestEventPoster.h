#pragma once
// EventPosterPort over XTest: the pointer moves and clicks as hardware would, keys are pressed
// at the port's ANSI key positions with their modifier keys held around them, scrolling turns the
// wheel, and text of any script is typed by mapping each missing keysym onto a spare keycode
// for the moment of its key press.

#include <X11/Xlib.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/EventPosterPort.h"
#include "platform/linux/x11/PostedKeys.h"
#include "platform/linux/x11/WheelSteps.h"
#include "platform/linux/x11/XConnection.h"
#include "platform/linux/x11/XKeyboardLayout.h"

namespace nuvrel::x11 {

class XTestEventPoster final : public EventPosterPort {
  public:
    // Null with `error` set when there is no display or no XTEST extension.
    // `posted`, when given, learns every key event before it is sent (see PostedKeys).
    static std::unique_ptr<XTestEventPoster> open(std::string& error,
                                                  std::shared_ptr<PostedKeys> posted = nullptr);
    ~XTestEventPoster() override;

    std::optional<SyntheticEvent> createMouseEvent(SyntheticEvent::Kind kind, Point at) override;
    std::optional<SyntheticEvent> createKeyboardEvent(std::uint16_t keyCode, bool keyDown) override;
    std::optional<SyntheticEvent> createScrollEvent(std::int32_t pixels) override;
    void post(const SyntheticEvent& event) override;

    // How long a client gets to notice a keyboard-map change before the key that needs it.
    static constexpr std::chrono::milliseconds kRemapPause{25};
    // At most this many spare keycodes carry symbols at once.
    static constexpr std::size_t kMaxSpares = 32;

  private:
    XTestEventPoster(std::unique_ptr<XConnection> x, std::shared_ptr<PostedKeys> posted);
    void fakeKey(unsigned keycode, bool down);
    void moveLocked(Point at);
    void keyLocked(const SyntheticEvent& event, bool down);
    void typeLocked(const std::u16string& text);
    void typeCodePointLocked(char32_t cp);
    // The spare keycode that types `sym`, mapped onto it when it is not already.
    KeyCode spareKeycodeForLocked(KeySym sym);
    void findSparesLocked();
    void restoreSparesLocked();
    void changeSpareLocked(KeyCode keycode, const KeySym* syms, int count);

    std::mutex mutex_;
    std::unique_ptr<XConnection> x_;
    std::shared_ptr<PostedKeys> posted_;
    XKeyboardLayout layout_;
    WheelSteps wheel_;
    // Modifier keys pressed on behalf of a key-down, released with its key-up.
    std::map<std::uint16_t, std::vector<KeyCode>> heldFor_;
    // Key codes whose key-down typed text: their key-up has nothing left to release.
    std::map<std::uint16_t, int> textKeyDowns_;
    struct SpareKey {
        KeyCode keycode = 0;
        KeySym sym = 0;  // 0 while the keycode still has no symbols
        std::uint64_t lastUse = 0;
    };
    std::vector<SpareKey> spares_;  // keycodes without any symbol, highest first
    bool sparesFound_ = false;
    int symsPerKeycode_ = 0;
    std::uint64_t uses_ = 0;
    bool keysSincePause_ = false;  // keys a client may not have read yet
};

// The keysym that types one code point.
KeySym keysymForCodePoint(char32_t cp);

}  // namespace nuvrel::x11
