#include "platform/linux/wayland/SwayWindowSystem.h"

#include <limits>

#include "core/Log.h"

namespace nuvrel::sway {

std::vector<WindowInfo> windowInfos(const std::vector<SwayWindow>& windows) {
    std::vector<WindowInfo> out;
    out.reserve(windows.size());
    for (const auto& w : windows) {
        WindowInfo info;
        info.ownerPid = w.pid;
        info.bounds = w.content;
        // sway numbers containers from 1 upwards; one beyond 32 bits would be no number of ours.
        if (w.id > 0 && w.id <= std::numeric_limits<std::uint32_t>::max())
            info.windowId = static_cast<std::uint32_t>(w.id);
        if (!w.title.empty()) info.name = w.title;
        out.push_back(std::move(info));
    }
    return out;
}

std::vector<ScreenInfo> screenInfos(const std::vector<SwayScreen>& screens) {
    std::vector<ScreenInfo> out;
    out.reserve(screens.size());
    for (const auto& s : screens) out.push_back({s.frame, s.usable, s.scale});
    return out;
}

Point pointerStandIn(const std::vector<SwayScreen>& screens) {
    for (const auto& s : screens)
        if (s.focused) return s.frame.center();
    return screens.empty() ? Point{} : screens.front().frame.center();
}

bool screensChanged(const std::optional<std::vector<SwayScreen>>& before,
                    const std::vector<SwayScreen>& now) {
    if (!before) return true;
    auto unfocused = [](std::vector<SwayScreen> screens) {
        for (auto& s : screens) s.focused = false;
        return screens;
    };
    return unfocused(*before) != unfocused(now);
}

SwayWindowSystem::SwayWindowSystem(std::string socketPath, std::unique_ptr<LayoutCapture> capture)
    : ipc_(std::move(socketPath)), capture_(std::move(capture)) {}

SwayWindowSystem::~SwayWindowSystem() {
    std::unique_ptr<SwayEvents> events;
    {
        std::lock_guard lock(mutex_);
        events = std::move(events_);
    }
    // Joined outside the lock: its thread may be waiting for it in layoutEvent().
    events.reset();
}

std::optional<SwayLayout> SwayWindowSystem::readLayout() {
    try {
        auto layout = ipc_.tree();
        readFailureNoted_ = false;
        return layout;
    } catch (const SwayIpcError& e) {
        // Once per outage: callers ask many times a second while sway is gone.
        if (!readFailureNoted_.exchange(true))
            nvLog(LogLevel::warning, LogCategory::platform,
                  "sway's windows and outputs cannot be read: %s", e.what());
        return std::nullopt;
    }
}

std::optional<std::vector<WindowInfo>> SwayWindowSystem::onScreenWindows() {
    auto layout = readLayout();
    if (!layout) return std::nullopt;
    return windowInfos(layout->windows);
}

ImageRef SwayWindowSystem::captureRegion(const std::optional<Rect>& region) {
    return capture_.capture(region);
}

void SwayWindowSystem::setCaptureCurtain(std::shared_ptr<CaptureCurtain> curtain) {
    capture_.setCurtain(std::move(curtain));
}

// What lies in front of the window shows too, as it does on the screen.
ImageRef SwayWindowSystem::windowImage(std::uint32_t, const Rect& bounds) {
    return captureRegion(bounds);
}

ImageRef SwayWindowSystem::mainDisplayImage() {
    auto screens = readScreens();
    if (!screens || screens->empty()) return captureRegion(std::nullopt);
    return captureRegion(screens->front().frame);
}

std::optional<std::vector<SwayScreen>> SwayWindowSystem::readScreens() {
    auto layout = readLayout();
    if (!layout) return std::nullopt;
    return std::move(layout->screens);
}

std::optional<Size> SwayWindowSystem::mainDisplaySize() {
    auto screens = readScreens();
    if (!screens || screens->empty()) return std::nullopt;
    return screens->front().frame.size();
}

std::optional<double> SwayWindowSystem::primaryScreenScale() {
    auto screens = readScreens();
    if (!screens || screens->empty()) return std::nullopt;
    return screens->front().scale;
}

std::vector<ScreenInfo> SwayWindowSystem::screens() {
    auto screens = readScreens();
    return screens ? screenInfos(*screens) : std::vector<ScreenInfo>{};
}

Point SwayWindowSystem::pointerLocation() {
    auto screens = readScreens();
    return pointerStandIn(screens ? *screens : std::vector<SwayScreen>{});
}

// wlroots compositors ask no permission for screencopy; the capture itself is what is missing.
bool SwayWindowSystem::screenCaptureAllowed() {
    return true;
}

Subscription SwayWindowSystem::observeScreenParametersChanged(MainQueue& queue,
                                                              std::function<void()> handler) {
    std::unique_ptr<SwayEvents> stale;
    {
        std::lock_guard lock(mutex_);
        if (events_ && eventsClosed_) stale = std::move(events_);
        if (!events_) {
            eventsClosed_ = false;
            known_ = readScreens();
            try {
                // Outputs come and go with their workspaces; sway 1.7 has no output events.
                events_ = std::make_unique<SwayEvents>(
                    ipc_.socketPath(), std::vector{EventType::Workspace, EventType::Output},
                    [this](EventType, const std::string&) { layoutEvent(); },
                    [this] {
                        eventsClosed_ = true;
                        nvLog(LogLevel::info, LogCategory::platform,
                              "sway closed its event connection: screen changes are "
                              "not seen until the next subscription");
                    });
            } catch (const SwayIpcError& e) {
                nvLog(LogLevel::warning, LogCategory::platform,
                      "Screen changes cannot be observed: %s", e.what());
            }
        }
    }
    stale.reset();
    return screensChanged_.subscribe(queue, std::move(handler));
}

void SwayWindowSystem::layoutEvent() {
    auto now = readScreens();
    if (!now) return;
    {
        std::lock_guard lock(mutex_);
        if (!screensChanged(known_, *now)) return;
        known_ = std::move(now);
    }
    screensChanged_.notify();
}

}  // namespace nuvrel::sway
