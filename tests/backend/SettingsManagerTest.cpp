// Settings, keyring items and the device identifier over the in-memory stores.
#include <gtest/gtest.h>

#include <functional>

#include "backend/DeviceID.h"
#include "backend/Keyring.h"
#include "backend/SettingsManager.h"
#include "core/Log.h"
#include "platform/sim/SimStores.h"

namespace nuvrel {
namespace {

using Setting = SettingsManager::Setting;

class SettingsTest : public ::testing::Test {
  protected:
    // A new settings object over the same stores: what the next start of the program sees.
    std::shared_ptr<SettingsManager> restart() {
        return std::make_shared<SettingsManager>(prefs, secrets);
    }
    std::optional<std::string> item(const std::string& account) {
        return Keyring::get(*secrets, account);
    }

    std::shared_ptr<SimPreferencesStore> prefs = std::make_shared<SimPreferencesStore>();
    std::shared_ptr<SimSecretStore> secrets = std::make_shared<SimSecretStore>();
};

TEST_F(SettingsTest, FreshInstallationStartsEmpty) {
    auto s = restart();
    EXPECT_EQ(s->openrouterKey(), "");
    EXPECT_EQ(s->userEmail(), "");
    EXPECT_FALSE(s->companionEnabled());
    EXPECT_FALSE(s->actModeEnabled());
    EXPECT_FALSE(s->hasCompletedOnboarding());
    EXPECT_EQ(s->accessToken(), "");
    EXPECT_EQ(s->refreshToken(), "");
    EXPECT_FALSE(s->isAuthenticated());
    EXPECT_FALSE(s->isConfigured());
}

TEST_F(SettingsTest, EverythingSurvivesARestartInItsStore) {
    auto s = restart();
    s->setOpenrouterKey("sk-or-1");
    s->setUserEmail("ada@example.com");
    s->setCompanionEnabled(true);
    s->setActModeEnabled(true);
    s->setHasCompletedOnboarding(true);
    s->setAccessToken("access");
    s->setRefreshToken("refresh");

    auto values = prefs->values();
    EXPECT_EQ(std::get<std::string>(values.at("userEmail")), "ada@example.com");
    EXPECT_EQ(std::get<bool>(values.at("companionEnabled")), true);
    EXPECT_EQ(std::get<bool>(values.at("actModeEnabled")), true);
    EXPECT_EQ(std::get<bool>(values.at("hasCompletedOnboarding")), true);
    // Secrets never reach the plain preferences.
    EXPECT_FALSE(values.contains("openrouterKey"));
    EXPECT_EQ(item("nuvrel_openrouter_key"), "sk-or-1");
    EXPECT_EQ(item("nuvrel_access_token"), "access");
    EXPECT_EQ(item("nuvrel_refresh_token"), "refresh");

    auto again = restart();
    EXPECT_EQ(again->openrouterKey(), "sk-or-1");
    EXPECT_EQ(again->userEmail(), "ada@example.com");
    EXPECT_TRUE(again->companionEnabled());
    EXPECT_TRUE(again->actModeEnabled());
    EXPECT_TRUE(again->hasCompletedOnboarding());
    EXPECT_EQ(again->accessToken(), "access");
    EXPECT_EQ(again->refreshToken(), "refresh");
}

TEST_F(SettingsTest, TokenWritesTouchTheKeychainOnlyOnChange) {
    auto s = restart();
    s->setAccessToken("a1");
    const auto writes = secrets->writes();
    s->setAccessToken("a1");
    EXPECT_EQ(secrets->writes(), writes);

    s->setAccessToken("");
    EXPECT_FALSE(item("nuvrel_access_token"));
    EXPECT_EQ(restart()->accessToken(), "");

    // Plain settings are written on every assignment, equal or not.
    s->setUserEmail("x@y.z");
    const auto prefWrites = prefs->writes();
    s->setUserEmail("x@y.z");
    s->setCompanionEnabled(false);
    EXPECT_EQ(prefs->writes(), prefWrites + 2);
}

TEST_F(SettingsTest, AuthenticatedAndConfigured) {
    struct Case {
        std::string access, email, key;
        bool authenticated, configured;
    };
    for (const auto& c : std::vector<Case>{
             {"", "", "", false, false},
             {"tok", "", "", false, false},  // a token without an e-mail is not signed in
             {"", "a@b.c", "", false, false},
             {"tok", "a@b.c", "", true, true},
             {"", "", "sk-or", false, true},  // signed out with a router key
             {"tok", "a@b.c", "sk-or", true, true},
         }) {
        auto s = restart();
        s->setAccessToken(c.access);
        s->setUserEmail(c.email);
        s->setOpenrouterKey(c.key);
        EXPECT_EQ(s->isAuthenticated(), c.authenticated)
            << c.access << "/" << c.email << "/" << c.key;
        EXPECT_EQ(s->isConfigured(), c.configured) << c.access << "/" << c.email << "/" << c.key;
    }
}

TEST_F(SettingsTest, SignOutClearsTokensAndEmailButKeepsKeyAndSwitches) {
    auto s = restart();
    s->setOpenrouterKey("sk-or");
    s->setCompanionEnabled(true);
    s->setAccessToken("a");
    s->setRefreshToken("r");
    s->setUserEmail("a@b.c");
    std::vector<Setting> seen;
    auto sub = s->observe([&](Setting which) { seen.push_back(which); });
    s->signOut();

    EXPECT_EQ(seen, (std::vector<Setting>{Setting::accessToken, Setting::refreshToken,
                                          Setting::userEmail}));
    EXPECT_FALSE(item("nuvrel_access_token"));
    EXPECT_FALSE(item("nuvrel_refresh_token"));
    auto again = restart();
    EXPECT_EQ(again->userEmail(), "");
    EXPECT_EQ(again->accessToken(), "");
    EXPECT_EQ(again->openrouterKey(), "sk-or");
    EXPECT_TRUE(again->companionEnabled());
}

TEST_F(SettingsTest, LegacyPreferencesAreCleanedUpAtStart) {
    prefs->set("anthropicKey", std::string("sk-ant"));
    prefs->set("openrouterKey", std::string("sk-or-legacy"));
    LogCapture log;
    auto s = restart();
    EXPECT_EQ(s->openrouterKey(), "sk-or-legacy");
    EXPECT_FALSE(prefs->get("anthropicKey"));
    EXPECT_FALSE(prefs->get("openrouterKey"));
    EXPECT_EQ(item("nuvrel_openrouter_key"), "sk-or-legacy");
    EXPECT_EQ(restart()->openrouterKey(), "sk-or-legacy");
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("sk-or"), std::string::npos) << line;
}

TEST_F(SettingsTest, RouterKeyStaysInPreferencesWhenTheKeyringFails) {
    prefs->set("openrouterKey", std::string("sk-or-legacy"));
    secrets->setFailing(true);
    auto s = restart();
    EXPECT_EQ(s->openrouterKey(), "sk-or-legacy");
    EXPECT_TRUE(prefs->get("openrouterKey"));  // not deleted: it would be lost
    s->setOpenrouterKey("sk-or-new");
    EXPECT_EQ(std::get<std::string>(*prefs->get("openrouterKey")), "sk-or-new");

    // Once the keyring works again the next start moves it.
    secrets->setFailing(false);
    auto later = restart();
    EXPECT_EQ(later->openrouterKey(), "sk-or-new");
    EXPECT_FALSE(prefs->get("openrouterKey"));
}

TEST_F(SettingsTest, WritesTheStoresRefuseAreLoggedShownAndRetried) {
    struct Case {
        std::string name;
        std::function<void(bool)> failing;
        std::function<void(SettingsManager&)> assign;
        Setting setting;
        std::function<std::string(SettingsManager&)> read;
        std::string value, line;
    };
    const Case cases[] = {
        {"preferences full", [&](bool f) { prefs->setFailing(f); },
         [](SettingsManager& s) { s.setUserEmail("new@b.c"); }, Setting::userEmail,
         [](SettingsManager& s) { return s.userEmail(); }, "new@b.c",
         "[Nuvrel] Could not save the e-mail address; the new value lasts only until Nuvrel "
         "quits"},
        {"keyring locked", [&](bool f) { secrets->setFailing(f); },
         [](SettingsManager& s) { s.setAccessToken("new-token"); }, Setting::accessToken,
         [](SettingsManager& s) { return s.accessToken(); }, "new-token",
         "[Nuvrel] Could not save the sign-in token; the new value lasts only until Nuvrel "
         "quits"},
        {"keyring missing", [&](bool f) { secrets->setFailing(f); },
         [](SettingsManager& s) { s.setOpenrouterKey("sk-or-new"); }, Setting::openrouterKey,
         [](SettingsManager& s) { return s.openrouterKey(); }, "sk-or-new",
         "[Nuvrel] Could not save the OpenRouter key; the new value lasts only until Nuvrel "
         "quits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prefs = std::make_shared<SimPreferencesStore>();
        secrets = std::make_shared<SimSecretStore>();
        auto s = restart();
        std::vector<bool> savedWhenTold;
        auto sub = s->observe([&](Setting which) {
            if (which == c.setting) savedWhenTold.push_back(s->isSaved(which));
        });
        c.failing(true);
        LogCapture log;
        c.assign(*s);
        EXPECT_EQ(c.read(*s), c.value) << "kept for this session";
        EXPECT_FALSE(s->isSaved(c.setting));
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
        EXPECT_EQ(savedWhenTold, std::vector<bool>{false});
        c.failing(false);
        EXPECT_EQ(c.read(*restart()), "") << "nothing reached the store";

        // The same value again is written this time, and then it is safe.
        c.assign(*s);
        EXPECT_TRUE(s->isSaved(c.setting));
        EXPECT_EQ(savedWhenTold, (std::vector<bool>{false, true}));
        EXPECT_EQ(c.read(*restart()), c.value);
    }
}

TEST_F(SettingsTest, ObserversHearEveryAssignment) {
    auto s = restart();
    std::vector<Setting> seen;
    {
        auto sub = s->observe([&](Setting which) { seen.push_back(which); });
        s->setCompanionEnabled(true);
        s->setCompanionEnabled(true);
        s->setAccessToken("t");
    }
    s->setActModeEnabled(true);  // after the subscription ended
    EXPECT_EQ(seen, (std::vector<Setting>{Setting::companionEnabled, Setting::companionEnabled,
                                          Setting::accessToken}));
}

TEST_F(SettingsTest, SharedInstanceIsTheInstalledOne) {
    auto s = restart();
    SettingsManager::installShared(s);
    EXPECT_EQ(&SettingsManager::shared(), s.get());
    SettingsManager::installShared(nullptr);
    EXPECT_THROW(SettingsManager::shared(), std::logic_error);
}

TEST(KeychainTest, SetDeletesThenAddsAndGetNeedsUtf8) {
    SimSecretStore store;
    Keyring::set(store, "k", "one");
    Keyring::set(store, "k", "two");
    EXPECT_EQ(Keyring::get(store, "k"), "two");
    EXPECT_EQ(store.items(), 1u);
    Keyring::set(store, "k", "");
    EXPECT_FALSE(Keyring::get(store, "k"));
    EXPECT_EQ(store.items(), 0u);

    store.add(Keyring::itemKey("bin"), std::string("\xff\xfe", 2));
    EXPECT_FALSE(Keyring::get(store, "bin"));
    // Identified by service, account and access group.
    EXPECT_EQ(Keyring::itemKey("k").service, "com.nuvrel.app");
    EXPECT_EQ(Keyring::itemKey("k").accessGroup, "4QX7LM2B58.com.nuvrel.app");
}

class FixedIdentity final : public DeviceIdentity {
  public:
    explicit FixedIdentity(std::optional<std::string> id) : id_(std::move(id)) {}
    std::optional<std::string> platformUUID() override { return id_; }

  private:
    std::optional<std::string> id_;
};

TEST(DeviceIDTest, PlatformIdFirstThenAStoredRandomId) {
    SimPreferencesStore prefs;
    FixedIdentity platform("5A1B2C3D-0000-4000-8000-000000000001");
    EXPECT_EQ(DeviceID::compute(platform, prefs), "5A1B2C3D-0000-4000-8000-000000000001");
    EXPECT_FALSE(prefs.get("nuvrel_device_id"));

    FixedIdentity none(std::nullopt);
    const std::string fallback = DeviceID::compute(none, prefs);
    EXPECT_EQ(fallback.size(), 36u);
    EXPECT_EQ(fallback.find_first_of("abcdef"), std::string::npos);  // upper-case form
    EXPECT_EQ(std::get<std::string>(*prefs.get("nuvrel_device_id")), fallback);
    EXPECT_EQ(DeviceID::compute(none, prefs), fallback);  // survives a restart

    // Computed once per process.
    const std::string first = DeviceID::current(none, prefs);
    EXPECT_EQ(DeviceID::current(platform, prefs), first);
}

}  // namespace
}  // namespace nuvrel
