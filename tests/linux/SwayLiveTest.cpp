// The sway IPC client against a real headless sway in the private session: the window tree
// with a native GTK window, outputs appearing at run time, and key bindings added at run time
// reporting press and release of keys typed through a virtual keyboard (wtype).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "core/Log.h"
#include "core/runtime/ManualMainQueue.h"
#include "linux/LinuxTestSupport.h"
#include "platform/linux/wayland/SwayBindings.h"
#include "platform/linux/wayland/SwayIpc.h"
#include "platform/linux/wayland/SwayWindowSystem.h"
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
    ASSERT_FALSE(layout.screens.empty());
    EXPECT_EQ(layout.screens[0].frame, (Rect{0, 0, 1280, 800}));  // the session's own output
    auto on = std::find_if(layout.screens.begin(), layout.screens.end(),
                           [&](const SwayScreen& s) { return s.name == window->output; });
    ASSERT_NE(on, layout.screens.end());
    const Rect& screen = on->frame;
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
    // The tests share one sway, and sway 1.7 cannot remove a headless output again: count
    // from what is there.
    const auto before = ipc->outputs();
    ASSERT_FALSE(before.empty());
    double right = 0;
    for (const auto& s : before) right = std::max(right, s.frame.maxX());
    auto created = ipc->command("create_output");
    ASSERT_EQ(created.size(), 1u);
    ASSERT_TRUE(created[0].success) << created[0].error;
    EXPECT_TRUE(test::waitUntil([&] { return !changes.items().empty(); }));

    auto named = [](const std::vector<SwayScreen>& screens, const std::string& name) {
        auto it = std::find_if(screens.begin(), screens.end(),
                               [&](const SwayScreen& s) { return s.name == name; });
        return it == screens.end() ? std::optional<SwayScreen>() : *it;
    };
    std::string added;
    ASSERT_TRUE(test::waitUntil([&] {
        for (const auto& s : ipc->outputs())
            if (!named(before, s.name)) added = s.name;
        return !added.empty();
    }));
    // 1000x600 pixels at scale 2, right of the others.
    auto set = ipc->command("output " + added + " resolution 1000x600 position " +
                            std::to_string(static_cast<int>(right)) + " 0 scale 2");
    ASSERT_EQ(set.size(), 1u);
    EXPECT_TRUE(set[0].success) << set[0].error;
    std::optional<SwayScreen> now;
    ASSERT_TRUE(test::waitUntil([&] {
        now = named(ipc->outputs(), added);
        return now && now->scale == 2.0;
    }));
    EXPECT_EQ(now->frame, (Rect{right, 0, 500, 300}));
    EXPECT_EQ(ipc->outputs().front().name, before.front().name);  // the one at the origin
    auto fromTree = named(ipc->tree().screens, added);
    ASSERT_TRUE(fromTree);
    EXPECT_EQ(fromTree->frame, now->frame);
    EXPECT_EQ(fromTree->usable, now->frame);  // no panels in this session
}

TEST_F(SwayLive, WindowSystemPortServesWindowsScreensAndScreenChanges) {
    SwayWindowSystem port(path);
    auto screens = port.screens();
    const auto outputs = ipc->outputs();  // other tests may have added outputs
    ASSERT_EQ(screens.size(), outputs.size());
    EXPECT_EQ(screens[0].frame, (Rect{0, 0, 1280, 800}));
    EXPECT_EQ(screens[0].workArea, screens[0].frame);
    EXPECT_EQ(port.mainDisplaySize(), (Size{1280, 800}));
    EXPECT_EQ(port.primaryScreenScale(), 1.0);
    for (const auto& s : outputs)
        if (s.focused) {
            EXPECT_EQ(port.pointerLocation(), s.frame.center()) << s.name;
        }

    test::ChildProcess factory({"gtk3-widget-factory"}, {"GDK_BACKEND=wayland"});
    std::optional<std::vector<WindowInfo>> windows;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            windows = port.onScreenWindows();
            return windows && !windows->empty() && windows->front().ownerPid == factory.pid();
        },
        std::chrono::seconds(20)));
    const WindowInfo& front = windows->front();
    ASSERT_TRUE(front.bounds && front.windowId);
    EXPECT_TRUE(screens[0].frame.contains(front.bounds->origin()));
    EXPECT_GT(front.bounds->width, 0);

    {
        LogCapture log;
        EXPECT_FALSE(port.mainDisplayImage());
        EXPECT_FALSE(port.windowImage(*front.windowId, *front.bounds));
        EXPECT_EQ(log.countPrefix("[Nuvrel] Screen capture on this compositor is not available"),
                  1u);
    }

    ManualClock clock;
    ManualMainQueue queue{clock};
    std::vector<std::size_t> seen;  // the number of screens each time the handler ran
    Subscription subscription =
        port.observeScreenParametersChanged(queue, [&] { seen.push_back(port.screens().size()); });
    ASSERT_TRUE(ipc->command("create_output").at(0).success);
    ASSERT_TRUE(queue.runUntil([&] { return !seen.empty(); }, std::chrono::seconds(10)));
    EXPECT_EQ(seen.front(), outputs.size() + 1);
}

}  // namespace
}  // namespace nuvrel::sway
