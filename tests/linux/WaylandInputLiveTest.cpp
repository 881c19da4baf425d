// Synthetic input and the hotkeys on a real headless sway: a click through the virtual pointer
// toggles a native GTK check button, text with characters the US layout lacks arrives in a GTK
// entry through the virtual keyboard, and Control+Alt and Alt+A typed through the virtual
// keyboard reach the tap as sway binding events.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "core/runtime/ManualMainQueue.h"
#include "linux/LinuxTestSupport.h"
#include "platform/linux/wayland/SwayIpc.h"
#include "platform/linux/wayland/SwayWindowSystem.h"
#include "platform/linux/wayland/input/WaylandInput.h"
#include "support/TestSupport.h"

namespace nuvrel::wl {
namespace {

class WaylandInputLive : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(std::getenv("SWAYSOCK") && std::getenv("WAYLAND_DISPLAY"))
            << "run inside NUVREL_SESSION_WAYLAND=1 scripts/test-session";
        path = sway::socketPathFromEnvironment();
        windows = std::make_unique<sway::SwayWindowSystem>(path);
        std::string error;
        poster = openWaylandEventPoster(error, [this] { return windows->screens(); });
        ASSERT_TRUE(poster) << error;
    }

    std::unique_ptr<test::ChildProcess> startTarget(const std::string& mode) {
        auto target = std::make_unique<test::ChildProcess>(
            std::vector<std::string>{NUVREL_GTK_INPUT_TARGET, mode},
            std::vector<std::string>{"GDK_BACKEND=wayland"});
        EXPECT_TRUE(target->waitForLine("ready", 0, std::chrono::seconds(20)));
        return target;
    }

    // The window's client area once sway shows it focused and the window has drawn itself at
    // that size (before, a click may land beside its old, smaller surface).
    std::optional<Rect> focusedArea(test::ChildProcess& target) {
        sway::SwayIpc ipc(path);
        std::optional<Rect> area;
        const bool settled = test::waitUntil(
            [&] {
                area.reset();
                for (const auto& w : ipc.tree().windows)
                    if (w.pid == target.pid() && w.focused) area = w.content;
                if (!area) return false;
                auto lines = target.lines();
                auto size = std::find_if(lines.rbegin(), lines.rend(), [](const std::string& l) {
                    return l.rfind("size ", 0) == 0;
                });
                return size != lines.rend() &&
                       *size == "size " + std::to_string(static_cast<int>(area->width)) + " " +
                                    std::to_string(static_cast<int>(area->height));
            },
            std::chrono::seconds(20));
        EXPECT_TRUE(settled) << testing::PrintToString(target.lines());
        return settled ? area : std::nullopt;
    }

    void post(std::optional<SyntheticEvent> event) {
        ASSERT_TRUE(event);
        poster->post(*event);
    }

    std::string path;
    std::unique_ptr<sway::SwayWindowSystem> windows;
    std::unique_ptr<EventPosterPort> poster;
};

TEST_F(WaylandInputLive, ClickThroughTheVirtualPointerTogglesAGtkCheckButtonAndTheWheelScrolls) {
    auto target = startTarget("check");
    auto area = focusedArea(*target);
    ASSERT_TRUE(area);
    const Point at = area->center();  // the check button fills the window
    using K = SyntheticEvent::Kind;
    post(poster->createMouseEvent(K::mouseMoved, at));
    post(poster->createMouseEvent(K::leftMouseDown, at));
    post(poster->createMouseEvent(K::leftMouseUp, at));
    EXPECT_TRUE(target->waitForLine("toggled 1"));
    // A right click does not toggle it; a second left click does.
    const std::size_t seen = target->lineCount();
    post(poster->createMouseEvent(K::rightMouseDown, at));
    post(poster->createMouseEvent(K::rightMouseUp, at));
    post(poster->createMouseEvent(K::leftMouseDown, at));
    post(poster->createMouseEvent(K::leftMouseUp, at));
    EXPECT_TRUE(target->waitForLine("toggled 0", seen));
    EXPECT_EQ(target->lineCount(), seen + 1);

    // The wheel: 120 pixels make a click; less is kept for the next scroll.
    const std::size_t before = target->lineCount();
    post(poster->createScrollEvent(60));
    post(poster->createScrollEvent(60));
    EXPECT_TRUE(target->waitForLine("scroll up", before));
    const std::size_t up = target->lineCount();
    post(poster->createScrollEvent(-120));
    EXPECT_TRUE(target->waitForLine("scroll down", up));
}

TEST_F(WaylandInputLive, TextWithCharactersTheLayoutLacksArrivesInAGtkEntry) {
    auto target = startTarget("entry");
    ASSERT_TRUE(focusedArea(*target));
    auto typed = [&](const std::u16string& text) {
        auto down = poster->createKeyboardEvent(0, true);
        ASSERT_TRUE(down);
        down->unicode = text;
        poster->post(*down);
        poster->post(*poster->createKeyboardEvent(0, false));
    };
    typed(u"Grüße €");
    EXPECT_TRUE(target->waitForLine("text Grüße €"));
    // A key by its position with Shift held, then more new characters: the earlier ones stay.
    SyntheticEvent shiftA = *poster->createKeyboardEvent(0, true);
    shiftA.flags = EventFlags::shift;
    poster->post(shiftA);
    poster->post(*poster->createKeyboardEvent(0, false));
    typed(u" ñ→日本 ü");
    EXPECT_TRUE(target->waitForLine("text Grüße €A ñ→日本 ü"));
}

TEST_F(WaylandInputLive, ChordsAndTheActKeyThroughTheVirtualKeyboardReachTheTap) {
    ManualClock clock;
    ManualMainQueue queue{clock};
    std::vector<TapEvent> seen;
    auto tap = openSwayEventTap(queue, path);
    ASSERT_TRUE(tap->install([&](const TapEvent& e) {
        seen.push_back(e);
        return TapDecision::pass;
    }));
    tap->setSwallowedCombo(EventFlags::option, 0);  // Alt+A
    auto events = [&](std::size_t n) {
        EXPECT_TRUE(queue.runUntil([&] { return seen.size() >= n; }, std::chrono::seconds(10)))
            << seen.size() << " of " << n;
    };
    auto key = [&](std::uint16_t code, std::uint64_t flags, bool down) {
        auto e = poster->createKeyboardEvent(code, down);
        e->flags = flags;
        poster->post(*e);
    };
    constexpr std::uint16_t kAlt = 58, kControl = 59, kRightControl = 62;
    constexpr std::uint64_t kTalk = EventFlags::control | EventFlags::option;

    key(kAlt, EventFlags::control, true);  // Control, then Alt
    events(1);
    key(kAlt, EventFlags::control, false);  // Alt up first, then Control
    events(2);
    key(kControl, EventFlags::option, true);  // Alt, then Control
    events(3);
    key(kControl, EventFlags::option, false);
    events(4);
    key(0, EventFlags::option, true);  // Alt+A
    key(0, EventFlags::option, false);
    events(5);
    key(kRightControl, EventFlags::option | EventFlags::command, true);  // the companion chord
    events(6);
    key(kRightControl, EventFlags::option | EventFlags::command, false);
    events(7);
    ASSERT_EQ(seen.size(), 7u);
    const std::vector<std::pair<std::uint32_t, std::uint64_t>> expected = {
        {TapEvent::flagsChanged, kTalk},
        {TapEvent::flagsChanged, 0},
        {TapEvent::flagsChanged, kTalk},
        {TapEvent::flagsChanged, 0},
        {TapEvent::keyDown, EventFlags::option},
        {TapEvent::flagsChanged, kTalk | EventFlags::command},
        {TapEvent::flagsChanged, 0}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(seen[i].type, expected[i].first) << i;
        EXPECT_EQ(seen[i].flags, expected[i].second) << i;
        EXPECT_EQ(seen[i].keyCode, 0) << i;
    }

    // Gone on uninstall: removing any of them again finds nothing.
    auto bound = static_cast<SwayEventTap&>(*tap).bindings();
    // 2 + 3 chord keys, each left and right, press and release; Alt+A with and without Shift.
    ASSERT_EQ(bound.size(), 22u);
    tap->uninstall();
    sway::SwayIpc ipc(path);
    for (const auto& b : bound) {
        auto again = ipc.command(*sway::unbindCommand(b.binding));
        ASSERT_EQ(again.size(), 1u);
        EXPECT_FALSE(again[0].success) << b.binding.keys;
    }
}

TEST_F(WaylandInputLive, KeysOfOurOwnPosterDoNotFireTheHotkeysWhileAnotherKeyboardDoes) {
    auto ours = std::make_shared<x11::PostedKeys>();
    std::string error;
    auto own = openWaylandEventPoster(
        error, [this] { return windows->screens(); }, ours);
    ASSERT_TRUE(own) << error;
    ManualClock clock;
    ManualMainQueue queue{clock};
    std::vector<TapEvent> seen;
    auto tap = openSwayEventTap(queue, path, ours);
    ASSERT_TRUE(tap->install([&](const TapEvent& e) {
        seen.push_back(e);
        return TapDecision::pass;
    }));
    // Act mode typing a model's Alt+A and Ctrl+Alt+Delete.
    for (auto [code, flags] : {std::pair<std::uint16_t, std::uint64_t>{0, EventFlags::option},
                               {117, EventFlags::control | EventFlags::option},
                               {58, EventFlags::control}}) {
        auto down = own->createKeyboardEvent(code, true);
        down->flags = flags;
        own->post(*down);
        own->post(*own->createKeyboardEvent(code, false));
    }
    // Someone else's keyboard (wtype's virtual one) types Alt+A.
    ASSERT_EQ(test::runProgram({"wtype", "-M", "alt", "a", "-m", "alt"}), 0);
    ASSERT_TRUE(queue.runUntil([&] { return !seen.empty(); }, std::chrono::seconds(10)));
    queue.runUntilIdle();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].type, TapEvent::keyDown);
    EXPECT_EQ(seen[0].flags, EventFlags::option);
}

TEST_F(WaylandInputLive, BindingsACrashedRunLeftBehindGoAtTheNextInstall) {
    // What a run killed with the act key on Alt+S leaves: the binding and its record.
    sway::SwayIpc ipc(path);
    const sway::KeyBinding left{"Mod1+s", "nuvrel-act-mod1-s", false};
    ASSERT_TRUE(ipc.command(*sway::bindCommand(left)).at(0).success);
    {
        std::ofstream record(path.substr(0, path.rfind('/') + 1) + "nuvrel-sway-bindings");
        record << path << "\npress Mod1+s\n";
    }
    ManualClock clock;
    ManualMainQueue queue{clock};
    auto tap = openSwayEventTap(queue, path);
    ASSERT_TRUE(tap->install([](const TapEvent&) { return TapDecision::pass; }));
    EXPECT_FALSE(ipc.command(*sway::unbindCommand(left)).at(0).success);  // already gone
    tap->uninstall();
}

}  // namespace
}  // namespace nuvrel::wl
