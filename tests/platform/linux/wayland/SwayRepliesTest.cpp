// Reading sway's replies and events, on JSON recorded from a headless sway 1.7 (two outputs,
// gtk3-widget-factory tiled on the first, a zenity dialog floating above it) and on variants
// of it that show one rule each.

#include "platform/linux/wayland/SwayReplies.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/TestSupport.h"

namespace nuvrel::sway {
namespace {

using Json = nlohmann::json;

std::string fixture(const std::string& name) {
    return test::readFile(std::string(NUVREL_SWAY_DATA) + "/" + name);
}

Json recordedTree() {
    return Json::parse(fixture("tree-two-outputs.json"));
}

// The workspace "1" on HEADLESS-1 in the recorded tree.
Json& firstWorkspace(Json& tree) {
    return tree["nodes"][1]["nodes"][0];
}

TEST(SwayTree, RecordedTreeGivesWindowsFrontToBackWithContentInGlobalCoordinates) {
    auto layout = parseTree(fixture("tree-two-outputs.json"));
    ASSERT_TRUE(layout);
    ASSERT_EQ(layout->windows.size(), 2u);

    const SwayWindow& dialog = layout->windows[0];  // floating, so in front of the tiled one
    EXPECT_EQ(dialog.appId, "zenity");
    EXPECT_EQ(dialog.title, "Information");
    EXPECT_EQ(dialog.pid, 12738);
    EXPECT_TRUE(dialog.focused);
    EXPECT_TRUE(dialog.floating);
    EXPECT_EQ(dialog.frame, (Rect{300, 225, 178, 122}));
    EXPECT_EQ(dialog.content, (Rect{302, 225, 174, 120}));  // rect + window_rect
    EXPECT_EQ(dialog.output, "HEADLESS-1");

    const SwayWindow& factory = layout->windows[1];
    EXPECT_EQ(factory.appId, "gtk3-widget-factory");
    EXPECT_EQ(factory.pid, 12608);
    EXPECT_FALSE(factory.focused);
    EXPECT_FALSE(factory.floating);
    EXPECT_FALSE(factory.xwayland);
    EXPECT_EQ(factory.content, (Rect{2, 25, 1276, 773}));
}

TEST(SwayTree, RecordedTreeGivesScreensWithScaleAndWorkspaceArea) {
    auto layout = parseTree(fixture("tree-two-outputs.json"));
    ASSERT_TRUE(layout);
    ASSERT_EQ(layout->screens.size(), 2u);  // the hidden scratchpad output is not a screen
    EXPECT_EQ(layout->screens[0].name, "HEADLESS-1");
    EXPECT_EQ(layout->screens[0].frame, (Rect{0, 0, 1280, 800}));
    EXPECT_EQ(layout->screens[0].scale, 1.0);
    EXPECT_TRUE(layout->screens[0].focused);
    // 800x600 pixels at scale 2 are 400x300 logical pixels, right of the first screen.
    EXPECT_EQ(layout->screens[1].name, "HEADLESS-2");
    EXPECT_EQ(layout->screens[1].frame, (Rect{1280, 0, 400, 300}));
    EXPECT_EQ(layout->screens[1].scale, 2.0);

    // A panel takes the top 30 pixels of the first workspace: the usable area shrinks.
    Json tree = recordedTree();
    firstWorkspace(tree)["rect"] = {{"x", 0}, {"y", 30}, {"width", 1280}, {"height", 770}};
    layout = parseTree(tree.dump());
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->screens[0].usable, (Rect{0, 30, 1280, 770}));
    EXPECT_EQ(layout->screens[0].frame, (Rect{0, 0, 1280, 800}));
}

TEST(SwayTree, StackingRules) {
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
        std::vector<std::string> expectedAppIds;  // front to back
    };
    const std::vector<Case> cases = {
        {"a fullscreen tiled window comes before the floating one",
         [](Json& t) { firstWorkspace(t)["nodes"][0]["fullscreen_mode"] = 1; },
         {"gtk3-widget-factory", "zenity"}},
        {"a window behind an inactive tab is not visible",
         [](Json& t) { firstWorkspace(t)["nodes"][0]["visible"] = false; },
         {"zenity"}},
        {"the last floating window is on top",
         [](Json& t) {
             Json second = firstWorkspace(t)["floating_nodes"][0];
             second["app_id"] = "second";
             firstWorkspace(t)["floating_nodes"].push_back(second);
         },
         {"second", "zenity", "gtk3-widget-factory"}},
        {"windows nested in split containers are found",
         [](Json& t) {
             Json view = firstWorkspace(t)["nodes"][0];
             Json split = {{"type", "con"}, {"layout", "splitv"}, {"nodes", Json::array({view})}};
             firstWorkspace(t)["nodes"][0] = split;
         },
         {"zenity", "gtk3-widget-factory"}},
    };
    for (const auto& c : cases) {
        Json tree = recordedTree();
        c.change(tree);
        auto layout = parseTree(tree.dump());
        ASSERT_TRUE(layout) << c.name;
        std::vector<std::string> ids;
        for (const auto& w : layout->windows) ids.push_back(w.appId);
        EXPECT_EQ(ids, c.expectedAppIds) << c.name;
    }
}

TEST(SwayTree, UntrustedFieldsDropOnlyTheirWindow) {
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
        std::size_t windows;
        std::int64_t factoryPid;
    };
    auto factory = [](Json& t) -> Json& { return firstWorkspace(t)["nodes"][0]; };
    const std::vector<Case> cases = {
        {"a rectangle that is not one", [&](Json& t) { factory(t)["rect"] = "big"; }, 1, 0},
        {"a negative width", [&](Json& t) { factory(t)["window_rect"]["width"] = -5; }, 1, 0},
        {"a pid that is a string", [&](Json& t) { factory(t)["pid"] = "12608"; }, 2, 0},
        {"a pid of 0", [&](Json& t) { factory(t)["pid"] = 0; }, 2, 0},
        {"a negative pid", [&](Json& t) { factory(t)["pid"] = -1; }, 2, 0},
        {"an app id that is a number", [&](Json& t) { factory(t)["app_id"] = 7; }, 2, 12608},
        {"workspaces that are not an array", [](Json& t) { t["nodes"][1]["nodes"] = 3; }, 0, 0},
    };
    for (const auto& c : cases) {
        Json tree = recordedTree();
        c.change(tree);
        auto layout = parseTree(tree.dump());
        ASSERT_TRUE(layout) << c.name;
        EXPECT_EQ(layout->windows.size(), c.windows) << c.name;
        for (const auto& w : layout->windows)
            if (w.title == "gtk3-widget-factory") {
                EXPECT_EQ(w.pid, c.factoryPid) << c.name;
            }
    }
    EXPECT_FALSE(parseTree("{\"nodes\": [")) << "truncated JSON";
    EXPECT_FALSE(parseTree("[]")) << "not an object";
}

TEST(SwayTree, XwaylandWindowTakesItsClassAsAppId) {
    Json tree = recordedTree();
    Json& view = firstWorkspace(tree)["nodes"][0];
    view["shell"] = "xwayland";
    view["app_id"] = nullptr;
    view["window_properties"] = {{"class", "XTerm"}, {"instance", "xterm"}};
    auto layout = parseTree(tree.dump());
    ASSERT_TRUE(layout);
    ASSERT_EQ(layout->windows.size(), 2u);
    EXPECT_EQ(layout->windows[1].appId, "XTerm");
    EXPECT_TRUE(layout->windows[1].xwayland);
    EXPECT_FALSE(layout->windows[1].dialog);

    view["window_properties"]["window_type"] = "dialog";
    layout = parseTree(tree.dump());
    ASSERT_TRUE(layout);
    EXPECT_TRUE(layout->windows[1].dialog);
}

TEST(SwayOutputs, RecordedOutputsAndOrdering) {
    auto screens = parseOutputs(fixture("outputs-two.json"));
    ASSERT_TRUE(screens);
    ASSERT_EQ(screens->size(), 2u);
    EXPECT_EQ((*screens)[1].frame, (Rect{1280, 0, 400, 300}));
    EXPECT_EQ((*screens)[1].usable, (*screens)[1].frame);
    EXPECT_EQ((*screens)[1].scale, 2.0);

    // The output at the layout's origin comes first even when sway lists it later; an inactive
    // output is not a screen.
    Json outputs = Json::parse(fixture("outputs-two.json"));
    outputs[0]["rect"]["x"] = 400;
    outputs[1]["rect"]["x"] = 0;
    Json off = outputs[0];
    off["name"] = "HEADLESS-3";
    off["active"] = false;
    outputs.push_back(off);
    screens = parseOutputs(outputs.dump());
    ASSERT_TRUE(screens);
    ASSERT_EQ(screens->size(), 2u);
    EXPECT_EQ((*screens)[0].name, "HEADLESS-2");
    EXPECT_EQ((*screens)[1].name, "HEADLESS-1");

    EXPECT_FALSE(parseOutputs("{}"));
}

TEST(SwayReplies, CommandResultsAndSubscribeReplies) {
    auto ok = parseCommandReply(R"([{"success": true}, {"success": true}])");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->size(), 2u);
    auto failed = parseCommandReply(
        R"([{"success": false, "parse_error": true, "error": "Unknown/invalid command 'x'"}])");
    ASSERT_TRUE(failed);
    ASSERT_EQ(failed->size(), 1u);
    EXPECT_FALSE((*failed)[0].success);
    EXPECT_EQ((*failed)[0].error, "Unknown/invalid command 'x'");
    EXPECT_FALSE(parseCommandReply(R"({"success": true})"));

    EXPECT_TRUE(parseSuccess(R"({"success": true})"));
    EXPECT_FALSE(parseSuccess(R"({"success": false})"));
    EXPECT_FALSE(parseSuccess(R"({"success": "true"})"));
    EXPECT_FALSE(parseSuccess("garbage"));
}

TEST(SwayEvents, RecordedBindingAndWindowEvents) {
    EXPECT_EQ(parseBindingCommand(fixture("event-binding-press.json")), "nop nuvrel-hold-press");
    EXPECT_FALSE(parseBindingCommand(R"({"change": "run", "binding": {"command": 5}})"));
    EXPECT_FALSE(parseBindingCommand(R"({"change": "run"})"));

    auto focus = parseWindowEvent(fixture("event-window-focus.json"));
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus->change, "focus");
    ASSERT_TRUE(focus->container);
    EXPECT_EQ(focus->container->appId, "zenity");
    EXPECT_GT(focus->container->pid, 0);
    EXPECT_TRUE(focus->container->focused);
    EXPECT_TRUE(focus->container->floating);

    auto noContainer = parseWindowEvent(R"({"change": "close", "container": 4})");
    ASSERT_TRUE(noContainer);
    EXPECT_FALSE(noContainer->container);
    EXPECT_FALSE(parseWindowEvent(R"({"container": {}})"));
}

}  // namespace
}  // namespace nuvrel::sway
