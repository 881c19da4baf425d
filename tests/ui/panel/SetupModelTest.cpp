// The setup screen's polling and the guide's rules, over a scripted permission port.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "core/runtime/ManualMainQueue.h"
#include "ui/panel/SetupModel.h"

namespace nuvrel {
namespace {

using Step = PermissionGuide::Step;

class ScriptedPermissions final : public PermissionPort {
  public:
    PermissionStatus check(PermissionStep step) override {
        std::lock_guard lock(mutex);
        ++checks;
        return {granted[static_cast<std::size_t>(step)], "scripted"};
    }
    bool openSettings(PermissionStep step) override {
        std::lock_guard lock(mutex);
        opened.push_back(step);
        return true;
    }
    void grant(Step step, bool value) {
        std::lock_guard lock(mutex);
        granted[static_cast<std::size_t>(step)] = value;
    }
    int checkCount() {
        std::lock_guard lock(mutex);
        return checks;
    }

    std::mutex mutex;
    std::array<bool, 3> granted{false, false, false};
    std::vector<PermissionStep> opened;
    int checks = 0;
};

TEST(PermissionGuideTest, AllGrantedStopsAtFirstMissingAndHonoursForceSetup) {
    auto port = std::make_shared<ScriptedPermissions>();
    MapEnvironment env;
    PermissionGuide guide(port, env);
    EXPECT_FALSE(guide.allGranted());
    EXPECT_EQ(port->checkCount(), 1);  // stopped at accessibility
    for (auto step : PermissionGuide::steps) port->grant(step, true);
    EXPECT_TRUE(guide.allGranted());
    env.set("NUVREL_FORCE_SETUP", "1");
    EXPECT_FALSE(guide.allGranted());
    EXPECT_STREQ(PermissionGuide::title(Step::screenRecording), "Screen Recording");
    guide.openSettings(Step::microphone);
    EXPECT_EQ(port->opened, std::vector<PermissionStep>{Step::microphone});
}

TEST(SetupModelTest, PollsEveryHalfSecondWhileShownAndStopsAfter) {
    ManualClock clock;
    ManualMainQueue queue(clock);
    auto port = std::make_shared<ScriptedPermissions>();
    MapEnvironment env;
    auto model = SetupModel::create(queue, std::make_shared<PermissionGuide>(port, env));
    int notifications = 0;
    auto sub = model->observe([&] { ++notifications; });

    model->startPolling();
    ASSERT_TRUE(queue.runUntil([&] { return notifications == 1; }));
    EXPECT_FALSE(model->isGranted(Step::accessibility));
    EXPECT_FALSE(model->allPermissionsGranted());

    port->grant(Step::accessibility, true);
    ASSERT_TRUE(clock.waitForSleepers(1));  // the poll waits for its next round
    queue.advanceSeconds(0.5);
    ASSERT_TRUE(queue.runUntil([&] { return notifications == 2; }));
    EXPECT_TRUE(model->isGranted(Step::accessibility));
    EXPECT_FALSE(model->isGranted(Step::microphone));

    port->grant(Step::screenRecording, true);
    port->grant(Step::microphone, true);
    ASSERT_TRUE(clock.waitForSleepers(1));  // the poll waits for its next round
    queue.advanceSeconds(0.5);
    ASSERT_TRUE(queue.runUntil([&] { return notifications == 3; }));
    EXPECT_TRUE(model->allPermissionsGranted());

    model->stopPolling();
    int checksAtStop = port->checkCount();
    queue.advanceSeconds(5);
    queue.runUntilIdle();
    EXPECT_EQ(port->checkCount(), checksAtStop);
    EXPECT_EQ(notifications, 3);
}

}  // namespace
}  // namespace nuvrel
