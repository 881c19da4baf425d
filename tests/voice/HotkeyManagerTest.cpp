#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/Log.h"
#include "core/runtime/ManualMainQueue.h"
#include "platform/EventPosterPort.h"
#include "platform/sim/SimEventTap.h"
#include "voice/HotkeyManager.h"

namespace nuvrel {
namespace {

constexpr std::uint64_t kControl = EventFlags::control;
constexpr std::uint64_t kOption = EventFlags::option;
constexpr std::uint64_t kCommand = EventFlags::command;
constexpr std::uint64_t kShift = EventFlags::shift;
constexpr std::uint16_t kKeyA = 0;

class TrustSwitch final : public AccessibilityPort {
  public:
    bool trusted = true;
    bool isProcessTrusted() override { return trusted; }
    AXElement applicationElement(std::int64_t) override { return {}; }
    std::optional<AccessibleNode> readNode(const AXElement&) override { return std::nullopt; }
};

struct Delivered {
    std::string name;
    double at;
    bool operator==(const Delivered&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Delivered& d) {
    return os << d.name << "@" << d.at;
}

class HotkeyTest : public ::testing::Test {
  protected:
    ManualClock clock;
    ManualMainQueue queue{clock};
    SimEventTap tap;
    TrustSwitch accessibility;
    TimePoint start = clock.now();
    std::vector<Delivered> delivered;

    HotkeyManager::Callbacks callbacks() {
        auto record = [this](const char* name) {
            return [this, name] {
                // Round to milliseconds so the timeline reads as written.
                const double at = std::round(toSeconds(clock.now() - start) * 1000.0) / 1000.0;
                delivered.push_back({name, at});
            };
        };
        return {record("press"),  record("release"), record("cancel"),
                record("toggle"), record("act"),     record("limit")};
    }

    // Moves the virtual clock to `t` seconds after the start, running due work.
    void at(double t) { queue.advance(start + fromSeconds(t) - clock.now()); }
};

// One scripted input: at time `t`, press or release modifiers, press a key, or send a verb
// of the control command.
struct Input {
    double t;
    enum Kind { press, release, key, verb } kind;
    std::uint64_t value;  // flags, the key code, or the HotkeyVerb
};

struct TimelineCase {
    const char* name;
    std::vector<Input> inputs;
    std::vector<Delivered> expected;
    bool toggleMode = false;
    HotkeyBindings bindings = {};
};

class HotkeyTimeline : public HotkeyTest, public ::testing::WithParamInterface<TimelineCase> {};

TEST_P(HotkeyTimeline, DeliversTheExpectedCallbacks) {
    HotkeyManager manager(tap, accessibility, queue, callbacks());
    manager.setToggleMode(GetParam().toggleMode);
    manager.setBindings(GetParam().bindings);
    for (const Input& input : GetParam().inputs) {
        at(input.t);
        if (input.kind == Input::press) tap.pressModifiers(input.value);
        if (input.kind == Input::release) tap.releaseModifiers(input.value);
        if (input.kind == Input::key) tap.keyDown(std::uint16_t(input.value));
        if (input.kind == Input::verb) manager.control(HotkeyVerb(input.value));
        queue.runUntilIdle();
    }
    at(GetParam().inputs.back().t + 2.0);
    EXPECT_EQ(delivered, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Chords, HotkeyTimeline,
    ::testing::Values(
        TimelineCase{
            "HoldOneSecond",
            {{0.0, Input::press, kControl | kOption}, {1.0, Input::release, kControl | kOption}},
            {{"press", 0.15}, {"release", 1.0}}},
        TimelineCase{"HoldOneSecondReleasedOneByOne",
                     {{0.0, Input::press, kControl},
                      {0.02, Input::press, kOption},
                      {1.0, Input::release, kControl},
                      {1.01, Input::release, kOption}},
                     {{"press", 0.17}, {"release", 1.0}}},
        TimelineCase{
            "TapOfTenthSecondGivesNothing",
            {{0.0, Input::press, kControl | kOption}, {0.1, Input::release, kControl | kOption}},
            {}},
        TimelineCase{"BothReleasedOneByOneWithinDebounce",
                     {{0.0, Input::press, kControl | kOption},
                      {0.05, Input::release, kOption},
                      {0.1, Input::release, kControl}},
                     {}},
        TimelineCase{"OptionReleasedEarlyControlHeld",
                     {{0.0, Input::press, kControl | kOption},
                      {0.1, Input::release, kOption},
                      {1.0, Input::release, kControl}},
                     {{"press", 0.15}, {"release", 1.0}}},
        TimelineCase{"OptionReleasedBeforeControlDuringPress",
                     {{0.0, Input::press, kControl | kOption},
                      {0.5, Input::release, kOption},
                      {0.8, Input::release, kControl}},
                     {{"press", 0.15}, {"release", 0.5}}},
        TimelineCase{
            "CommandAddedDuringPressThenNormalPress",
            {{0.0, Input::press, kControl | kOption},
             {0.5, Input::press, kCommand},
             {0.7, Input::release, kCommand},
             {0.8, Input::release, kControl | kOption},
             {1.0, Input::press, kControl | kOption},
             {1.5, Input::release, kControl | kOption}},
            {{"press", 0.15}, {"cancel", 0.5}, {"toggle", 0.5}, {"press", 1.15}, {"release", 1.5}}},
        TimelineCase{"CommandAddedWhileArmingCancelsThePress",
                     {{0.0, Input::press, kControl | kOption},
                      {0.1, Input::press, kCommand},
                      {1.0, Input::release, kControl | kOption | kCommand}},
                     {{"toggle", 0.1}}},
        TimelineCase{"RepeatedToggleWithoutFullReleaseFiresOnce",
                     {{0.0, Input::press, kControl | kOption | kCommand},
                      {0.2, Input::release, kCommand},
                      {0.4, Input::press, kCommand},
                      {0.6, Input::release, kCommand | kOption},
                      {0.7, Input::press, kOption | kCommand},
                      {1.0, Input::release, kControl | kOption | kCommand}},
                     {{"toggle", 0.0}}},
        TimelineCase{"ToggleAgainAfterFullRelease",
                     {{0.0, Input::press, kControl | kOption | kCommand},
                      {0.2, Input::release, kControl | kOption | kCommand},
                      {0.4, Input::press, kControl | kOption | kCommand}},
                     {{"toggle", 0.0}, {"toggle", 0.4}}},
        TimelineCase{"ShiftDoesNotEndAPress",
                     {{0.0, Input::press, kControl | kOption},
                      {0.3, Input::press, kShift},
                      {0.6, Input::release, kShift},
                      {1.0, Input::release, kControl | kOption}},
                     {{"press", 0.15}, {"release", 1.0}}},
        TimelineCase{"OptionAWithShiftTogglesActMode",
                     {{0.0, Input::press, kOption | kShift},
                      {0.1, Input::key, kKeyA},
                      {0.2, Input::release, kOption | kShift}},
                     {{"act", 0.1}}},
        TimelineCase{"OptionAWithControlIsTyping",
                     {{0.0, Input::press, kControl},
                      {0.01, Input::press, kOption},
                      {0.05, Input::key, kKeyA},
                      {0.1, Input::release, kControl | kOption}},
                     {}},
        TimelineCase{"OptionWithOtherKeyOrCommandIsTyping",
                     {{0.0, Input::press, kOption},
                      {0.1, Input::key, 11},
                      {0.2, Input::press, kCommand},
                      {0.3, Input::key, kKeyA},
                      {0.4, Input::release, kOption | kCommand}},
                     {}}),
    [](const auto& info) { return std::string(info.param.name); });

constexpr std::uint64_t verb(HotkeyVerb v) {
    return static_cast<std::uint64_t>(v);
}
constexpr std::uint16_t kKeyK = 40;
constexpr std::uint16_t kKeyEscape = 53;
constexpr std::uint16_t kKeyB = 11;  // a key that means nothing to the hotkeys

HotkeyBindings chosen() {
    HotkeyBindings b;
    b.talk = {kControl | kCommand, std::nullopt};
    b.act = {kControl | kShift, kKeyK};
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    ToggleModeAndControl, HotkeyTimeline,
    ::testing::Values(
        TimelineCase{"ToggleModeSecondActivationAsks",
                     {{0.0, Input::press, kControl | kOption},
                      {0.3, Input::release, kControl | kOption},
                      {2.0, Input::press, kControl | kOption},
                      {2.2, Input::release, kControl | kOption}},
                     {{"press", 0.15}, {"release", 2.15}},
                     true},
        TimelineCase{"ToggleModeHeldChordActsOnce",
                     {{0.0, Input::press, kControl | kOption},
                      {0.5, Input::press, kShift},
                      {0.6, Input::release, kShift},
                      {3.0, Input::release, kControl | kOption}},
                     {{"press", 0.15}},
                     true},
        TimelineCase{"ToggleModeEndsByItselfAfterAMinute",
                     {{0.0, Input::press, kControl | kOption},
                      {0.3, Input::release, kControl | kOption},
                      {61.0, Input::key, kKeyB}},
                     {{"press", 0.15}, {"limit", 60.15}},
                     true},
        TimelineCase{"ToggleModeEscapeCancels",
                     {{0.0, Input::press, kControl | kOption},
                      {0.3, Input::release, kControl | kOption},
                      {5.0, Input::key, kKeyEscape},
                      {70.0, Input::key, kKeyB}},
                     {{"press", 0.15}, {"cancel", 5.0}},
                     true},
        TimelineCase{"ToggleModeCompanionChordCancels",
                     {{0.0, Input::press, kControl | kOption},
                      {0.3, Input::release, kControl | kOption},
                      {1.0, Input::press, kControl | kOption | kCommand},
                      {1.2, Input::release, kControl | kOption | kCommand}},
                     {{"press", 0.15}, {"cancel", 1.0}, {"toggle", 1.0}},
                     true},
        TimelineCase{"HeldKeysHaveNoTimeLimitNorEscape",
                     {{0.0, Input::press, kControl | kOption},
                      {5.0, Input::key, kKeyEscape},
                      {70.0, Input::release, kControl | kOption}},
                     {{"press", 0.15}, {"release", 70.0}}},
        TimelineCase{"ControlPressRelease",
                     {{0.0, Input::verb, verb(HotkeyVerb::listenPress)},
                      {1.0, Input::verb, verb(HotkeyVerb::listenRelease)}},
                     {{"press", 0.15}, {"release", 1.0}}},
        TimelineCase{"ControlPressReleaseWithinDebounceGivesNothing",
                     {{0.0, Input::verb, verb(HotkeyVerb::listenPress)},
                      {0.1, Input::verb, verb(HotkeyVerb::listenRelease)}},
                     {}},
        TimelineCase{"ControlSessionOutlivesModifierTraffic",
                     {{0.0, Input::verb, verb(HotkeyVerb::listenPress)},
                      {0.05, Input::press, kShift},
                      {0.5, Input::release, kShift},
                      {1.0, Input::verb, verb(HotkeyVerb::listenRelease)}},
                     {{"press", 0.15}, {"release", 1.0}}},
        TimelineCase{"ControlToggleTwiceAsks",
                     {{0.0, Input::verb, verb(HotkeyVerb::listenToggle)},
                      {3.0, Input::verb, verb(HotkeyVerb::listenToggle)}},
                     {{"press", 0.15}, {"release", 3.0}}},
        TimelineCase{"ControlToggleTwiceWithinDebounceGivesNothing",
                     {{0.0, Input::verb, verb(HotkeyVerb::listenToggle)},
                      {0.1, Input::verb, verb(HotkeyVerb::listenToggle)}},
                     {}},
        TimelineCase{"ControlCancelWhileListening",
                     {{0.0, Input::verb, verb(HotkeyVerb::listenToggle)},
                      {1.0, Input::verb, verb(HotkeyVerb::cancel)},
                      {1.5, Input::verb, verb(HotkeyVerb::listenRelease)}},
                     {{"press", 0.15}, {"cancel", 1.0}}},
        TimelineCase{"ControlPressWithoutReleaseEndsAfterAMinute",
                     {{0.0, Input::verb, verb(HotkeyVerb::listenPress)},
                      {61.0, Input::verb, verb(HotkeyVerb::listenRelease)}},
                     {{"press", 0.15}, {"limit", 60.15}}},
        TimelineCase{
            "ControlCompanionAndActToggles",
            {{0.0, Input::verb, verb(HotkeyVerb::companionToggle)},
             {1.0, Input::verb, verb(HotkeyVerb::actToggle)},
             {2.0, Input::verb, verb(HotkeyVerb::listenPress)},
             {3.0, Input::verb, verb(HotkeyVerb::actToggle)},
             {4.0, Input::verb, verb(HotkeyVerb::companionToggle)}},
            {{"toggle", 0.0}, {"act", 1.0}, {"press", 2.15}, {"cancel", 4.0}, {"toggle", 4.0}}},
        TimelineCase{"ChosenTalkChordListensAndTheOldOneDoesNot",
                     {{0.0, Input::press, kControl | kOption},
                      {1.0, Input::release, kControl | kOption},
                      {2.0, Input::press, kControl | kCommand},
                      {3.0, Input::release, kControl | kCommand}},
                     {{"press", 2.15}, {"release", 3.0}},
                     false,
                     chosen()},
        TimelineCase{"ChosenActKeyTogglesAndOptionADoesNot",
                     {{0.0, Input::press, kControl | kShift},
                      {0.1, Input::key, kKeyK},
                      {0.2, Input::release, kControl | kShift},
                      {1.0, Input::press, kOption},
                      {1.1, Input::key, kKeyA},
                      {1.2, Input::release, kOption}},
                     {{"act", 0.1}},
                     false,
                     chosen()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HotkeyTest, TheTapTakesTheChosenActKeyAndWatchesTheChosenChords) {
    HotkeyManager manager(tap, accessibility, queue, callbacks());
    using Combo = std::pair<std::uint64_t, std::uint16_t>;
    using Chords = std::vector<std::uint64_t>;
    EXPECT_EQ(tap.swallowedCombo(), Combo(kOption, kKeyA));
    EXPECT_EQ(tap.watchedChords(), (Chords{kControl | kOption, kControl | kOption | kCommand}));
    manager.setBindings(chosen());
    EXPECT_EQ(tap.swallowedCombo(), Combo(kControl | kShift, kKeyK));
    EXPECT_EQ(tap.watchedChords(), (Chords{kControl | kCommand, kControl | kOption | kCommand}));
    tap.pressModifiers(kOption);
    EXPECT_EQ(tap.keyDown(kKeyA), TapDecision::pass);
    tap.releaseModifiers(kOption);
    tap.pressModifiers(kControl | kShift);
    EXPECT_EQ(tap.keyDown(kKeyK), TapDecision::swallow);
}

TEST_F(HotkeyTest, CallbacksAreDeliveredAfterTheHandlerReturns) {
    HotkeyManager manager(tap, accessibility, queue, callbacks());
    tap.pressModifiers(kControl | kOption | kCommand);
    EXPECT_TRUE(delivered.empty());  // posted, not run inside the tap's callback
    queue.runUntilIdle();
    EXPECT_EQ(delivered, (std::vector<Delivered>{{"toggle", 0.0}}));
}

TEST_F(HotkeyTest, OnlyOptionAIsSwallowed) {
    HotkeyManager manager(tap, accessibility, queue, callbacks());
    EXPECT_EQ(tap.pressModifiers(kOption), TapDecision::pass);
    EXPECT_EQ(tap.keyDown(kKeyA), TapDecision::swallow);
    EXPECT_EQ(tap.keyDown(1), TapDecision::pass);
    EXPECT_EQ(tap.pressModifiers(kControl), TapDecision::pass);
    EXPECT_EQ(tap.keyDown(kKeyA), TapDecision::pass);
    EXPECT_EQ(tap.deliver({77, kOption, kKeyA}), TapDecision::pass);  // other event types
    ASSERT_EQ(tap.swallowed().size(), 1u);
    EXPECT_EQ(tap.swallowed()[0].keyCode, kKeyA);
}

TEST_F(HotkeyTest, OptionAWhileTheHotkeyIsDownPasses) {
    HotkeyManager manager(tap, accessibility, queue, callbacks());
    tap.pressModifiers(kControl | kOption);
    at(0.2);
    ASSERT_TRUE(manager.isHotkeyDown());
    // A key-down whose own flags show only Option, while the press is still down.
    EXPECT_EQ(tap.deliver({TapEvent::keyDown, kOption, kKeyA}), TapDecision::pass);
    queue.runUntilIdle();
    EXPECT_EQ(delivered, (std::vector<Delivered>{{"press", 0.15}}));
}

TEST_F(HotkeyTest, DestroyedManagerLeavesNoPressBehind) {
    {
        HotkeyManager manager(tap, accessibility, queue, callbacks());
        tap.pressModifiers(kControl | kOption);
        EXPECT_TRUE(manager.isDebouncePending());
    }
    at(1.0);
    EXPECT_TRUE(delivered.empty());
    EXPECT_FALSE(tap.isInstalled());
    EXPECT_EQ(tap.enableCalls(), (std::vector<bool>{true, false}));
}

TEST_F(HotkeyTest, InstallsAndEnablesTheTapWhenTrusted) {
    LogCapture log;
    HotkeyManager manager(tap, accessibility, queue, callbacks());
    EXPECT_TRUE(manager.hasEventTap());
    EXPECT_TRUE(tap.isInstalled());
    EXPECT_TRUE(tap.isEnabled());
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(HotkeyTest, SkipsTheTapWithoutTrustAndInstallsItAfterSetup) {
    LogCapture log;
    accessibility.trusted = false;
    HotkeyManager manager(tap, accessibility, queue, callbacks());
    EXPECT_FALSE(manager.hasEventTap());
    EXPECT_EQ(tap.installCount(), 0);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "[Nuvrel] Skipping event tap \u2014 Accessibility not granted yet"}));

    // The orchestrator drops any tap and sets it up again once setup is complete.
    accessibility.trusted = true;
    manager.dropEventTap();
    manager.setupEventTap();
    EXPECT_TRUE(manager.hasEventTap());
    tap.pressModifiers(kControl | kOption);
    at(0.3);
    EXPECT_EQ(delivered, (std::vector<Delivered>{{"press", 0.15}}));
}

TEST_F(HotkeyTest, ReportsATapThatCannotBeCreated) {
    LogCapture log;
    tap.setInstallFails(true);
    HotkeyManager manager(tap, accessibility, queue, callbacks());
    EXPECT_FALSE(manager.hasEventTap());
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "[Nuvrel] Failed to create event tap \u2014 check Accessibility permissions"}));
}

TEST_F(HotkeyTest, SetupAgainReplacesTheDroppedTap) {
    HotkeyManager manager(tap, accessibility, queue, callbacks());
    manager.dropEventTap();
    EXPECT_FALSE(tap.isInstalled());
    EXPECT_FALSE(manager.hasEventTap());
    manager.setupEventTap();
    EXPECT_EQ(tap.installCount(), 2);
    EXPECT_EQ(tap.uninstallCount(), 1);
    EXPECT_TRUE(tap.isEnabled());
}

TEST_F(HotkeyTest, ReenablesTheTapAfterTheSystemDisablesIt) {
    HotkeyManager manager(tap, accessibility, queue, callbacks());
    EXPECT_EQ(tap.disableByTimeout(), TapDecision::pass);
    EXPECT_TRUE(tap.isEnabled());
    EXPECT_EQ(tap.disableByUserInput(), TapDecision::pass);
    EXPECT_TRUE(tap.isEnabled());
    EXPECT_EQ(tap.enableCalls(), (std::vector<bool>{true, true, true}));

    // A disable notice while a press is down changes nothing else.
    tap.pressModifiers(kControl | kOption);
    at(0.2);
    tap.disableByTimeout();
    tap.releaseModifiers(kControl | kOption);
    queue.runUntilIdle();
    EXPECT_EQ(delivered, (std::vector<Delivered>{{"press", 0.15}, {"release", 0.2}}));
}

}  // namespace
}  // namespace nuvrel
