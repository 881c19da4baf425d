#include "platform/linux/desktop/OpenDesktop.h"

#include <cstdlib>

#include "core/Log.h"
#include "platform/linux/atspi/AtspiAccessibility.h"
#include "platform/linux/x11/X11PointerPresses.h"
#include "platform/linux/x11/X11WindowStacking.h"
#include "platform/linux/x11/X11WindowSystem.h"
#include "platform/linux/x11/X11Workspace.h"
#include "platform/linux/x11/XInputEventTap.h"
#include "platform/linux/x11/XTestEventPoster.h"

namespace nuvrel {
namespace {

class LinuxDesktop final : public DesktopPorts {
  public:
    AccessibilityPort& accessibility() override { return *accessibility_; }
    WorkspacePort& workspace() override { return *workspace_; }
    WindowSystemPort& windowSystem() override { return *windowSystem_; }
    EventPosterPort& eventPoster() override { return *eventPoster_; }

    std::unique_ptr<x11::X11Workspace> workspace_;
    std::unique_ptr<x11::X11WindowSystem> windowSystem_;
    std::unique_ptr<x11::XTestEventPoster> eventPoster_;
    std::unique_ptr<atspi::AtspiAccessibility> accessibility_;
    // Shared with the key watch opened for this desktop.
    std::shared_ptr<x11::PostedKeys> postedKeys_ = std::make_shared<x11::PostedKeys>();
};

}  // namespace

std::unique_ptr<DesktopPorts> openDesktop(std::string& error) {
    // Everything here speaks X11. A Wayland session offers it only through XWayland, and then
    // only for the applications that run on it.
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool onWayland = wayland && *wayland;
    if (onWayland && !(x11 && *x11)) {
        error =
            "this is a Wayland session without X11 (DISPLAY is unset); Nuvrel needs an X11 "
            "session or XWayland";
        return nullptr;
    }
    if (onWayland) {
        nvLog(LogLevel::info, LogCategory::platform,
              "Wayland session: only applications running on XWayland can be read, "
              "captured and clicked");
    }
    auto desktop = std::make_unique<LinuxDesktop>();
    desktop->workspace_ = x11::X11Workspace::open(error);
    if (!desktop->workspace_) return nullptr;
    desktop->windowSystem_ = x11::X11WindowSystem::open(error);
    if (!desktop->windowSystem_) return nullptr;
    desktop->eventPoster_ = x11::XTestEventPoster::open(error, desktop->postedKeys_);
    if (!desktop->eventPoster_) return nullptr;
    // The accessibility adapter learns modality and the frontmost process from the window
    // manager; the workspace outlives it (members are destroyed in reverse order).
    x11::X11Workspace* workspace = desktop->workspace_.get();
    auto activeWindow = [workspace]() -> std::optional<atspi::ActiveWindowHints> {
        auto state = workspace->activeWindowState();
        if (!state) return std::nullopt;
        return atspi::ActiveWindowHints{state->pid, state->modal, state->dialog, state->title};
    };
    // GTK 4 reports extents relative to its windows: the window system places them.
    x11::X11WindowSystem* windows = desktop->windowSystem_.get();
    auto placements = [windows](std::int64_t pid) {
        std::vector<atspi::WindowPlacement> out;
        for (const auto& w : windows->onScreenWindows().value_or(std::vector<WindowInfo>{})) {
            if (w.ownerPid == pid && w.bounds) out.push_back({*w.bounds, w.name.value_or("")});
        }
        // An open popover is a window of its own, placed apart from where its node says.
        for (const auto& w : windows->popupWindows(pid)) {
            out.push_back({*w.bounds, "", true});
        }
        return out;
    };
    desktop->accessibility_ =
        atspi::AtspiAccessibility::connect(error, activeWindow, {}, placements);
    if (!desktop->accessibility_) return nullptr;
    return desktop;
}

std::unique_ptr<EventTapPort> openEventTap(MainQueue& queue, DesktopPorts* desktop) {
    auto* ours = dynamic_cast<LinuxDesktop*>(desktop);
    return std::make_unique<x11::XInputEventTap>(queue, ours ? ours->postedKeys_ : nullptr);
}

std::unique_ptr<WindowStackingPort> openWindowStacking(std::string& error) {
    return x11::X11WindowStacking::open(error);
}

std::unique_ptr<PointerPressPort> openPointerPresses() {
    return std::make_unique<x11::X11PointerPresses>();
}

}  // namespace nuvrel
