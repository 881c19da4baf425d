// The libsecret store against a real gnome-keyring on the private session bus (run inside
// scripts/test-session, which starts and unlocks it).
#include <gtest/gtest.h>

#include <cstdlib>

#include "backend/Keyring.h"
#include "backend/SettingsManager.h"
#include "core/Uuid.h"
#include "platform/linux/store/FilePreferencesStore.h"
#include "platform/linux/store/LibsecretSecretStore.h"
#include "support/TestSupport.h"

namespace nuvrel {
namespace {

class KeyringTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Never the developer's own keyring.
        const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        const char* session = std::getenv("NUVREL_SESSION_DIR");
        ASSERT_TRUE(bus && session && std::string(bus).find(session) != std::string::npos)
            << "run inside scripts/test-session";
    }
    // Accounts unique to this run, so reruns never see each other's items.
    std::string account(const std::string& name) const { return name + "-" + run_; }

    LibsecretSecretStore store;
    std::string run_ = Uuid::random().lowercaseString();
};

TEST_F(KeyringTest, AddFindRemove) {
    const SecretKey key{"com.nuvrel.app", account("item"), "4QX7LM2B58.com.nuvrel.app"};
    EXPECT_FALSE(store.find(key));
    EXPECT_TRUE(store.add(key, "s3cret \u00e9"));
    EXPECT_EQ(store.find(key), "s3cret \u00e9");
    EXPECT_FALSE(store.add(key, "other"));  // adding never replaces
    EXPECT_EQ(store.find(key), "s3cret \u00e9");

    // Every attribute identifies the item.
    EXPECT_FALSE(store.find({"com.nuvrel.app", account("item"), "other.group"}));
    EXPECT_FALSE(store.find({"other.service", account("item"), "4QX7LM2B58.com.nuvrel.app"}));
    EXPECT_FALSE(store.find({"com.nuvrel.app", account("item2"), "4QX7LM2B58.com.nuvrel.app"}));

    EXPECT_TRUE(store.remove(key));
    EXPECT_FALSE(store.find(key));
    EXPECT_TRUE(store.remove(key));  // nothing to remove is not a failure
}

TEST_F(KeyringTest, KeychainSemanticsOverTheRealStore) {
    const std::string k = account("token");
    Keyring::set(store, k, "first");
    Keyring::set(store, k, "second");
    EXPECT_EQ(Keyring::get(store, k), "second");
    Keyring::set(store, k, "");
    EXPECT_FALSE(Keyring::get(store, k));

    // Bytes that are not UTF-8 come back as they went in, and Keyring rejects them.
    const SecretKey raw = Keyring::itemKey(account("raw"));
    ASSERT_TRUE(store.add(raw, std::string("\xff\x00\xfe", 3)));
    EXPECT_EQ(store.find(raw), std::string("\xff\x00\xfe", 3));
    EXPECT_FALSE(Keyring::get(store, account("raw")));
    store.remove(raw);
}

TEST_F(KeyringTest, SignedInStateSurvivesARestart) {
    test::TempDir dir;
    const auto prefsFile = dir / "nuvrel" / "preferences.json";
    auto secrets = std::make_shared<LibsecretSecretStore>();
    {
        auto settings = std::make_shared<SettingsManager>(
            std::make_shared<FilePreferencesStore>(prefsFile), secrets);
        settings->setUserEmail("ada@example.com");
        settings->setAccessToken("access-" + run_);
        settings->setRefreshToken("refresh-" + run_);
        settings->setOpenrouterKey("sk-or-" + run_);
    }
    // The secrets are in the keyring, not in the preferences file.
    const std::string file = test::readFile(prefsFile);
    EXPECT_EQ(file.find(run_), std::string::npos) << file;

    auto settings = std::make_shared<SettingsManager>(
        std::make_shared<FilePreferencesStore>(prefsFile), secrets);
    EXPECT_TRUE(settings->isAuthenticated());
    EXPECT_EQ(settings->accessToken(), "access-" + run_);
    EXPECT_EQ(settings->refreshToken(), "refresh-" + run_);
    EXPECT_EQ(settings->openrouterKey(), "sk-or-" + run_);

    settings->signOut();
    settings->setOpenrouterKey("");
    auto after = std::make_shared<SettingsManager>(
        std::make_shared<FilePreferencesStore>(prefsFile), secrets);
    EXPECT_FALSE(after->isAuthenticated());
    EXPECT_EQ(after->accessToken(), "");
    EXPECT_EQ(after->refreshToken(), "");
}

}  // namespace
}  // namespace nuvrel
