// The pure parts of the Wayland desktop: which desktop an environment is and what the program
// says there, and AT-SPI trees of native Wayland windows (extents relative to the window) made
// global from sway's window rectangles, on trees shaped as GTK 3 and Qt 6 report them.

#include <gtest/gtest.h>

#include <map>

#include "platform/linux/atspi/AtspiConstants.h"
#include "platform/linux/atspi/AtspiPlacement.h"
#include "platform/linux/desktop/DesktopSession.h"
#include "platform/linux/desktop/SwayDesktop.h"
#include "platform/linux/desktop/SwayWorkspace.h"
#include "platform/linux/desktop/WlrootsDesktop.h"

namespace nuvrel {
namespace {

using namespace atspi;

TEST(DesktopSessionTest, EnvironmentDecidesTheDesktop) {
    struct Case {
        SessionEnvironment env;
        bool wlrootsProtocols;  // what the compositor was found to offer
        DesktopKind kind;
        std::string desktop;
        std::string says;  // a part of the summary
    };
    const Case cases[] = {
        {{":0", "", "", ""}, false, DesktopKind::x11, "X11", "all work"},
        // No display at all: X11 is tried, and its error names DISPLAY.
        {{"", "", "", ""}, false, DesktopKind::x11, "X11", "all work"},
        {{"", "wayland-1", "/run/user/1000/sway-ipc.sock", "sway"},
         false,
         DesktopKind::sway,
         "sway (Wayland)",
         "native Wayland and XWayland applications"},
        // sway with XWayland, and a sway whose desktop name was changed: the socket decides.
        {{":0", "wayland-1", "/run/user/1000/sway-ipc.sock", "GNOME"},
         false,
         DesktopKind::sway,
         "sway (Wayland)",
         ""},
        {{":0", "wayland-0", "", "ubuntu:GNOME"},
         false,
         DesktopKind::unsupported,
         "GNOME on Wayland",
         "\"GNOME on Xorg\""},
        {{"", "wayland-0", "", "KDE"},
         false,
         DesktopKind::unsupported,
         "KDE Plasma on Wayland",
         "\"Plasma (X11)\""},
        {{":0", "wayland-1", "", "Hyprland"},
         false,
         DesktopKind::xwaylandOnly,
         "Hyprland on Wayland",
         "only applications running on XWayland"},
        {{"", "wayland-1", "", "Hyprland"},
         false,
         DesktopKind::unsupported,
         "Hyprland on Wayland",
         "no XWayland (DISPLAY is unset)"},
        {{"", "wayland-1", "", ""},
         false,
         DesktopKind::unsupported,
         "a Wayland compositor",
         "Use sway or an X11 session"},
        // A wlroots compositor offering the protocols: natively, with or without XWayland.
        {{":0", "wayland-1", "", "Hyprland"},
         true,
         DesktopKind::wlroots,
         "Hyprland on Wayland",
         "without snapping to an element"},
        {{"", "wayland-1", "", ""},
         true,
         DesktopKind::wlroots,
         "a Wayland compositor",
         "`nuvrel-cli control listen-press`"},
        // The protocols never override sway's socket, X11, or GNOME and KDE.
        {{":0", "wayland-1", "/run/user/1000/sway-ipc.sock", ""},
         true,
         DesktopKind::sway,
         "sway (Wayland)",
         ""},
        {{":0", "", "", ""}, true, DesktopKind::x11, "X11", "all work"},
        {{":0", "wayland-0", "", "GNOME"},
         true,
         DesktopKind::unsupported,
         "GNOME on Wayland",
         "\"GNOME on Xorg\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.env.waylandDisplay + "/" + c.env.swaySocket + "/" + c.env.currentDesktop);
        const auto decision = decideDesktop(c.env, c.wlrootsProtocols);
        EXPECT_EQ(decision.kind, c.kind);
        EXPECT_EQ(decision.desktop, c.desktop);
        EXPECT_NE(decision.summary.find(c.says), std::string::npos) << decision.summary;
    }
}

TEST(DesktopSessionTest, WlrootsDesktopNeedsEveryProtocol) {
    const std::vector<std::string> all{"wl_compositor", "zwlr_screencopy_manager_v1",
                                       "zwlr_foreign_toplevel_manager_v1",
                                       "zwlr_virtual_pointer_manager_v1", "zwlr_layer_shell_v1"};
    EXPECT_TRUE(sway::offersWlrootsDesktop(all));
    for (std::size_t missing = 1; missing < all.size(); ++missing) {
        auto some = all;
        some.erase(some.begin() + static_cast<std::ptrdiff_t>(missing));
        EXPECT_FALSE(sway::offersWlrootsDesktop(some)) << all[missing];
    }
}

// A tree in breadth-first order, extents relative to each window as the toolkit reports them.
struct Tree {
    std::vector<AtspiNode> nodes{AtspiNode{}};
    int add(int parent, std::string name, std::optional<Rect> frame) {
        AtspiNode n;
        n.path = "/" + std::to_string(nodes.size());
        n.name = std::move(name);
        n.parent = parent;
        n.role = Role::pushButton;
        n.interfaces = Iface::component;
        if (frame) {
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

std::optional<Rect> frameOf(const AtspiNode& n) {
    if (!n.x || !n.y || !n.width || !n.height) return std::nullopt;
    return Rect{double(*n.x), double(*n.y), double(*n.width), double(*n.height)};
}

WindowPlacement native(Rect bounds, std::string title = "") {
    return {bounds, std::move(title), false, true};
}

TEST(WindowRelativeTreeTest, Gtk3FloatingWindowLosesItsShadow) {
    // Measured on sway: a floating gtk3-widget-factory at 100,50 whose content is 1415x732
    // reports a 1467x784 frame, its header bar starting at 26,23.
    Tree t;
    const int window = t.add(0, "", Rect{0, 0, 1467, 784});
    const int header = t.add(window, "", Rect{26, 23, 1415, 47});
    t.add(window, "", Rect{-2147483647 - 1, -2147483647 - 1, 1, 1});  // a hidden panel
    const int button = t.add(header, "togglebutton", Rect{421, 82, 157, 34});
    auto placed = placeWindowRelativeTree(t.nodes, {native({100, 50, 1415, 732})});
    EXPECT_EQ(frameOf(placed[window]), (Rect{100, 50, 1415, 732}));
    EXPECT_EQ(frameOf(placed[header]), (Rect{100, 50, 1415, 47}));
    EXPECT_EQ(frameOf(placed[button]), (Rect{495, 109, 157, 34}));
    EXPECT_EQ(frameOf(placed[3]), std::nullopt);
}

TEST(WindowRelativeTreeTest, WindowsWithoutShadowMoveByTheirPlacement) {
    struct Case {
        std::string name;
        Rect window;  // as reported
        Rect placement;
        Rect child, expected;
    };
    const Case cases[] = {
        // Qt 6, tiled: the window is exactly sway's content area.
        {"qt", {0, 0, 1276, 773}, {2, 25, 1276, 773}, {11, 562, 200, 200}, {13, 587, 200, 200}},
        // GTK 3, tiled, wider than its tile (its smallest size): sway cuts it off on the right;
        // its content starts at its own origin, as its first child shows.
        {"gtk wider than its tile",
         {0, 0, 1415, 773},
         {2, 25, 1276, 773},
         {0, 0, 1415, 47},
         {2, 25, 1415, 47}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tree t;
        const int window = t.add(0, "", c.window);
        const int child = t.add(window, "", c.child);
        auto placed = placeWindowRelativeTree(t.nodes, {native(c.placement)});
        EXPECT_EQ(frameOf(placed[window]), c.placement);
        EXPECT_EQ(frameOf(placed[child]), c.expected);
    }
}

TEST(WindowRelativeTreeTest, TitlesPairWindowsAndUnplacedWindowsLoseTheirExtents) {
    Tree t;
    const int main = t.add(0, "Main", Rect{0, 0, 400, 300});
    const int prefs = t.add(0, "Prefs", Rect{0, 0, 400, 300});
    const int menu = t.add(0, "", Rect{0, 0, 120, 80});  // a popup menu: sway does not list it
    const int ok = t.add(prefs, "OK", Rect{10, 10, 50, 20});
    const int item = t.add(menu, "Open", Rect{0, 0, 120, 20});
    auto placed = placeWindowRelativeTree(
        t.nodes, {native({500, 100, 400, 300}, "Prefs"), native({0, 0, 400, 300}, "Main")});
    EXPECT_EQ(frameOf(placed[main]), (Rect{0, 0, 400, 300}));
    EXPECT_EQ(frameOf(placed[prefs]), (Rect{500, 100, 400, 300}));
    EXPECT_EQ(frameOf(placed[ok]), (Rect{510, 110, 50, 20}));
    EXPECT_EQ(frameOf(placed[menu]), std::nullopt);
    EXPECT_EQ(frameOf(placed[item]), std::nullopt);
}

TEST(WindowRelativeTreeTest, OnlyWaylandWindowsOnAWaylandDesktopArePlaced) {
    Tree t;
    const int window = t.add(0, "", Rect{10, 20, 400, 300});
    const int child = t.add(window, "", Rect{15, 25, 50, 20});
    auto xwayland = [] { return std::vector{WindowPlacement{{10, 20, 400, 300}, ""}}; };
    auto wayland = [] { return std::vector{native({500, 100, 400, 300})}; };
    // XWayland windows report global coordinates already; X11 desktops place no toolkit but
    // GTK 4.
    EXPECT_EQ(frameOf(placeTree(t.nodes, "gtk", "3.24.38", xwayland, true)[child]),
              (Rect{15, 25, 50, 20}));
    EXPECT_EQ(frameOf(placeTree(t.nodes, "Qt", "6.4.2", wayland, false)[child]),
              (Rect{15, 25, 50, 20}));
    EXPECT_EQ(frameOf(placeTree(t.nodes, "Qt", "6.4.2", wayland, true)[child]),
              (Rect{505, 105, 50, 20}));
}

TEST(SwayPlacementsTest, WindowsOfTheProcessWithTheirContentAreas) {
    sway::SwayLayout layout;
    sway::SwayWindow native;
    native.pid = 7;
    native.title = "Widget Factory";
    native.appId = "gtk3-widget-factory";
    native.content = {2, 25, 1276, 773};
    native.focused = true;
    sway::SwayWindow x11 = native;
    x11.xwayland = true;
    x11.title = "xterm";
    x11.focused = false;
    sway::SwayWindow other = native;
    other.pid = 8;
    other.focused = false;
    layout.windows = {other, native, x11};
    const auto placements = sway::placementsOf(layout, 7);
    ASSERT_EQ(placements.size(), 2u);
    EXPECT_EQ(placements[0].bounds, native.content);
    EXPECT_EQ(placements[0].title, "Widget Factory");
    EXPECT_TRUE(placements[0].windowRelative);
    EXPECT_FALSE(placements[1].windowRelative);
    EXPECT_EQ(sway::focusedWindow(layout)->pid, 7);
    // An XWayland window's class is no application id of its own.
    EXPECT_FALSE(sway::windowFacts(x11).gtkApplicationId);
    EXPECT_EQ(sway::windowFacts(native).gtkApplicationId, native.appId);
}

}  // namespace
}  // namespace nuvrel
