// A keyring that never answers costs one deadline, not a hang: the settings start, the key
// lives for the run, and once the keyring answers again it is used again. Runs on the manual
// clock; the silent keyring is a store whose calls wait until the test lets them through.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>

#include "backend/SettingsManager.h"
#include "core/Log.h"
#include "platform/DeadlineSecretStore.h"
#include "platform/sim/SimStores.h"
#include "support/TestSupport.h"

namespace nuvrel {
namespace {

using namespace std::chrono_literals;
using Setting = SettingsManager::Setting;

constexpr auto kDeadline = 2s;

// Every call waits until answer(); then it is served by an in-memory keyring.
class SilentSecretStore final : public SecretStore {
  public:
    std::optional<std::string> find(const SecretKey& key) override {
        waitForAnswer();
        return items.find(key);
    }
    bool add(const SecretKey& key, const std::string& secret) override {
        waitForAnswer();
        return items.add(key, secret);
    }
    bool remove(const SecretKey& key) override {
        waitForAnswer();
        return items.remove(key);
    }
    void answer() {
        std::lock_guard lock(mutex_);
        answering_ = true;
        changed_.notify_all();
    }

    SimSecretStore items;
    std::atomic<int> calls{0};

  private:
    void waitForAnswer() {
        ++calls;
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return answering_; });
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    bool answering_ = false;
};

const SecretKey kItem{"com.nuvrel.app", "item", "group"};

class DeadlineSecretStoreTest : public ::testing::Test {
  protected:
    ~DeadlineSecretStoreTest() override {
        // Lets the calls still waiting end before the fixture goes.
        silent->answer();
        test::waitUntil([&] { return store.isAnswering(); });
    }
    // Runs `call` on a thread of its own (it blocks on the manual clock) and returns its future.
    template <class F>
    auto onThread(F call) {
        return std::async(std::launch::async, std::move(call));
    }

    ManualClock clock;
    std::shared_ptr<SilentSecretStore> silent = std::make_shared<SilentSecretStore>();
    std::atomic<bool> quitting{false};
    DeadlineSecretStore store{silent, clock, kDeadline, [this] { return quitting.load(); }};
    LogCapture log;
};

TEST_F(DeadlineSecretStoreTest, AnAnsweringKeyringPassesEveryCallThrough) {
    silent->answer();
    EXPECT_TRUE(store.add(kItem, "secret"));
    EXPECT_EQ(store.find(kItem), "secret");
    EXPECT_FALSE(store.add(kItem, "other"));  // the port adds only
    EXPECT_TRUE(store.remove(kItem));
    EXPECT_EQ(store.find(kItem), std::nullopt);
    EXPECT_EQ(silent->calls, 5);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(DeadlineSecretStoreTest, ASilentKeyringCostsOneDeadlineThenFailsAtOnceUntilItAnswers) {
    auto lookup = onThread([&] { return store.find(kItem); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(kDeadline - 100ms);
    EXPECT_EQ(lookup.wait_for(20ms), std::future_status::timeout);
    clock.advance(100ms);
    EXPECT_EQ(lookup.get(), std::nullopt);
    EXPECT_TRUE(log.contains("[Nuvrel] Keyring did not answer within 2.0 s; lookup skipped"));
    EXPECT_FALSE(store.isAnswering());

    // The first call is still waiting: the next ones do not queue behind it, nor wait.
    EXPECT_FALSE(store.add(kItem, "secret"));
    EXPECT_FALSE(store.remove(kItem));
    EXPECT_EQ(store.find(kItem), std::nullopt);
    EXPECT_EQ(silent->calls, 1);
    EXPECT_EQ(log.countPrefix("[Nuvrel] Keyring still has not answered"), 1u);

    silent->answer();
    ASSERT_TRUE(test::waitUntil([&] { return store.isAnswering(); }));
    EXPECT_TRUE(store.add(kItem, "secret"));
    EXPECT_EQ(store.find(kItem), "secret");
}

TEST_F(DeadlineSecretStoreTest, QuittingEndsTheWaitBeforeTheDeadline) {
    auto lookup = onThread([&] { return store.find(kItem); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    quitting = true;
    clock.advance(50ms);
    EXPECT_EQ(lookup.get(), std::nullopt);
}

TEST_F(DeadlineSecretStoreTest, SettingsStartOverASilentKeyringAndKeepTheKeyForTheRun) {
    auto shared = std::shared_ptr<SecretStore>(std::shared_ptr<void>(), &store);
    auto prefs = std::make_shared<SimPreferencesStore>();
    // Three items are read at start: together they cost one deadline.
    auto starting = onThread([&] { return std::make_shared<SettingsManager>(prefs, shared); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(kDeadline);
    auto settings = starting.get();
    EXPECT_EQ(clock.sleepers(), 0u);

    settings->setOpenrouterKey("sk-router");
    EXPECT_EQ(settings->openrouterKey(), "sk-router");
    EXPECT_TRUE(settings->isConfigured());
    EXPECT_FALSE(settings->isSaved(Setting::openrouterKey));
    EXPECT_TRUE(log.contains(
        "[Nuvrel] Could not save the OpenRouter key; the new value lasts only until Nuvrel quits"));

    // Once the keyring answers, the next assignment is stored.
    silent->answer();
    ASSERT_TRUE(test::waitUntil([&] { return store.isAnswering(); }));
    settings->setOpenrouterKey("sk-router");
    EXPECT_TRUE(settings->isSaved(Setting::openrouterKey));
    EXPECT_EQ(SettingsManager(prefs, shared).openrouterKey(), "sk-router");
}

}  // namespace
}  // namespace nuvrel
