#include "platform/linux/desktop/SwayDesktop.h"

#include <atomic>
#include <stdexcept>

#include "core/Log.h"
#include "platform/linux/atspi/AtspiAccessibility.h"
#include "platform/linux/desktop/SwayWorkspace.h"
#include "platform/linux/wayland/SwayWindowSystem.h"
#ifdef NUVREL_HAVE_WAYLAND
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

class PlaceholderEventPoster final : public EventPosterPort {
  public:
    std::optional<SyntheticEvent> createMouseEvent(SyntheticEvent::Kind, Point) override {
        return absent();
    }
    std::optional<SyntheticEvent> createKeyboardEvent(std::uint16_t, bool) override {
        return absent();
    }
    std::optional<SyntheticEvent> createScrollEvent(std::int32_t) override { return absent(); }
    void post(const SyntheticEvent&) override {}

  private:
    std::optional<SyntheticEvent> absent() {
        if (!noted_.exchange(true))
            nvLog(LogLevel::warning, LogCategory::platform,
                  "Clicking and typing are not available on sway in this build");
        return std::nullopt;
    }
    std::atomic<bool> noted_{false};
};

class PlaceholderEventTap final : public EventTapPort {
  public:
    bool install(Handler) override {
        nvLog(LogLevel::warning, LogCategory::platform,
              "The hold-to-talk keys are not available on sway in this build");
        return false;
    }
    void setEnabled(bool) override {}
    void uninstall() override {}
};

class PlaceholderOverlay final : public OverlayWindowPort {
  public:
    void createOverlay(const Rect&) override {
        nvLog(LogLevel::warning, LogCategory::platform,
              "The overlay is not available on sway in this build");
    }
    void setOverlayFrame(const Rect&) override {}
    void orderOverlayFront() override {}
    void orderOverlayOut() override {}
    void showFeedbackWindow(const Rect&, std::function<void(const std::string&)>) override {}
    void closeFeedbackWindow() override {}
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
    desktop->eventPoster_ = placeholderSwayEventPoster();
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

std::unique_ptr<EventPosterPort> placeholderSwayEventPoster() {
    return std::make_unique<PlaceholderEventPoster>();
}

std::unique_ptr<EventTapPort> placeholderSwayEventTap() {
    return std::make_unique<PlaceholderEventTap>();
}

}  // namespace nuvrel::sway

namespace nuvrel::sway {

std::unique_ptr<OverlayWindowPort> placeholderSwayOverlay() {
    return std::make_unique<PlaceholderOverlay>();
}

}  // namespace nuvrel::sway
