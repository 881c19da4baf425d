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

DesktopDecision decideDesktop(const SessionEnvironment& env);

}  // namespace nuvrel
