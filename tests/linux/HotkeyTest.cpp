// The global key watch: XInput2 raw keys turned into tap events on the main queue,
// and Alt+A taken with a passive grab.

#include <gtest/gtest.h>

#include <algorithm>

#include "LinuxTestSupport.h"
#include "core/Log.h"
#include "core/runtime/ManualMainQueue.h"
#include "screen/ActionExecutor.h"
#include "support/TestSupport.h"
#include "voice/HotkeyManager.h"

// X11 last: its macros (None, Bool, Status) clash with gtest.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "platform/linux/x11/XInputEventTap.h"

namespace nuvrel::test {
namespace {

constexpr std::uint64_t kControl = EventFlags::control, kOption = EventFlags::option,
                        kShift = EventFlags::shift;

std::string describe(const std::vector<TapEvent>& events) {
    std::string out;
    for (const auto& e : events) {
        out += std::to_string(e.type) + "/" + std::to_string(e.flags) + "/" +
               std::to_string(e.keyCode) + " ";
    }
    return out;
}

class HotkeyTest : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (HasFatalFailure()) return;
        probe = startProbe();
        ASSERT_TRUE(waitForFrontmost(*desktop, probe->pid()));
        // Keys reach the probe once it has the input focus.
        ASSERT_TRUE(waitUntil([&] {
            auto from = probe->lineCount();
            xdotool({"key", "b"});
            return probe->waitForLine("key - B", from, std::chrono::milliseconds(300)).has_value();
        }));
        // xdotool types through XTEST, the session's only keyboard: keys from a program other
        // than our own poster count like any keyboard's.
        tap = std::make_unique<x11::XInputEventTap>(queue);
    }
    void TearDown() override {
        if (tap) tap->uninstall();
    }
    bool install() {
        return tap->install([this](const TapEvent& e) {
            EXPECT_TRUE(queue.isMainThread());
            events.push_back(e);
            return TapDecision::pass;
        });
    }
    // Runs xdotool, then pumps the main queue until `count` events have arrived.
    void xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        ASSERT_EQ(runProgram(args), 0);
    }
    bool pumpUntil(std::size_t count) {
        return queue.runUntil([&] { return events.size() >= count; }, std::chrono::seconds(5));
    }
    // A marker key that both sides report: the probe prints it and the tap delivers its
    // key-down. Keys sent before it have then reached both, so their absence means something.
    void sync() {
        const std::size_t seen = events.size();
        auto from = probe->lineCount();
        xdotool({"key", "b"});
        ASSERT_TRUE(probe->waitForLine("key - B", from));
        ASSERT_TRUE(queue.runUntil(
            [&] {
                for (std::size_t i = seen; i < events.size(); ++i) {
                    if (events[i].type == TapEvent::keyDown && events[i].keyCode == 11) return true;
                }
                return false;
            },
            std::chrono::seconds(10)))
            << describe(events);
    }

    ManualClock clock;
    ManualMainQueue queue{clock};
    std::unique_ptr<ChildProcess> probe;
    std::unique_ptr<EventTapPort> tap;
    std::vector<TapEvent> events;
};

TEST_F(HotkeyTest, ControlOptionTimelineGivesFlagsChangedOnce) {
    ASSERT_TRUE(install());
    xdotool({"keydown", "ctrl"});
    ASSERT_TRUE(pumpUntil(1));
    xdotool({"keydown", "alt"});
    ASSERT_TRUE(pumpUntil(2));
    xdotool({"keyup", "alt"});  // xdotool sends each release twice
    ASSERT_TRUE(pumpUntil(3));
    xdotool({"keyup", "ctrl"});
    ASSERT_TRUE(pumpUntil(4));
    sync();
    ASSERT_GE(events.size(), 5u);
    const TapEvent expected[] = {{TapEvent::flagsChanged, kControl, 59},
                                 {TapEvent::flagsChanged, kControl | kOption, 58},
                                 {TapEvent::flagsChanged, kControl, 58},
                                 {TapEvent::flagsChanged, 0, 59},
                                 {TapEvent::keyDown, 0, 11}};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(events[i].type, expected[i].type) << i;
        EXPECT_EQ(events[i].flags, expected[i].flags) << i;
        EXPECT_EQ(events[i].keyCode, expected[i].keyCode) << i;
    }
    EXPECT_EQ(events.size(), 5u);  // the doubled releases made nothing of their own
}

TEST_F(HotkeyTest, AltASwallowedCtrlAltAPassesThrough) {
    ASSERT_TRUE(install());
    auto from = probe->lineCount();
    xdotool({"key", "alt+a"});
    xdotool({"key", "shift+alt+a"});
    sync();
    for (const auto& line : probe->lines()) {
        EXPECT_FALSE(line.ends_with(" A")) << "the probe saw " << line;
    }
    queue.runUntilIdle();
    int actToggles = 0;
    for (const auto& e : events)
        actToggles += e.type == TapEvent::keyDown && e.keyCode == 0 && (e.flags & kOption);
    EXPECT_EQ(actToggles, 2);

    from = probe->lineCount();
    xdotool({"key", "ctrl+alt+a"});
    EXPECT_TRUE(probe->waitForLine("key ctrl+alt A", from));
    EXPECT_TRUE(queue.runUntil([&] {
        for (const auto& e : events) {
            if (e.type == TapEvent::keyDown && e.keyCode == 0 && e.flags == (kControl | kOption))
                return true;
        }
        return false;
    })) << describe(events);

    // Disabled, the tap takes nothing: Alt+A reaches the application again.
    tap->setEnabled(false);
    from = probe->lineCount();
    ASSERT_TRUE(waitUntil([&] {
        xdotool({"key", "alt+a"});
        return probe->waitForLine("key alt A", from, std::chrono::milliseconds(200)).has_value();
    }));
}

TEST_F(HotkeyTest, AltAHeldByAnotherProgramIsReportedOnce) {
    Display* other = XOpenDisplay(nullptr);
    ASSERT_TRUE(other);
    const KeyCode a = XKeysymToKeycode(other, XK_a);
    XGrabKey(other, a, Mod1Mask, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
    XSync(other, False);

    LogCapture log;
    ASSERT_TRUE(install());
    EXPECT_EQ(
        log.count("[Nuvrel] Option+A is grabbed by another program; act-mode toggle unavailable"),
        1u);
    EXPECT_FALSE(static_cast<x11::XInputEventTap&>(*tap).actToggleGrabbed());
    // Key-downs of the combination are not reported either: the other program has it.
    xdotool({"key", "alt+a"});
    sync();
    queue.runUntilIdle();
    for (const auto& e : events)
        EXPECT_FALSE(e.type == TapEvent::keyDown && e.keyCode == 0) << e.flags;
    XCloseDisplay(other);
}

// Act mode posts its keys through XTEST: the program's tap must not take a model's "alt+a" for
// the user toggling act mode, nor its keys for the hotkey. The same keys from another XTEST
// client (here xdotool) still count, which also proves the tap was watching all along.
TEST_F(HotkeyTest, TheProgramsTapIgnoresOnlyTheKeysItsOwnPosterSends) {
    tap = openEventTap(queue, desktop.get());
    ASSERT_TRUE(install());
    ActionExecutor executor(desktop->eventPoster());
    for (const char* combo : {"alt+a", "shift+alt+a", "ctrl+alt+h", "alt+a"}) {
        executor.pressKey(combo);
    }
    xdotool({"key", "alt+a"});
    const auto isAltA = [](const TapEvent& e) {
        return e.type == TapEvent::keyDown && e.keyCode == 0 && (e.flags & kOption);
    };
    ASSERT_TRUE(waitUntil([&] {
        queue.runUntilIdle();
        return std::any_of(events.begin(), events.end(), isAltA);
    })) << describe(events);
    // Our poster's Control and Shift never showed, and only xdotool's one Alt+A did.
    for (const auto& e : events) EXPECT_EQ(e.flags & (kControl | kShift), 0u) << describe(events);
    EXPECT_EQ(std::count_if(events.begin(), events.end(), isAltA), 1) << describe(events);
}

// The hotkey monitor over the real tap, seeing what the tap delivers on the way.
class RecordingTap final : public EventTapPort {
  public:
    RecordingTap(EventTapPort& inner, std::vector<TapEvent>& events)
        : inner_(inner), events_(events) {}
    bool install(Handler handler) override {
        return inner_.install([this, handler](const TapEvent& e) {
            events_.push_back(e);
            return handler(e);
        });
    }
    void setEnabled(bool enabled) override { inner_.setEnabled(enabled); }
    void uninstall() override { inner_.uninstall(); }
    void setSwallowedCombo(std::uint64_t modifiers, std::uint16_t keyCode) override {
        inner_.setSwallowedCombo(modifiers, keyCode);
    }

  private:
    EventTapPort& inner_;
    std::vector<TapEvent>& events_;
};

class Trusted final : public AccessibilityPort {
  public:
    bool isProcessTrusted() override { return true; }
    AXElement applicationElement(std::int64_t) override { return {}; }
    std::optional<AccessibleNode> readNode(const AXElement&) override { return std::nullopt; }
};

// Ctrl+Super chosen to talk and Ctrl+Shift+K for act mode, pressed through XTest: the new
// combinations act (the act key no longer reaching the application), the old ones do not
// (Alt+A reaching it again).
TEST_F(HotkeyTest, ChosenCombinationsReplaceTheDefaults) {
    RecordingTap recording(*tap, events);
    Trusted trusted;
    std::vector<std::string> delivered;
    auto record = [&](const char* name) {
        return [&delivered, name] { delivered.push_back(name); };
    };
    HotkeyManager manager(recording, trusted, queue,
                          {record("press"), record("release"), record("cancel"), record("toggle"),
                           record("act"), record("limit")});
    HotkeyBindings chosen;
    chosen.talk = {kControl | EventFlags::command, std::nullopt};
    chosen.act = {kControl | kShift, std::uint16_t{40}};  // K
    manager.setBindings(chosen);

    // Holds `keys` (whose flags are `flags`) for longer than the debounce on the virtual
    // clock, then lets go; waits for the tap to report each.
    auto hold = [&](std::vector<std::string> keys, std::uint64_t flags) {
        std::vector<std::string> down = {"keydown"}, up = {"keyup"};
        for (const auto& k : keys) down.push_back(k);
        for (auto k = keys.rbegin(); k != keys.rend(); ++k) up.push_back(*k);
        const auto heldNow = [&](std::uint64_t want) {
            return queue.runUntil(
                [&] {
                    return !events.empty() && events.back().type == TapEvent::flagsChanged &&
                           events.back().flags == want;
                },
                std::chrono::seconds(5));
        };
        xdotool(down);
        EXPECT_TRUE(heldNow(flags)) << describe(events);
        queue.advance(std::chrono::milliseconds(300));
        xdotool(up);
        EXPECT_TRUE(heldNow(0)) << describe(events);
        queue.runUntilIdle();
    };
    hold({"ctrl", "alt"}, kControl | kOption);
    EXPECT_TRUE(delivered.empty()) << describe(events);
    hold({"ctrl", "super"}, kControl | EventFlags::command);
    EXPECT_EQ(delivered, (std::vector<std::string>{"press", "release"})) << describe(events);

    delivered.clear();
    auto from = probe->lineCount();
    // The grab moves to the new key on the tap's own thread: wait until it has.
    ASSERT_TRUE(waitUntil([&] {
        xdotool({"key", "ctrl+shift+k"});
        sync();
        queue.runUntilIdle();
        return !delivered.empty();
    }));
    for (std::size_t i = from; i < probe->lines().size(); ++i)
        EXPECT_FALSE(probe->lines()[i].ends_with(" K")) << "the probe saw " << probe->lines()[i];
    from = probe->lineCount();
    xdotool({"key", "alt+a"});
    EXPECT_TRUE(probe->waitForLine("key alt A", from));
    sync();
    queue.runUntilIdle();
    EXPECT_EQ(delivered, std::vector<std::string>{"act"});
}

}  // namespace
}  // namespace nuvrel::test
