#include "platform/linux/desktop/SwayDesktop.h"

#include <atomic>
#include <stdexcept>

#include "core/Log.h"
#include "platform/linux/atspi/AtspiAccessibility.h"
#include "platform/linux/desktop/SwayWorkspace.h"
#include "platform/linux/wayland/SwayWindowSystem.h"
#include "platform/linux/x11/PostedKeys.h"
#ifdef NUVREL_HAVE_WAYLAND
#include "platform/linux/wayland/input/WaylandInput.h"
#include "platform/linux/wayland/screencopy/WlrScreencopy.h"
#endif

namespace nuvrel::sway {
namespace {

class SwayDesktop final : public DesktopPorts {
  public:
    AccessibilityPort& accessibility() override { return *accessibility_; }
    WorkspacePort& workspace() override { return *workspace_; }
    WindowSystemPort& windowSystem() override { return *windowSystem_; }
    EventPosterPort& eventPoster() override { return *eventPoster_; }

    std::unique_ptr<SwayWorkspace> workspace_;
    std::unique_ptr<SwayWindowSystem> windowSystem_;
    std::unique_ptr<EventPosterPort> eventPoster_;
    std::unique_ptr<atspi::AtspiAccessibility> accessibility_;
    // Shared with the key watch opened for this desktop.
    std::shared_ptr<x11::PostedKeys> postedKeys_ = std::make_shared<x11::PostedKeys>();
};

std::unique_ptr<LayoutCapture> openCapture() {
#ifdef NUVREL_HAVE_WAYLAND
    try {
        return WlrScreencopy::connect();
    } catch (const std::exception& e) {
        nvLog(LogLevel::warning, LogCategory::platform, "Screen capture is not available: %s",
              e.what());
    }
#else
    nvLog(LogLevel::warning, LogCategory::platform,
          "Screen capture is not available: this build has no Wayland client code");
#endif
    return nullptr;
}

class SwayWindowStacking final : public WindowStackingPort {
  public:
    bool compositorRunning() override { return true; }
    Subscription observeRestacking(MainQueue&, std::function<void(std::uint32_t)>) override {
        return {};
    }
};

class SwayPointerPresses final : public PointerPressPort {
  public:
    std::optional<Subscription> watchPresses(MainQueue&, std::function<void()>) override {
        return std::nullopt;
    }
};

}  // namespace

std::vector<atspi::WindowPlacement> placementsOf(const SwayLayout& layout, std::int64_t pid) {
    std::vector<atspi::WindowPlacement> out;
    for (const auto& w : layout.windows)
        if (w.pid == pid) out.push_back({w.content, w.title, false, !w.xwayland});
    return out;
}

std::unique_ptr<DesktopPorts> openSwayDesktop(const std::string& socketPath, std::string& error) {
    auto desktop = std::make_unique<SwayDesktop>();
    desktop->workspace_ = std::make_unique<SwayWorkspace>(socketPath);
    desktop->windowSystem_ = std::make_unique<SwayWindowSystem>(socketPath, openCapture());
#ifdef NUVREL_HAVE_WAYLAND
    // Screens are asked for at each motion, so outputs added later are reached too; the window
    // system is declared before the poster and outlives it.
    SwayWindowSystem* windows = desktop->windowSystem_.get();
    desktop->eventPoster_ = wl::openWaylandEventPoster(
        error, [windows] { return windows->screens(); }, desktop->postedKeys_);
    if (!desktop->eventPoster_) return nullptr;
#else
    error = "this build has no Wayland client code (libwayland-dev was missing)";
    return nullptr;
#endif
    // The workspace outlives the accessibility adapter (members go in reverse order).
    SwayWorkspace* workspace = desktop->workspace_.get();
    auto activeWindow = [workspace] { return workspace->activeWindowHints(); };
    auto placements = [workspace](std::int64_t pid) {
        auto tree = workspace->layout();
        return tree ? placementsOf(*tree, pid) : std::vector<atspi::WindowPlacement>{};
    };
    desktop->accessibility_ =
        atspi::AtspiAccessibility::connect(error, activeWindow, {}, placements, true);
    if (!desktop->accessibility_) return nullptr;
    return desktop;
}

std::unique_ptr<WindowStackingPort> openSwayWindowStacking() {
    return std::make_unique<SwayWindowStacking>();
}

std::unique_ptr<PointerPressPort> openSwayPointerPresses() {
    return std::make_unique<SwayPointerPresses>();
}

std::unique_ptr<EventTapPort> openSwayEventTap(MainQueue& queue, DesktopPorts* desktop) {
#ifdef NUVREL_HAVE_WAYLAND
    auto* ours = dynamic_cast<SwayDesktop*>(desktop);
    try {
        return wl::openSwayEventTap(queue, socketPathFromEnvironment(),
                                    ours ? ours->postedKeys_ : nullptr);
    } catch (const std::exception& e) {
        nvLog(LogLevel::warning, LogCategory::hotkey, "No hotkeys on sway: %s", e.what());
    }
#else
    (void)queue;
    (void)desktop;
#endif
    return nullptr;
}

}  // namespace nuvrel::sway
