// GTK 4's tree narrowed to what the screen shows, on a small tree shaped like
// gtk4-widget-factory's: a stack switcher whose tabs control the pages, a page that was shown
// before and kept its size, widgets of no size, outside the window or scrolled out of view.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "platform/linux/atspi/AtspiConstants.h"
#include "platform/linux/atspi/AtspiGtk4.h"

namespace nuvrel {
namespace {

using namespace atspi;

constexpr std::uint64_t bit(int state) {
    return std::uint64_t(1) << state;
}

struct Tree {
    std::vector<AtspiNode> nodes = root();
    static std::vector<AtspiNode> root() {
        AtspiNode app;
        app.path = "/root";
        return {app};
    }
    // An element with extents (window-relative, as GTK 4 reports them), or without (a page).
    int add(int parent, std::string path, std::uint32_t role, std::optional<Rect> frame,
            std::uint64_t states = 0) {
        AtspiNode n;
        n.path = std::move(path);
        n.name = n.path;
        n.parent = parent;
        n.depth = nodes[parent].depth + 1;
        n.role = role;
        n.states = states | bit(State::visible);
        if (frame) {
            n.interfaces = Iface::component;
            n.x = static_cast<std::int32_t>(frame->x);
            n.y = static_cast<std::int32_t>(frame->y);
            n.width = static_cast<std::int32_t>(frame->width);
            n.height = static_cast<std::int32_t>(frame->height);
        }
        nodes.push_back(std::move(n));
        const int index = static_cast<int>(nodes.size()) - 1;
        nodes[parent].children.push_back(index);
        return index;
    }
};

// Kept nodes by path: their global frame (or none), and their parent's path.
struct Kept {
    std::optional<Rect> frame;
    std::string parent;
    bool operator==(const Kept&) const = default;
};

std::map<std::string, Kept> keptOf(const std::vector<AtspiNode>& nodes) {
    std::map<std::string, Kept> out;
    for (std::size_t i = 1; i < nodes.size(); ++i) {
        const auto& n = nodes[i];
        std::optional<Rect> frame;
        if (n.x) frame = Rect{double(*n.x), double(*n.y), double(*n.width), double(*n.height)};
        out[n.path] = {frame, nodes[n.parent].path};
        // The children lists agree with the parents.
        const auto& siblings = nodes[n.parent].children;
        EXPECT_NE(std::find(siblings.begin(), siblings.end(), int(i)), siblings.end()) << n.path;
    }
    return out;
}

// Breadth-first, as the reader delivers them.
Tree widgetFactoryLike() {
    Tree t;
    const int window = t.add(0, "Factory", Role::frame, Rect{0, 0, 400, 300},
                             bit(State::showing) | bit(State::active));
    const int header = t.add(window, "header", Role::panel, Rect{5, -1, 390, 46});
    const int page1 = t.add(window, "page 1", Role::panel, std::nullopt);
    const int page2 = t.add(window, "page 2", Role::panel, std::nullopt);
    const int box = t.add(window, "box", Role::panel, Rect{0, 46, 400, 254});
    const int tabs = t.add(header, "switcher", Role::pageTabList, Rect{100, -1, 200, 46});
    t.add(page1, "check", Role::checkBox, Rect{10, 60, 100, 16});
    // Shown once before, so it kept its size: only the tabs tell it is hidden now.
    const int stale = t.add(page2, "stale button", Role::pushButton, Rect{10, 60, 100, 16});
    const int empty = t.add(box, "no size", Role::pushButton, Rect{10, 100, 0, 0});
    t.add(box, "outside", Role::entry, Rect{450, 100, 100, 20});
    const int scroller = t.add(box, "scroller", Role::scrollPane, Rect{0, 200, 200, 50});
    const int tab1 =
        t.add(tabs, "tab 1", Role::pageTab, Rect{110, 10, 80, 24}, bit(State::selected));
    const int tab2 = t.add(tabs, "tab 2", Role::pageTab, Rect{200, 10, 80, 24});
    t.add(stale, "stale label", Role::label, Rect{10, 60, 100, 16});
    t.add(empty, "inside no size", Role::label, Rect{10, 100, 40, 16});
    t.add(scroller, "row in view", Role::listItem, Rect{0, 230, 200, 30});
    t.add(scroller, "row scrolled out", Role::listItem, Rect{0, 260, 200, 30});
    t.nodes[tab1].controls = {"page 1"};
    t.nodes[tab2].controls = {"page 2"};
    return t;
}

TEST(Gtk4TreeTest, OnlyWhatTheScreenShowsIsKeptWithGlobalFrames) {
    const Tree t = widgetFactoryLike();
    // The window system has the window 5 px larger on each side (GTK's undeclared resize
    // border), and another window of the same application.
    const std::vector<WindowPlacement> windows{{{1000, 0, 300, 200}, "Other"},
                                               {{95, 195, 410, 310}, "Factory"}};
    const auto kept = keptOf(narrowGtk4Tree(t.nodes, windows));
    const std::map<std::string, Kept> expected{
        {"Factory", {Rect{95, 195, 410, 310}, "/root"}},  // the window system's
        {"header", {Rect{105, 199, 390, 46}, "Factory"}},
        {"switcher", {Rect{200, 199, 200, 46}, "header"}},
        {"tab 1", {Rect{210, 210, 80, 24}, "switcher"}},
        {"tab 2", {Rect{300, 210, 80, 24}, "switcher"}},
        {"page 1", {std::nullopt, "Factory"}},
        {"check", {Rect{110, 260, 100, 16}, "page 1"}},
        {"box", {Rect{100, 246, 400, 254}, "Factory"}},
        {"scroller", {Rect{100, 400, 200, 50}, "box"}},
        {"row in view", {Rect{100, 430, 200, 30}, "scroller"}},
    };
    EXPECT_EQ(kept, expected);
}

TEST(Gtk4TreeTest, SelectingTheOtherTabShowsItsPageInstead) {
    Tree t = widgetFactoryLike();
    for (auto& n : t.nodes) {
        if (n.role == Role::pageTab) n.states ^= bit(State::selected);
    }
    const auto kept = keptOf(narrowGtk4Tree(t.nodes, {{{0, 0, 400, 300}, "Factory"}}));
    EXPECT_FALSE(kept.count("page 1"));
    EXPECT_FALSE(kept.count("check"));
    EXPECT_EQ(kept.at("stale button").frame, (Rect{10, 60, 100, 16}));
    EXPECT_TRUE(kept.count("stale label"));
}

TEST(Gtk4TreeTest, WindowWithoutPlacementKeepsItsElementsWithoutFrames) {
    const Tree t = widgetFactoryLike();
    // Too small to hold the window, and one far larger than any margin.
    const auto kept = keptOf(
        narrowGtk4Tree(t.nodes, {{{0, 0, 399, 300}, "Factory"}, {{0, 0, 1400, 1000}, "Factory"}}));
    ASSERT_TRUE(kept.count("check"));
    EXPECT_FALSE(kept.at("check").frame);
    EXPECT_FALSE(kept.at("Factory").frame);
    EXPECT_FALSE(kept.count("row scrolled out"));  // judged inside the window all the same
}

// As gtk4-widget-factory's primary menu reads when open: the popover's node sits by its button
// at the window's right edge, while its own surface (an unmanaged window of the same size)
// shows lower left of it and beyond the window's bottom. Measured: node (1498, 5, 241 x 287),
// surface (1523, 143) with the window's content at (127, 106).
TEST(Gtk4TreeTest, AnOpenPopoverMovesToItsOwnSurface) {
    Tree t;
    const int window = t.add(0, "Factory", Role::frame, Rect{0, 0, 1666, 868});
    const int button = t.add(window, "GtkMenuButton", Role::pushButton, Rect{1498, 5, 36, 34});
    const int popover = t.add(button, "GtkPopoverMenu", Role::menu, Rect{1498, 5, 241, 287});
    const int content = t.add(popover, "GtkPopoverContent", Role::filler, Rect{1507, 25, 223, 257});
    t.add(content, "Fullscreen", Role::checkMenuItem, Rect{1519, 55, 199, 30});
    // Inside the node, outside the surface's content: a row scrolled out of the menu.
    t.add(content, "Scrolled out", Role::menuItem, Rect{1519, 300, 199, 30});
    const std::vector<WindowPlacement> windows{{{122, 101, 1676, 878}, "Factory"},
                                               {{500, 500, 100, 40}, "", true},  // a tooltip
                                               {{1523, 143, 241, 287}, "", true}};
    const auto kept = keptOf(narrowGtk4Tree(t.nodes, windows));
    EXPECT_EQ(kept.at("GtkMenuButton").frame, (Rect{1625, 111, 36, 34}));
    EXPECT_EQ(kept.at("GtkPopoverMenu").frame, (Rect{1523, 143, 241, 287}));
    EXPECT_EQ(kept.at("GtkPopoverContent").frame, (Rect{1532, 163, 223, 257}));
    EXPECT_EQ(kept.at("Fullscreen").frame, (Rect{1544, 193, 199, 30}));
    EXPECT_FALSE(kept.count("Scrolled out"));

    // Without its surface (the window system did not list it) the popover is judged as any
    // other element, inside the button it hangs from: its items are not offered at a place
    // where they do not show.
    const auto unplaced = keptOf(narrowGtk4Tree(t.nodes, {windows[0]}));
    EXPECT_FALSE(unplaced.count("Fullscreen"));
}

TEST(Gtk4TreeTest, WindowPlacementPrefersTheSameTitleThenTheClosestSize) {
    const Size reported{400, 300};
    const struct {
        const char* what;
        std::vector<WindowPlacement> windows;
        std::optional<Point> origin;
    } cases[] = {
        {"exact size, no margin", {{{50, 60, 400, 300}, "A"}}, Point{50, 60}},
        {"odd margin rounds down", {{{50, 60, 403, 301}, "A"}}, Point{51, 60}},
        {"same title wins over a closer size",
         {{{0, 0, 400, 300}, "B"}, {{10, 10, 420, 320}, "A"}},
         Point{20, 20}},
        {"else the closest size",
         {{{0, 0, 440, 340}, "B"}, {{10, 10, 420, 320}, "C"}},
         Point{20, 20}},
        {"too small", {{{0, 0, 390, 300}, "A"}}, std::nullopt},
        // sway's tile narrower than the window's smallest size: cut off on the right.
        {"smaller Wayland tile", {{{2, 25, 390, 280}, "A", false, true}}, Point{2, 25}},
        {"nothing", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto placed = placeGtk4Window(reported, "A", c.windows);
        EXPECT_EQ(placed ? std::optional(placed->origin) : std::nullopt, c.origin) << c.what;
    }
}

TEST(Gtk4TreeTest, ClassNamesStandForNoName) {
    for (const char* name : {"GtkEntry", "GtkSwitch", "AdwActionRow"})
        EXPECT_TRUE(isClassName(name)) << name;
    for (const char* name : {"Gtk", "Gtkentry", "Gtk Entry", "Page _1", "checkbutton", "MyEntry"})
        EXPECT_FALSE(isClassName(name)) << name;
    Tree t;
    const int window = t.add(0, "w", Role::frame, Rect{0, 0, 100, 100});
    t.add(window, "/switch", Role::checkBox, Rect{10, 10, 48, 24});
    t.nodes.back().name = "GtkSwitch";
    const auto narrowed = narrowGtk4Tree(t.nodes, {});
    ASSERT_EQ(narrowed.size(), 3u);
    EXPECT_EQ(narrowed[2].name, "");
}

TEST(Gtk4TreeTest, ToolkitIsGtk4OnlyByNameAndMajorVersion) {
    EXPECT_TRUE(isGtk4("GTK", "4.8.3"));
    EXPECT_TRUE(isGtk4("GTK", "4.14.0"));
    EXPECT_FALSE(isGtk4("GTK", "3.24.38"));
    EXPECT_FALSE(isGtk4("Qt", "4.8.7"));
    EXPECT_FALSE(isGtk4("GTK", "40.0"));
    EXPECT_FALSE(isGtk4("", ""));
}

}  // namespace
}  // namespace nuvrel
