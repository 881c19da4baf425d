// The hotkeys as sway bindings (which keys, which tags, which tap events) and their delivery on
// the main queue, where a chord whose release never came is let go on the virtual clock.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/runtime/ManualMainQueue.h"
#include "platform/EventPosterPort.h"
#include "platform/linux/wayland/SwayHotkeyDelivery.h"
#include "platform/linux/wayland/SwayHotkeys.h"

namespace nuvrel::sway {
namespace {

constexpr std::uint64_t kCtrl = EventFlags::control, kAlt = EventFlags::option,
                        kSuper = EventFlags::command, kShift = EventFlags::shift;

TEST(SwayHotkeys, EachChordKeyCanCompleteItInPressAndReleaseFormAndTheActKeyTakesShiftAlong) {
    auto bindings = hotkeyBindings({kCtrl | kAlt, kCtrl | kAlt | kSuper}, ActKey{kAlt, "a", 0});
    struct Row {
        const char* keys;
        bool onRelease;
        const char* tag;
        std::uint32_t type;
        std::uint64_t flags;
    };
    const Row expected[] = {
        {"Mod1+Control_L", false, "nuvrel-press-mod1-control-l", TapEvent::flagsChanged,
         kCtrl | kAlt},
        {"Mod1+Control_L", true, "nuvrel-release-mod1-control-l", TapEvent::flagsChanged, 0},
        {"Control+Alt_L", false, "nuvrel-press-control-alt-l", TapEvent::flagsChanged,
         kCtrl | kAlt},
        {"Control+Alt_L", true, "nuvrel-release-control-alt-l", TapEvent::flagsChanged, 0},
        {"Mod1+Mod4+Control_L", false, "nuvrel-press-mod1-mod4-control-l", TapEvent::flagsChanged,
         kCtrl | kAlt | kSuper},
        {"Mod1+Mod4+Control_L", true, "nuvrel-release-mod1-mod4-control-l", TapEvent::flagsChanged,
         0},
        {"Control+Mod4+Alt_L", false, "nuvrel-press-control-mod4-alt-l", TapEvent::flagsChanged,
         kCtrl | kAlt | kSuper},
        {"Control+Mod4+Alt_L", true, "nuvrel-release-control-mod4-alt-l", TapEvent::flagsChanged,
         0},
        {"Control+Mod1+Super_L", false, "nuvrel-press-control-mod1-super-l", TapEvent::flagsChanged,
         kCtrl | kAlt | kSuper},
        {"Control+Mod1+Super_L", true, "nuvrel-release-control-mod1-super-l",
         TapEvent::flagsChanged, 0},
        {"Mod1+a", false, "nuvrel-act-mod1-a", TapEvent::keyDown, kAlt},
        {"Mod1+Shift+a", false, "nuvrel-act-mod1-shift-a", TapEvent::keyDown, kAlt | kShift},
    };
    ASSERT_EQ(bindings.size(), std::size(expected));
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        const auto& b = bindings[i];
        SCOPED_TRACE(expected[i].keys);
        EXPECT_EQ(b.binding.keys, expected[i].keys);
        EXPECT_EQ(b.binding.onRelease, expected[i].onRelease);
        EXPECT_EQ(b.binding.tag, expected[i].tag);
        EXPECT_EQ(tagOfCommand("nop " + b.binding.tag), b.binding.tag);  // reads back
        EXPECT_EQ(b.event.type, expected[i].type);
        EXPECT_EQ(b.event.flags, expected[i].flags);
        EXPECT_EQ(b.event.keyCode, 0);
    }
}

TEST(SwayHotkeys, ChosenCombinationsAndWhatIsLeftOut) {
    // Alt+Shift as the talk chord, Ctrl+Super as the companion, Super+F5 as the act key (code 96).
    auto chosen = hotkeyBindings({kAlt | kShift, kCtrl | kSuper}, ActKey{kSuper, "F5", 96});
    std::vector<std::string> keys;
    for (const auto& b : chosen)
        if (!b.binding.onRelease) keys.push_back(b.binding.keys);
    EXPECT_EQ(keys, (std::vector<std::string>{"Shift+Alt_L", "Mod1+Shift_L", "Mod4+Control_L",
                                              "Control+Super_L", "Mod4+F5", "Shift+Mod4+F5"}));
    EXPECT_EQ(chosen.back().event.keyCode, 96);

    // A repeated chord binds once; no chord, bits that are no modifier and a symbol that could
    // end the command are left out.
    EXPECT_EQ(hotkeyBindings({kCtrl | kAlt, kCtrl | kAlt}, std::nullopt).size(), 4u);
    EXPECT_TRUE(hotkeyBindings({0, 0x1}, std::nullopt).empty());
    EXPECT_TRUE(hotkeyBindings({}, ActKey{kAlt, "a;exec xterm", 0}).empty());
}

class Delivery : public ::testing::Test {
  protected:
    ManualClock clock;
    ManualMainQueue queue{clock};
    std::vector<TapEvent> seen;
    std::shared_ptr<SwayHotkeyDelivery> delivery =
        std::make_shared<SwayHotkeyDelivery>(queue, [this](const TapEvent& e) {
            seen.push_back(e);
            return TapDecision::pass;
        });
    const TapEvent press{TapEvent::flagsChanged, kCtrl | kAlt, 0};
    const TapEvent release{TapEvent::flagsChanged, 0, 0};

    std::vector<std::uint64_t> flags() const {
        std::vector<std::uint64_t> out;
        for (const auto& e : seen) out.push_back(e.flags);
        return out;
    }
};

TEST_F(Delivery, AChordWhoseReleaseNeverComesIsLetGoAfterTheLimit) {
    delivery->fire(press);
    EXPECT_TRUE(seen.empty());  // only on the main queue
    queue.runUntilIdle();
    EXPECT_EQ(flags(), (std::vector<std::uint64_t>{kCtrl | kAlt}));
    queue.advance(SwayHotkeyDelivery::kHeldLimit - std::chrono::milliseconds(1));
    EXPECT_EQ(seen.size(), 1u);
    queue.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(flags(), (std::vector<std::uint64_t>{kCtrl | kAlt, 0}));
    queue.advance(SwayHotkeyDelivery::kHeldLimit * 2);
    EXPECT_EQ(seen.size(), 2u);  // once
}

TEST_F(Delivery, AReleaseInTimeStopsTheLimitAndAPressAgainStartsItAfresh) {
    delivery->fire(press);
    queue.runUntilIdle();
    queue.advance(std::chrono::seconds(30));
    delivery->fire(release);
    delivery->fire(press);
    queue.runUntilIdle();
    queue.advance(std::chrono::seconds(59));
    EXPECT_EQ(flags(), (std::vector<std::uint64_t>{kCtrl | kAlt, 0, kCtrl | kAlt}));
    queue.advance(std::chrono::seconds(1));
    EXPECT_EQ(flags(), (std::vector<std::uint64_t>{kCtrl | kAlt, 0, kCtrl | kAlt, 0}));
    // Key-downs (the act key) leave the limit alone.
    delivery->fire({TapEvent::keyDown, kAlt, 0});
    queue.runUntilIdle();
    queue.advance(SwayHotkeyDelivery::kHeldLimit * 2);
    EXPECT_EQ(seen.size(), 5u);
}

TEST_F(Delivery, NothingReachesTheHandlerWhileDisabledOrOnceStopped) {
    delivery->setEnabled(false);
    delivery->fire(press);
    queue.runUntilIdle();
    EXPECT_TRUE(seen.empty());
    delivery->setEnabled(true);
    delivery->fire(press);
    delivery->stop();
    queue.runUntilIdle();
    queue.advance(SwayHotkeyDelivery::kHeldLimit * 2);
    EXPECT_TRUE(seen.empty());
    // Gone before its posted work ran: nothing happens.
    auto other = std::make_shared<SwayHotkeyDelivery>(queue, [this](const TapEvent& e) {
        seen.push_back(e);
        return TapDecision::pass;
    });
    other->fire(press);
    other.reset();
    queue.runUntilIdle();
    EXPECT_TRUE(seen.empty());
}

}  // namespace
}  // namespace nuvrel::sway
