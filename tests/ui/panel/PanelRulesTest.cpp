// The panel's small rules: which screen shows, the voice line, the switches, start at login
// and clearing the history.
#include <gtest/gtest.h>

#include "platform/sim/SimStores.h"
#include "ui/panel/HistoryClearing.h"
#include "ui/panel/PanelFakes.h"
#include "ui/panel/PanelScreen.h"
#include "ui/panel/PanelSwitch.h"
#include "ui/panel/StartAtLogin.h"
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
    EXPECT_EQ(panelScreen(*settings), PanelScreen::account);
    settings->setAccessToken("A");
    EXPECT_EQ(panelScreen(*settings), PanelScreen::account);  // no e-mail yet
    settings->setUserEmail("ada@example.com");
    EXPECT_EQ(panelScreen(*settings), PanelScreen::setup);
    settings->setHasCompletedOnboarding(true);
    EXPECT_EQ(panelScreen(*settings), PanelScreen::dashboard);
    settings->signOut();
    EXPECT_EQ(panelScreen(*settings), PanelScreen::account);
    // A model of the user's own stands in for the account.
    settings->setRouterBaseURL("http://127.0.0.1:8080/v1");
    EXPECT_EQ(panelScreen(*settings), PanelScreen::dashboard);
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

TEST(StartAtLoginTest, FollowsTheEntryAndKeepsItWhenAWriteFails) {
    bool entry = false;
    bool failing = false;
    std::vector<bool> asked;
    StartAtLoginSwitch toggle(AutostartEntry{[&] { return entry; },
                                             [&](bool enabled, std::string& error) {
                                                 asked.push_back(enabled);
                                                 if (failing) {
                                                     error = "read-only folder";
                                                     return false;
                                                 }
                                                 entry = enabled;
                                                 return true;
                                             }});
    EXPECT_FALSE(toggle.isOn());
    toggle.flip();
    EXPECT_TRUE(toggle.isOn());
    entry = false;  // removed behind our back: the file is the truth
    EXPECT_FALSE(toggle.isOn());
    toggle.flip();
    failing = true;
    toggle.flip();
    EXPECT_TRUE(toggle.isOn());
    EXPECT_EQ(toggle.error(), "Could not turn off start at login: read-only folder");
    failing = false;
    toggle.flip();
    EXPECT_FALSE(toggle.isOn());
    EXPECT_FALSE(toggle.error());
    EXPECT_EQ(asked, (std::vector<bool>{true, true, false, false}));

    StartAtLoginSwitch absent(AutostartEntry{});
    EXPECT_FALSE(absent.isAvailable());
    absent.flip();  // nothing to call
    EXPECT_FALSE(absent.isOn());
}

TEST(HistoryClearingTest, ClearsOnlyAfterConfirmation) {
    auto store = std::make_shared<test::FakeHistory>();
    const int& clears = store->clears;
    HistoryClearing history(store);
    using State = HistoryClearing::State;
    history.confirm();  // nothing was asked
    EXPECT_EQ(clears, 0);
    history.request();
    EXPECT_EQ(history.state(), State::confirming);
    EXPECT_EQ(history.text(), "Forget every question recorded on this computer?");
    history.cancel();
    EXPECT_EQ(history.state(), State::idle);
    EXPECT_EQ(history.text(), "");
    history.confirm();
    EXPECT_EQ(clears, 0);
    history.request();
    history.confirm();
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(history.text(), "History cleared");
    history.confirm();  // a second press of the vanished button clears nothing more
    EXPECT_EQ(clears, 1);
    store->works = false;
    history.request();
    history.confirm();
    EXPECT_EQ(history.state(), State::failed);
    EXPECT_EQ(history.text(), "Could not clear the history");
}

}  // namespace
}  // namespace nuvrel
