#include "platform/linux/desktop/DesktopSession.h"

#include <cctype>
#include <cstdlib>
#include <string_view>

namespace nuvrel {
namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// XDG_CURRENT_DESKTOP is a colon-separated list ("ubuntu:GNOME", "GNOME-Classic:GNOME").
bool namesDesktop(std::string_view list, std::string_view wanted) {
    while (!list.empty()) {
        const auto colon = list.find(':');
        const auto token = list.substr(0, colon);
        if (token.size() == wanted.size()) {
            bool same = true;
            for (std::size_t i = 0; i < token.size() && same; ++i)
                same = std::tolower(static_cast<unsigned char>(token[i])) ==
                       std::tolower(static_cast<unsigned char>(wanted[i]));
            if (same) return true;
        }
        if (colon == std::string_view::npos) break;
        list.remove_prefix(colon + 1);
    }
    return false;
}

}  // namespace

SessionEnvironment sessionFromEnvironment() {
    return {variable("DISPLAY"), variable("WAYLAND_DISPLAY"), variable("SWAYSOCK"),
            variable("XDG_CURRENT_DESKTOP")};
}

DesktopDecision decideDesktop(const SessionEnvironment& env, bool wlrootsProtocols) {
    if (env.waylandDisplay.empty()) {
        return {DesktopKind::x11, "X11",
                "An X11 session: windows, screen capture, input and the overlay all work."};
    }
    if (!env.swaySocket.empty()) {
        return {DesktopKind::sway, "sway (Wayland)",
                "sway on Wayland: windows and their places come from sway, the screen from "
                "wlr-screencopy; native Wayland and XWayland applications are read, captured and "
                "clicked."};
    }
    // GNOME and KDE offer an ordinary program none of the wlroots protocols; what they offer
    // (the desktop portals) Nuvrel does not use yet.
    const char* portalDesktop = namesDesktop(env.currentDesktop, "GNOME") ? "GNOME"
                                : namesDesktop(env.currentDesktop, "KDE") ? "KDE Plasma"
                                                                          : nullptr;
    if (portalDesktop) {
        const std::string name = std::string(portalDesktop) + " on Wayland";
        const char* x11Session =
            std::string_view(portalDesktop) == "GNOME" ? "GNOME on Xorg" : "Plasma (X11)";
        return {DesktopKind::unsupported, name,
                name +
                    " is not supported yet: it lets no ordinary program read where other "
                    "applications' windows are, capture the screen or click for the user, "
                    "except through the desktop portals, which Nuvrel does not use yet. Log in "
                    "to an X11 session instead (\"" +
                    x11Session + "\" on the login screen): everything works there."};
    }
    const std::string name = env.currentDesktop.empty() ? std::string("a Wayland compositor")
                                                        : env.currentDesktop + " on Wayland";
    if (wlrootsProtocols) {
        return {DesktopKind::wlroots, name,
                name +
                    " without sway's IPC socket: screen capture, clicking and typing and the "
                    "overlay work; the frontmost application is known by name only, so answers "
                    "point where the model says without snapping to an element. Hotkeys must be "
                    "bound in the compositor's configuration to `nuvrel-cli control "
                    "listen-press` and `nuvrel-cli control listen-release`."};
    }
    if (!env.display.empty()) {
        return {DesktopKind::xwaylandOnly, name,
                name +
                    " without sway's IPC socket (SWAYSOCK is unset): only applications running "
                    "on XWayland can be read, captured and clicked; native Wayland windows are "
                    "not seen. sway or an X11 session works fully."};
    }
    return {DesktopKind::unsupported, name,
            name +
                " is not supported yet: there is no sway IPC socket (SWAYSOCK is unset) to "
                "learn where windows are, and no XWayland (DISPLAY is unset). Use sway or an X11 "
                "session."};
}

}  // namespace nuvrel
