#pragma once
// EventTapPort on X11. XInput2 raw key events on the root window, read on a connection and
// thread of their own, show every key press in the session without taking it from anyone; the
// port's tap events go to the handler on the main thread. X cannot hold an event back while a
// handler decides, so the one combination the hotkeys swallow, the act-mode key (Alt+A by
// default, also with Shift), is taken with a passive key grab instead; when another program
// holds that grab the act-mode toggle is unavailable and its key-downs are not reported.

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "core/runtime/MainQueue.h"
#include "platform/EventPosterPort.h"
#include "platform/EventTapPort.h"
#include "platform/linux/x11/HeldKeys.h"
#include "platform/linux/x11/PostedKeys.h"
#include "platform/linux/x11/XConnection.h"
#include "platform/linux/x11/XKeyboardLayout.h"

namespace nuvrel::x11 {

class XInputEventTap final : public EventTapPort {
  public:
    // `queue` runs the handler; it must outlive the tap. Keys that arrive through XTEST and
    // that `ours` says our own poster sent are not watched: act mode posts through XTEST, and a
    // model's "alt+a" must not toggle act mode nor its keys make the hotkey. Other XTEST keys
    // (a remote-desktop server, an on-screen keyboard, a test driver) count like any keyboard.
    explicit XInputEventTap(MainQueue& queue, std::shared_ptr<PostedKeys> ours = nullptr);
    ~XInputEventTap() override;

    bool install(Handler handler) override;
    void setEnabled(bool enabled) override;
    void uninstall() override;
    void setSwallowedCombo(std::uint64_t modifiers, std::uint16_t keyCode) override;

    // Whether the act-mode key is grabbed right now (false when another program holds it).
    bool actToggleGrabbed() const { return grabbed_; }

  private:
    struct Delivery {
        std::mutex mutex;
        Handler handler;
        bool enabled = true;
    };

    void run();
    void handleKey(bool press, unsigned keycode);
    void applyGrab(bool want);
    // The X modifier mask of EventFlags bits.
    unsigned maskOf(std::uint64_t flags) const;
    bool isActToggle(const TapEvent& event) const;
    void wake();
    void findXTestDevices();

    MainQueue& queue_;
    std::shared_ptr<PostedKeys> ours_;
    std::set<int> xtestDevices_;  // slave keyboards fed by XTEST requests
    std::shared_ptr<Delivery> delivery_;
    std::unique_ptr<XConnection> x_;
    XKeyboardLayout layout_;
    HeldKeys held_;
    int xiOpcode_ = 0;
    unsigned altMask_ = Mod1Mask;
    unsigned superMask_ = Mod4Mask;
    unsigned numLockMask_ = 0;
    // The act-mode combination as asked for (any thread) and as grabbed (the tap's thread).
    std::atomic<std::uint64_t> wantModifiers_{EventFlags::option};
    std::atomic<std::uint16_t> wantKeyCode_{0};
    std::uint64_t grabModifiers_ = EventFlags::option;
    std::uint16_t grabKeyCode_ = 0;
    KeyCode grabKey_ = 0;
    std::atomic<bool> grabbed_{false};
    std::atomic<bool> wantGrab_{false};
    bool grabRefusedLogged_ = false;
    std::atomic<bool> stop_{false};
    int wakePipe_[2] = {-1, -1};
    std::thread thread_;
};

}  // namespace nuvrel::x11
