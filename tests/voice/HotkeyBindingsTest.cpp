// The chosen key combinations: read from text, shown, and checked against the other two.
#include <gtest/gtest.h>

#include "voice/HotkeyBindings.h"

namespace nuvrel {
namespace {

constexpr std::uint64_t kControl = EventFlags::control, kOption = EventFlags::option,
                        kShift = EventFlags::shift, kCommand = EventFlags::command;

TEST(HotkeyBindingsTest, TextRoundTrips) {
    struct Case {
        const char* text;
        std::optional<HotkeyCombo> combo;
        const char* shown;
    };
    const Case cases[] = {
        {"Ctrl+Alt", HotkeyCombo{kControl | kOption, std::nullopt}, "Ctrl+Alt"},
        {"control+alt+super", HotkeyCombo{kControl | kOption | kCommand, std::nullopt},
         "Ctrl+Alt+Super"},
        {"alt + a", HotkeyCombo{kOption, 0}, "Alt+A"},
        {"Shift+Ctrl+F5", HotkeyCombo{kControl | kShift, 96}, "Ctrl+Shift+F5"},
        {"super+space", HotkeyCombo{kCommand, 49}, "Super+Space"},
        {"alt+a+b", std::nullopt, ""},     // two ordinary keys
        {"a+alt", std::nullopt, ""},       // the key before a modifier
        {"ctrl+hyper", std::nullopt, ""},  // no such key
        {"", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        const auto combo = HotkeyCombos::parse(c.text);
        EXPECT_EQ(combo, c.combo) << c.text;
        if (!combo) continue;
        EXPECT_EQ(HotkeyCombos::format(*combo), c.shown) << c.text;
        EXPECT_EQ(HotkeyCombos::parse(HotkeyCombos::format(*combo)), combo) << c.text;
    }
}

TEST(HotkeyBindingsTest, ClashesAndMalformedCombinationsAreRefused) {
    const HotkeyBindings defaults;
    struct Case {
        HotkeyRole role;
        const char* combo;
        bool allowed;
    };
    const Case cases[] = {
        {HotkeyRole::talk, "ctrl+super", true},
        {HotkeyRole::talk, "ctrl+shift+alt", true},
        {HotkeyRole::talk, "ctrl+alt+super", false},        // the companion key's own
        {HotkeyRole::talk, "ctrl+alt+super+shift", false},  // would always toggle it
        {HotkeyRole::talk, "ctrl", false},                  // one modifier
        {HotkeyRole::talk, "ctrl+alt+k", false},            // chords are modifiers only
        {HotkeyRole::talk, "alt+shift", true},
        {HotkeyRole::companion, "ctrl+alt", false},   // the talk key's own
        {HotkeyRole::companion, "ctrl+super", true},  // independent of the talk key
        {HotkeyRole::act, "alt+s", true},
        {HotkeyRole::act, "ctrl+alt+k", false},  // holding its modifiers already talks
        {HotkeyRole::act, "k", false},           // no modifier
        {HotkeyRole::act, "alt+shift", false},   // no ordinary key
        {HotkeyRole::act, "alt+a", true},        // its own combination again
    };
    for (const Case& c : cases) {
        const auto combo = HotkeyCombos::parse(c.combo);
        ASSERT_TRUE(combo) << c.combo;
        const auto refusal = HotkeyCombos::refusal(defaults, c.role, *combo);
        EXPECT_EQ(!refusal.has_value(), c.allowed) << c.combo << ": " << refusal.value_or("");
        if (refusal) {
            EXPECT_FALSE(refusal->empty());
        }
    }
}

TEST(HotkeyBindingsTest, StoredTextsFallBackToTheDefaults) {
    const HotkeyBindings defaults;
    EXPECT_EQ(HotkeyCombos::fromStored("", "", ""), defaults);
    // A garbled entry keeps its role's default; the others apply.
    auto read = HotkeyCombos::fromStored("ctrl+super", "nonsense+", "ctrl+shift+k");
    EXPECT_EQ(read.talk, (HotkeyCombo{kControl | kCommand, std::nullopt}));
    EXPECT_EQ(read.companion, defaults.companion);
    EXPECT_EQ(read.act, (HotkeyCombo{kControl | kShift, 40}));
    // Each valid alone, together a clash (the talk key inside the companion's): all defaults.
    EXPECT_EQ(HotkeyCombos::fromStored("ctrl+alt+super", "ctrl+alt", ""), defaults);
}

}  // namespace
}  // namespace nuvrel
