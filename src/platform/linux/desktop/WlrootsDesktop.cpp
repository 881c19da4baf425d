#include "platform/linux/desktop/WlrootsDesktop.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "core/Log.h"
#include "platform/QueuedNotifier.h"
#include "platform/WorkspacePort.h"
#include "platform/linux/atspi/AtspiAccessibility.h"
#include "platform/linux/wayland/CurtainedCapture.h"
#include "platform/linux/x11/AppIdentity.h"
#include "platform/linux/x11/DesktopEntries.h"
#include "platform/linux/x11/PostedKeys.h"
#include "platform/linux/x11/X11Workspace.h"
#ifdef NUVREL_HAVE_WAYLAND
#include "platform/linux/wayland/input/WaylandInput.h"
#include "platform/linux/wayland/screencopy/WlrScreencopy.h"
#include "platform/linux/wayland/toplevels/ForeignToplevels.h"
#endif

namespace nuvrel::sway {

bool offersWlrootsDesktop(const std::vector<std::string>& interfaces) {
    for (const char* needed : {"zwlr_screencopy_manager_v1", "zwlr_foreign_toplevel_manager_v1",
                               "zwlr_virtual_pointer_manager_v1", "zwlr_layer_shell_v1"}) {
        if (std::find(interfaces.begin(), interfaces.end(), needed) == interfaces.end())
            return false;
    }
    return true;
}

std::vector<ScreenInfo> outputScreens(const std::vector<OutputArea>& outputs) {
    std::vector<ScreenInfo> out;
    out.reserve(outputs.size());
    for (const auto& o : outputs) out.push_back({o.logical, o.logical, 1.0});
    return out;
}

namespace {

class UnboundEventTap final : public EventTapPort {
  public:
    bool install(Handler) override {
        nvLog(LogLevel::warning, LogCategory::hotkey,
              "This compositor lets no program watch the keyboard: bind the talk key in its "
              "configuration to run `nuvrel-cli control listen-press` when pressed and "
              "`nuvrel-cli control listen-release` when released");
        return false;
    }
    void setEnabled(bool) override {}
    void uninstall() override {}
};

}  // namespace

std::unique_ptr<EventTapPort> openUnboundEventTap() {
    return std::make_unique<UnboundEventTap>();
}

#ifndef NUVREL_HAVE_WAYLAND

std::vector<WindowInfo> toplevelWindows(const std::vector<Toplevel>&) {
    return {};
}

std::unique_ptr<DesktopPorts> openWlrootsDesktop(std::string& error) {
    error = "this build has no Wayland client code (libwayland-dev was missing)";
    return nullptr;
}

#else

std::vector<WindowInfo> toplevelWindows(const std::vector<Toplevel>& toplevels) {
    std::vector<WindowInfo> out;
    out.reserve(toplevels.size());
    for (const auto& t : toplevels) {
        WindowInfo info;
        if (!t.title.empty()) info.name = t.title;
        out.push_back(std::move(info));
    }
    return out;
}

namespace {

// The frontmost application is the focused toplevel's. The protocol names no process, so the
// pid stays 0 (unknown) and the app id alone finds the name through the .desktop files.
// Switches are the focus moving to another app id, seen by the reader's watching thread.
class WlrootsWorkspace final : public WorkspacePort {
  public:
    explicit WlrootsWorkspace(std::unique_ptr<ForeignToplevels> toplevels)
        : toplevels_(std::move(toplevels)) {}

    std::optional<RunningApplication> frontmostApplication() override {
        auto all = toplevels_->toplevels();
        if (!all) return std::nullopt;
        auto focused = activatedToplevel(*all);
        if (!focused || focused->appId.empty()) return std::nullopt;
        return applicationOf(focused->appId);
    }

    std::vector<RunningApplication> runningApplications() override {
        std::vector<RunningApplication> out;
        for (const auto& t : toplevels_->toplevels().value_or(std::vector<Toplevel>{})) {
            if (t.appId.empty()) continue;
            auto app = applicationOf(t.appId);
            if (std::find(out.begin(), out.end(), app) == out.end()) out.push_back(app);
        }
        return out;
    }

    bool openURL(const std::string& url) override { return x11::openWithDesktopOpener(url); }

    Subscription observeApplicationActivated(MainQueue& queue,
                                             std::function<void()> handler) override {
        toplevels_->watchActivation([this] { activated_.notify(); });
        return activated_.subscribe(queue, std::move(handler));
    }

    std::vector<Toplevel> toplevels() {
        return toplevels_->toplevels().value_or(std::vector<Toplevel>{});
    }

  private:
    RunningApplication applicationOf(const std::string& appId) {
        std::lock_guard lock(mutex_);
        auto cached = identities_.find(appId);
        if (cached == identities_.end()) {
            const auto now = std::chrono::steady_clock::now();
            // Applications installed while we run show up within a minute.
            if (!index_ || now - indexRead_ > std::chrono::minutes(1)) {
                index_ = x11::DesktopIndex::scan(x11::applicationFolders());
                indexRead_ = now;
            }
            x11::WindowFacts facts;
            facts.gtkApplicationId = appId;
            facts.wmInstance = appId;
            facts.wmClass = appId;
            cached =
                identities_
                    .emplace(appId, x11::resolveIdentity(facts, *index_, x11::messagesLocale()))
                    .first;
        }
        return {0, cached->second.appId, cached->second.displayName};
    }

    QueuedNotifier activated_;  // declared first: the reader's watching thread tells it
    std::unique_ptr<ForeignToplevels> toplevels_;
    std::mutex mutex_;  // guards the identities and the index
    std::optional<x11::DesktopIndex> index_;
    std::chrono::steady_clock::time_point indexRead_{};
    std::map<std::string, x11::AppIdentity> identities_;
};

// Screens are the outputs screencopy knows; windows have names but no place. Wayland tells no
// program where the pointer is: pointerLocation() answers the middle of the first output.
class WlrootsWindowSystem final : public WindowSystemPort {
  public:
    WlrootsWindowSystem(std::unique_ptr<WlrScreencopy> screencopy, WlrootsWorkspace& workspace)
        : screencopy_(screencopy.get()), capture_(std::move(screencopy)), workspace_(workspace) {}

    std::optional<std::vector<WindowInfo> > onScreenWindows() override {
        return toplevelWindows(workspace_.toplevels());
    }
    // No window has a known place: its image is whatever lies there on the screen.
    ImageRef windowImage(std::uint32_t, const Rect& bounds) override {
        return capture_.capture(bounds);
    }
    ImageRef mainDisplayImage() override {
        auto all = screens();
        if (all.empty()) return capture_.capture(std::nullopt);
        return capture_.capture(all.front().frame);
    }
    std::optional<Size> mainDisplaySize() override {
        auto all = screens();
        if (all.empty()) return std::nullopt;
        return all.front().frame.size();
    }
    // wlr-screencopy and xdg-output tell no scale; the images come in the output's pixels.
    std::optional<double> primaryScreenScale() override { return std::nullopt; }
    std::vector<ScreenInfo> screens() override { return outputScreens(screencopy_->outputs()); }
    Point pointerLocation() override {
        auto all = screens();
        return all.empty() ? Point{} : all.front().frame.center();
    }
    // wlroots compositors ask no permission for screencopy.
    bool screenCaptureAllowed() override { return true; }
    // Outputs added or moved are picked up at the next question; nothing tells of them sooner.
    Subscription observeScreenParametersChanged(MainQueue& queue,
                                                std::function<void()> handler) override {
        return screensChanged_.subscribe(queue, std::move(handler));
    }
    void setCaptureCurtain(std::shared_ptr<CaptureCurtain> curtain) override {
        capture_.setCurtain(std::move(curtain));
    }

  private:
    WlrScreencopy* screencopy_;  // owned by capture_
    CurtainedCapture capture_;
    WlrootsWorkspace& workspace_;
    QueuedNotifier screensChanged_;  // never told: see above
};

class WlrootsDesktop final : public DesktopPorts {
  public:
    AccessibilityPort& accessibility() override { return *accessibility_; }
    WorkspacePort& workspace() override { return *workspace_; }
    WindowSystemPort& windowSystem() override { return *windowSystem_; }
    EventPosterPort& eventPoster() override { return *eventPoster_; }

    // Declared in the order they depend on each other; destroyed in reverse.
    std::unique_ptr<WlrootsWorkspace> workspace_;
    std::unique_ptr<WlrootsWindowSystem> windowSystem_;
    std::unique_ptr<EventPosterPort> eventPoster_;
    std::unique_ptr<atspi::AtspiAccessibility> accessibility_;
    std::shared_ptr<x11::PostedKeys> postedKeys_ = std::make_shared<x11::PostedKeys>();
};

}  // namespace

std::unique_ptr<DesktopPorts> openWlrootsDesktop(std::string& error) {
    auto desktop = std::make_unique<WlrootsDesktop>();
    try {
        desktop->workspace_ = std::make_unique<WlrootsWorkspace>(ForeignToplevels::connect());
        desktop->windowSystem_ =
            std::make_unique<WlrootsWindowSystem>(WlrScreencopy::connect(), *desktop->workspace_);
    } catch (const std::exception& e) {
        error = std::string("the Wayland compositor cannot be used: ") + e.what();
        return nullptr;
    }
    WlrootsWindowSystem* windows = desktop->windowSystem_.get();
    desktop->eventPoster_ = wl::openWaylandEventPoster(
        error, [windows] { return windows->screens(); }, desktop->postedKeys_);
    if (!desktop->eventPoster_) return nullptr;
    // No frontmost hints: the protocol names no process whose tree could be read.
    desktop->accessibility_ = atspi::AtspiAccessibility::connect(error);
    if (!desktop->accessibility_) return nullptr;
    return desktop;
}

#endif

}  // namespace nuvrel::sway
