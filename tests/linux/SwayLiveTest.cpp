// The sway IPC client against a real headless sway in the private session: the window tree
// with a native GTK window, outputs appearing at run time, and key bindings added at run time
// reporting press and release of keys typed through a virtual keyboard (wtype).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "linux/LinuxTestSupport.h"
#include "platform/linux/wayland/SwayBindings.h"
#include "platform/linux/wayland/SwayIpc.h"
#include "support/TestSupport.h"

namespace nuvrel::sway {
namespace {

class SwayLive : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(std::getenv("SWAYSOCK") && std::getenv("WAYLAND_DISPLAY"))
            << "run inside NUVREL_SESSION_WAYLAND=1 scripts/test-session";
        path = socketPathFromEnvironment();  // the session's socket passes the check
        ipc = std::make_unique<SwayIpc>(path);
    }

    // The visible window of `pid`, once sway shows one.
    std::optional<SwayWindow> waitForWindow(
        pid_t pid,
        const std::function<bool(const SwayWindow&)>& ok = [](const SwayWindow&) { return true; }) {
        std::optional<SwayWindow> found;
        test::waitUntil(
            [&] {
                for (const auto& w : ipc->tree().windows)
                    if (w.pid == pid && ok(w)) {
                        found = w;
                        return true;
                    }
                return false;
            },
            std::chrono::seconds(20));
        return found;
    }

    std::string path;
    std::unique_ptr<SwayIpc> ipc;
};

// Events of one type collected from a subscription.
class Collected {
  public:
    void add(std::string payload) {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(payload));
    }
    std::vector<std::string> items() const {
        std::lock_guard lock(mutex_);
        return items_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> items_;
};

TEST_F(SwayLive, NativeGtkWindowIsInTheTreeWithItsPidAndFollowsAMove) {
    test::ChildProcess factory({"gtk3-widget-factory"}, {"GDK_BACKEND=wayland"});
    ASSERT_GT(factory.pid(), 0);
    auto window = waitForWindow(factory.pid());
    ASSERT_TRUE(window) << "gtk3-widget-factory never appeared in sway's tree";
    EXPECT_EQ(window->appId, "gtk3-widget-factory");
    EXPECT_FALSE(window->xwayland);
    EXPECT_TRUE(window->focused);  // a new window takes the focus
    auto layout = ipc->tree();
    ASSERT_EQ(layout.screens.size(), 1u);
    EXPECT_EQ(layout.screens[0].frame, (Rect{0, 0, 1280, 800}));
    EXPECT_EQ(window->output, layout.screens[0].name);
    const Rect& screen = layout.screens[0].frame;
    EXPECT_TRUE(screen.contains(window->content.origin()) &&
                screen.contains({window->content.maxX(), window->content.maxY()}));

    // Floating and moved: the client area moves by exactly what sway was told.
    const std::string criteria = "[pid=" + std::to_string(factory.pid()) + "] ";
    auto results = ipc->command(criteria + "floating enable, move position 100 80");
    ASSERT_FALSE(results.empty());
    EXPECT_TRUE(std::all_of(results.begin(), results.end(), [](auto& r) { return r.success; }));
    auto first = waitForWindow(factory.pid(), [](const SwayWindow& w) { return w.floating; });
    ASSERT_TRUE(first);
    ipc->command(criteria + "move position 250 130");
    auto second = waitForWindow(
        factory.pid(), [&](const SwayWindow& w) { return w.content.x != first->content.x; });
    ASSERT_TRUE(second);
    EXPECT_EQ(second->content.x - first->content.x, 150);
    EXPECT_EQ(second->content.y - first->content.y, 50);
    EXPECT_EQ(second->content.size(), first->content.size());
}

TEST_F(SwayLive, BindingAddedAtRunTimeReportsPressAndRelease) {
    Collected commands;
    SwayEvents events(path, {EventType::Binding}, [&](EventType type, const std::string& payload) {
        if (type != EventType::Binding) return;
        if (auto command = parseBindingCommand(payload)) commands.add(*command);
    });
    ASSERT_TRUE(events.subscribed(EventType::Binding));

    const KeyBinding press{"Control+Alt_L", "nuvrel-test-press", false};
    const KeyBinding release{"Control+Alt_L", "nuvrel-test-release", true};
    for (const auto& binding : {press, release}) {
        auto results = ipc->command(*bindCommand(binding));
        ASSERT_EQ(results.size(), 1u);
        EXPECT_TRUE(results[0].success) << results[0].error;
    }

    // Control held, Alt pressed and held a moment, then both released.
    ASSERT_EQ(test::runProgram({"wtype", "-P", "Control_L", "-M", "ctrl", "-P", "Alt_L", "-M",
                                "alt", "-s", "100", "-p", "Alt_L", "-m", "alt", "-p", "Control_L",
                                "-m", "ctrl"}),
              0);
    ASSERT_TRUE(test::waitUntil([&] { return commands.items().size() >= 2; }));
    std::vector<std::optional<std::string>> tags;
    for (const auto& c : commands.items()) tags.push_back(tagOfCommand(c));
    EXPECT_EQ(tags, (std::vector<std::optional<std::string>>{"nuvrel-test-press",
                                                             "nuvrel-test-release"}));

    // Removed again: a second removal finds nothing, so the first one took.
    for (const auto& binding : {press, release}) {
        auto removed = ipc->command(*unbindCommand(binding));
        ASSERT_EQ(removed.size(), 1u);
        EXPECT_TRUE(removed[0].success) << removed[0].error;
        auto again = ipc->command(*unbindCommand(binding));
        ASSERT_EQ(again.size(), 1u);
        EXPECT_FALSE(again[0].success);
    }
}

TEST_F(SwayLive, OutputAddedAtRunTimeIsAnnouncedAndMeasuredInLogicalPixels) {
    // sway 1.7 has no output events; a new output shows as a workspace made for it.
    Collected changes;
    SwayEvents events(path, {EventType::Workspace, EventType::Output},
                      [&](EventType type, const std::string& payload) {
                          if (type == EventType::Workspace || type == EventType::Output)
                              changes.add(payload);
                      });
    const auto before = ipc->outputs();
    ASSERT_EQ(before.size(), 1u);
    auto created = ipc->command("create_output");
    ASSERT_EQ(created.size(), 1u);
    ASSERT_TRUE(created[0].success) << created[0].error;
    EXPECT_TRUE(test::waitUntil([&] { return !changes.items().empty(); }));

    std::string added;
    ASSERT_TRUE(test::waitUntil([&] {
        auto now = ipc->outputs();
        if (now.size() != 2) return false;
        added = now[1].name;
        return true;
    }));
    // 1000x600 pixels at scale 2, right of the first output.
    auto set = ipc->command("output " + added + " resolution 1000x600 position 1280 0 scale 2");
    ASSERT_EQ(set.size(), 1u);
    EXPECT_TRUE(set[0].success) << set[0].error;
    std::vector<SwayScreen> after;
    ASSERT_TRUE(test::waitUntil([&] {
        after = ipc->outputs();
        return after.size() == 2 && after[1].scale == 2.0;
    }));
    EXPECT_EQ(after[0].name, before[0].name);  // the one at the origin stays first
    EXPECT_EQ(after[1].frame, (Rect{1280, 0, 500, 300}));
    auto fromTree = ipc->tree().screens;
    ASSERT_EQ(fromTree.size(), 2u);
    EXPECT_EQ(fromTree[1].frame, after[1].frame);
    EXPECT_EQ(fromTree[1].usable, after[1].frame);  // no panels in this session
}

}  // namespace
}  // namespace nuvrel::sway
