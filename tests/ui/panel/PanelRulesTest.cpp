// The panel's small rules: which screen shows, the voice line, the switches.
#include <gtest/gtest.h>

#include "platform/sim/SimStores.h"
#include "ui/panel/PanelScreen.h"
#include "ui/panel/PanelSwitch.h"
#include "ui/panel/VoiceStatus.h"

namespace nuvrel {
namespace {

using Indicator = VoiceStatus::Indicator;
using Dot = VoiceStatus::Dot;

std::shared_ptr<SettingsManager> freshSettings() {
    return std::make_shared<SettingsManager>(std::make_shared<SimPreferencesStore>(),
                                             std::make_shared<SimSecretStore>());
}

TEST(VoiceStatusTest, EachModelState) {
    struct Case {
        Transcriber::ModelState state;
        Indicator indicator;
        Dot dot;
        double progress;
        std::string text;
    } cases[] = {
        {ModelStates::Downloading{0.5}, Indicator::progressBar, Dot::none, 0.5,
         "Voice: downloading 50%"},
        {ModelStates::Downloading{0.999}, Indicator::progressBar, Dot::none, 0.999,
         "Voice: downloading 99%"},
        {ModelStates::Downloading{0}, Indicator::spinner, Dot::none, 0, "Voice: downloading 0%"},
        {ModelStates::Downloading{-3}, Indicator::spinner, Dot::none, 0, "Voice: downloading 0%"},
        {ModelStates::Downloading{7}, Indicator::progressBar, Dot::none, 1,
         "Voice: downloading 100%"},
        {ModelStates::Error{"no model"}, Indicator::dot, Dot::red, 0, "Voice: no model"},
        {ModelStates::NotLoaded{}, Indicator::dot, Dot::gray, 0, "Voice: initializing..."},
        {ModelStates::Loading{}, Indicator::dot, Dot::yellow, 0, "Voice: loading..."},
        {ModelStates::Ready{}, Indicator::dot, Dot::green, 0, "Voice: ready"},
    };
    for (const auto& c : cases) {
        auto s = voiceStatus(c.state);
        EXPECT_EQ(s.indicator, c.indicator) << c.text;
        EXPECT_EQ(s.dot, c.dot) << c.text;
        EXPECT_DOUBLE_EQ(s.progress, c.progress) << c.text;
        EXPECT_EQ(s.text, c.text);
    }
}

TEST(PanelScreenTest, FollowsSignInOwnModelAndOnboarding) {
    auto settings = freshSettings();
    EXPECT_EQ(panelScreen(*settings, false), PanelScreen::account);
    EXPECT_EQ(panelScreen(*settings, true), PanelScreen::setup);
    settings->setAccessToken("A");
    EXPECT_EQ(panelScreen(*settings, false), PanelScreen::account);  // no e-mail yet
    settings->setUserEmail("ada@example.com");
    EXPECT_EQ(panelScreen(*settings, false), PanelScreen::setup);
    settings->setHasCompletedOnboarding(true);
    EXPECT_EQ(panelScreen(*settings, false), PanelScreen::dashboard);
    settings->signOut();
    EXPECT_EQ(panelScreen(*settings, false), PanelScreen::account);
}

TEST(PanelSwitchTest, AFlipNegatesOnlyItsOwnSetting) {
    auto settings = freshSettings();
    for (auto which : {PanelSwitch::companion, PanelSwitch::actMode}) {
        auto other =
            which == PanelSwitch::companion ? PanelSwitch::actMode : PanelSwitch::companion;
        bool before = panelSwitchValue(*settings, which);
        bool otherBefore = panelSwitchValue(*settings, other);
        flipPanelSwitch(*settings, which);
        EXPECT_EQ(panelSwitchValue(*settings, which), !before);
        EXPECT_EQ(panelSwitchValue(*settings, other), otherBefore);
        flipPanelSwitch(*settings, which);
        EXPECT_EQ(panelSwitchValue(*settings, which), before);
    }
    EXPECT_STREQ(panelSwitchText(PanelSwitch::companion).title, "Cursor companion");
    EXPECT_STREQ(panelSwitchText(PanelSwitch::actMode).title, "Act mode");
}

}  // namespace
}  // namespace nuvrel
