#pragma once
// Reading sway's IPC replies and events: the window tree, the outputs, command results and the
// binding and window events. Pure, and defensive: every field comes from another process, so
// missing or ill-typed fields drop the one window or screen they belong to, never the reply.
// Coordinates are sway's layout coordinates: global, top-left, y down, logical pixels.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/Geometry.h"

namespace nuvrel::sway {

struct SwayWindow {
    std::int64_t id = 0;   // sway's container id
    std::int64_t pid = 0;  // 0 when sway did not report a valid one
    std::string appId;     // the Wayland app id, or the X11 class of an XWayland window
    std::string title;
    Rect frame;    // the container: border and title bar included
    Rect content;  // the client's own area (frame origin + window_rect)
    bool focused = false;
    bool floating = false;
    bool fullscreen = false;
    bool xwayland = false;
    bool dialog = false;  // an XWayland window of type dialog (native windows name no type)
    std::string output;   // the output's name, empty when not known
    bool operator==(const SwayWindow&) const = default;
};

struct SwayScreen {
    std::string name;
    Rect frame;   // the output in the layout
    Rect usable;  // its current workspace's area (panels excluded); the frame when not known
    double scale = 1.0;
    bool focused = false;
    bool operator==(const SwayScreen&) const = default;
};

struct SwayLayout {
    std::vector<SwayWindow> windows;  // visible windows, front to back
    std::vector<SwayScreen> screens;  // active outputs, the one at the layout's origin first
};

// get_tree: visible windows front to back (fullscreen ones, then floating ones from the top of
// the stack down, then tiled ones), and the active outputs with their workspace areas.
std::optional<SwayLayout> parseTree(std::string_view json);
// get_outputs: the active outputs (usable area = frame), ordered as parseTree orders them.
std::optional<std::vector<SwayScreen>> parseOutputs(std::string_view json);

struct CommandResult {
    bool success = false;
    std::string error;
};
// run_command: one result per command of the line.
std::optional<std::vector<CommandResult>> parseCommandReply(std::string_view json);
// subscribe (and other {"success": ...} replies).
bool parseSuccess(std::string_view json);

// A binding event's command ("nop nuvrel-hold-press"); nothing for other payloads.
std::optional<std::string> parseBindingCommand(std::string_view json);

struct WindowEvent {
    std::string change;                   // "new", "focus", "close", "move", "title", ...
    std::optional<SwayWindow> container;  // the window the event is about, when it is one
};
std::optional<WindowEvent> parseWindowEvent(std::string_view json);

}  // namespace nuvrel::sway
