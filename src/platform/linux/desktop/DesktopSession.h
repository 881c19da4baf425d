#pragma once
// Which desktop this process runs on, decided from the session's environment alone, and what
// Nuvrel can do there. Pure: the caller reads the environment (sessionFromEnvironment) and
// opens the adapters the decision names.

#include <string>

namespace nuvrel {

struct SessionEnvironment {
    std::string display;         // DISPLAY
    std::string waylandDisplay;  // WAYLAND_DISPLAY
    std::string swaySocket;      // SWAYSOCK
    std::string currentDesktop;  // XDG_CURRENT_DESKTOP
};

SessionEnvironment sessionFromEnvironment();

enum class DesktopKind {
    x11,           // an X11 session: everything works
    sway,          // sway on Wayland, through its IPC socket: everything works
    wlroots,       // another wlroots compositor: capture, input and overlay; the frontmost app
                   // by name only
    xwaylandOnly,  // another Wayland compositor with XWayland: only XWayland applications
    unsupported,   // a Wayland desktop Nuvrel cannot work on yet
};

struct DesktopDecision {
    DesktopKind kind = DesktopKind::x11;
    std::string
        desktop;  // what was detected, as people name it ("X11", "sway", "GNOME on Wayland")
    // What works there, said once in the log and by `nuvrel-cli permissions`; for
    // `unsupported`, why not and what to do instead.
    std::string summary;
};

// `wlrootsProtocols`: whether the compositor offers what the wlroots desktop needs
// (screencopy, foreign toplevels, the virtual pointer and the layer shell); only asked of a
// Wayland session that is neither sway nor GNOME or KDE.
DesktopDecision decideDesktop(const SessionEnvironment& env, bool wlrootsProtocols = false);

}  // namespace nuvrel
