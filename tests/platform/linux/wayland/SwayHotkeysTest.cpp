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
        std::uint16_t completing;  // virtual key code of the last key
        std::uint32_t type;
        std::uint64_t flags;  // of the press
    };
    constexpr std::uint64_t kCompanion = kCtrl | kAlt | kSuper;
    const Row presses[] = {
        {"Mod1+Control_L", 59, TapEvent::flagsChanged, kCtrl | kAlt},
        {"Mod1+Control_R", 62, TapEvent::flagsChanged, kCtrl | kAlt},
        {"Control+Alt_L", 58, TapEvent::flagsChanged, kCtrl | kAlt},
        {"Control+Alt_R", 61, TapEvent::flagsChanged, kCtrl | kAlt},
        {"Mod1+Mod4+Control_L", 59, TapEvent::flagsChanged, kCompanion},
        {"Mod1+Mod4+Control_R", 62, TapEvent::flagsChanged, kCompanion},
        {"Control+Mod4+Alt_L", 58, TapEvent::flagsChanged, kCompanion},
        {"Control+Mod4+Alt_R", 61, TapEvent::flagsChanged, kCompanion},
        {"Control+Mod1+Super_L", 55, TapEvent::flagsChanged, kCompanion},
        {"Control+Mod1+Super_R", 54, TapEvent::flagsChanged, kCompanion},
        {"Mod1+a", 0, TapEvent::keyDown, kAlt},
        {"Mod1+Shift+a", 0, TapEvent::keyDown, kAlt | kShift},
    };
    // Each chord binding in its press form, then its release form; the act key presses only.
    std::size_t i = 0;
    for (const auto& row : presses) {
        SCOPED_TRACE(row.keys);
        const bool chord = row.type == TapEvent::flagsChanged;
        for (bool release : chord ? std::vector<bool>{false, true} : std::vector<bool>{false}) {
            ASSERT_LT(i, bindings.size());
            const auto& b = bindings[i++];
            EXPECT_EQ(b.binding.keys, row.keys);
            EXPECT_EQ(b.binding.onRelease, release);
            EXPECT_EQ(b.completingKey, row.completing);
            EXPECT_EQ(b.event.type, row.type);
            // A release says every modifier is up: sway does not tell which are still held.
            EXPECT_EQ(b.event.flags, release ? 0 : row.flags);
            EXPECT_EQ(b.event.keyCode, 0);
            EXPECT_EQ(tagOfCommand("nop " + b.binding.tag), b.binding.tag);  // reads back
        }
    }
    EXPECT_EQ(i, bindings.size());
    EXPECT_EQ(bindings[0].binding.tag, "nuvrel-press-mod1-control-l");
    EXPECT_EQ(bindings[1].binding.tag, "nuvrel-release-mod1-control-l");
    EXPECT_EQ(bindings.back().binding.tag, "nuvrel-act-mod1-shift-a");
    // Every tag is different, so each event names one binding.
    std::vector<std::string> tags;
    for (const auto& b : bindings) tags.push_back(b.binding.tag);
    std::sort(tags.begin(), tags.end());
    EXPECT_EQ(std::unique(tags.begin(), tags.end()), tags.end());
}

TEST(SwayHotkeys, ChosenCombinationsAndWhatIsLeftOut) {
    // Alt+Shift as the talk chord, Ctrl+Super as the companion, Super+F5 as the act key (code 96).
    auto chosen = hotkeyBindings({kAlt | kShift, kCtrl | kSuper}, ActKey{kSuper, "F5", 96});
    std::vector<std::string> keys;
    for (const auto& b : chosen)
        if (!b.binding.onRelease) keys.push_back(b.binding.keys);
    EXPECT_EQ(keys, (std::vector<std::string>{"Shift+Alt_L", "Shift+Alt_R", "Mod1+Shift_L",
                                              "Mod1+Shift_R", "Mod4+Control_L", "Mod4+Control_R",
                                              "Control+Super_L", "Control+Super_R", "Mod4+F5",
                                              "Shift+Mod4+F5"}));
    EXPECT_EQ(chosen.back().event.keyCode, 96);

    // A repeated chord binds once; no chord, bits that are no modifier and a symbol that could
    // end the command are left out.
    EXPECT_EQ(hotkeyBindings({kCtrl | kAlt, kCtrl | kAlt}, std::nullopt).size(), 8u);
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
