#include "platform/linux/desktop/OpenDesktop.h"

#include "core/Log.h"
#include "platform/linux/atspi/AtspiAccessibility.h"
#include "platform/linux/desktop/DesktopSession.h"
#include "platform/linux/desktop/SwayDesktop.h"
#include "platform/linux/desktop/WlrootsDesktop.h"
#include "platform/linux/wayland/SwayIpc.h"
#ifdef NUVREL_HAVE_WAYLAND
#include "platform/linux/wayland/client/WaylandClient.h"
#endif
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

bool offersWlrootsProtocols() {
#ifdef NUVREL_HAVE_WAYLAND
    try {
        const auto offered = sway::offeredInterfaces();
        return sway::offersWlrootsDesktop({offered.begin(), offered.end()});
    } catch (const std::exception& e) {
        nvLog(LogLevel::info, LogCategory::platform,
              "The Wayland compositor's protocols cannot be read: %s", e.what());
    }
#endif
    return false;
}

DesktopKind currentKind() {
    return currentDesktop().kind;
}

bool onSway() {
    return currentKind() == DesktopKind::sway;
}

bool onWayland() {
    return nativeWaylandDesktop(currentKind());
}

}  // namespace

DesktopDecision currentDesktop() {
    const auto env = sessionFromEnvironment();
    // Only where the answer could change the decision; once per process.
    if (decideDesktop(env, true).kind != DesktopKind::wlroots) return decideDesktop(env);
    static const bool offered = offersWlrootsProtocols();
    return decideDesktop(env, offered);
}

bool nativeWaylandDesktop(DesktopKind kind) {
    return kind == DesktopKind::sway || kind == DesktopKind::wlroots;
}

std::unique_ptr<DesktopPorts> openDesktop(std::string& error) {
    const auto decision = currentDesktop();
    switch (decision.kind) {
        case DesktopKind::unsupported:
            error = decision.summary;
            return nullptr;
        case DesktopKind::sway:
            nvLog(LogLevel::info, LogCategory::platform, "%s", decision.summary.c_str());
            try {
                return sway::openSwayDesktop(sway::socketPathFromEnvironment(), error);
            } catch (const sway::SwayIpcError& e) {
                error = std::string("sway's IPC socket cannot be used: ") + e.what();
                return nullptr;
            }
        case DesktopKind::wlroots:
            nvLog(LogLevel::info, LogCategory::platform, "%s", decision.summary.c_str());
            return sway::openWlrootsDesktop(error);
        case DesktopKind::xwaylandOnly:
            nvLog(LogLevel::info, LogCategory::platform, "%s", decision.summary.c_str());
            break;
        case DesktopKind::x11:
            break;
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
    if (onSway()) return sway::openSwayEventTap(queue, desktop);
    if (currentKind() == DesktopKind::wlroots) return sway::openUnboundEventTap();
    auto* ours = dynamic_cast<LinuxDesktop*>(desktop);
    return std::make_unique<x11::XInputEventTap>(queue, ours ? ours->postedKeys_ : nullptr);
}

std::unique_ptr<WindowStackingPort> openWindowStacking(std::string& error) {
    if (onWayland()) return sway::openSwayWindowStacking();
    return x11::X11WindowStacking::open(error);
}

std::unique_ptr<PointerPressPort> openPointerPresses() {
    if (onWayland()) return sway::openSwayPointerPresses();
    return std::make_unique<x11::X11PointerPresses>();
}

}  // namespace nuvrel
