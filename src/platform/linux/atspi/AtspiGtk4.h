#pragma once
// GTK 4's accessibility tree, narrowed to what the screen shows. GTK 4 (4.8) marks its widgets
// VISIBLE but never SHOWING, reports extents relative to the window even when screen
// coordinates are asked for, and keeps the pages of stacks and notebooks that are not shown in
// the tree, with the size they had when last shown. Pure: the window system's placement of the
// windows comes in as data.

#include <string>
#include <string_view>
#include <vector>

#include "core/records/Geometry.h"
#include "platform/linux/atspi/AtspiSnapshot.h"

namespace nuvrel::atspi {

// Where the window system has one of the application's windows: the window's area in global
// coordinates (window-manager frame and declared client-side shadows left out), and its title.
struct WindowPlacement {
    Rect bounds;
    std::string title;
    // A window the window manager does not manage: a popover's or a menu's own surface.
    bool popup = false;
    // The window is a native Wayland surface: its toolkit knows no global position and reports
    // every extent relative to the window, whatever coordinates are asked for.
    bool windowRelative = false;
};

// Whether the application names GTK 4 as its toolkit (ToolkitName "GTK", Version "4.x").
bool isGtk4(std::string_view toolkitName, std::string_view version);

// Where a GTK 4 window whose own extents are `reported` (window-relative) is: the placement of
// the same title and a size that can hold it, else the one closest in size. What the placement
// holds beyond the reported size is a margin GTK draws around its content without declaring
// it (a resize border when no compositor runs), split evenly on both sides: `origin` is where
// the window's own coordinates start. A window-relative placement may also be smaller (a tile
// narrower than the window's smallest size, cut off by the compositor): the window starts at
// its corner. Absent when no placement fits the window.
struct Gtk4Window {
    Rect bounds;   // the window system's
    Point origin;  // global position of the window's (0, 0)
    bool operator==(const Gtk4Window&) const = default;
};
std::optional<Gtk4Window> placeGtk4Window(const Size& reported, const std::string& title,
                                          const std::vector<WindowPlacement>& windows);

// GTK 4.8 names unlabelled widgets after their class ("GtkEntry", "AdwActionRow"): no name a
// person would read.
bool isClassName(std::string_view name);

// Per node (breadth-first order): whether it is a page that tabs control while no selected tab
// does, or lies below one. Such pages are not on screen whatever their extents say.
std::vector<char> inHiddenPages(const std::vector<AtspiNode>& nodes);

// The nodes (read with VISIBLE in place of SHOWING, in breadth-first order) that are on screen,
// in the same order with indices renumbered and extents made global:
// - an element with extents is kept when it has a size and overlaps its window and every
//   ancestor with extents; an element without them (a stack page) stands for its contents;
// - a page that some tab controls is kept only while a selected tab controls it;
// - whatever is not kept takes its subtree with it;
// - a window takes the window system's bounds; one with no placement keeps its elements
//   without extents;
// - an open popover (a menu, or a "GtkPopover…") with a popup surface of its exact size moves
//   to that surface with its subtree, which shows within it;
// - class names stand for no name.
std::vector<AtspiNode> narrowGtk4Tree(const std::vector<AtspiNode>& nodes,
                                      const std::vector<WindowPlacement>& windows);

}  // namespace nuvrel::atspi
