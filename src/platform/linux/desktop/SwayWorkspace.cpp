#include "platform/linux/desktop/SwayWorkspace.h"

#include <set>

#include "core/Log.h"
#include "platform/linux/x11/DesktopEntries.h"
#include "platform/linux/x11/X11Workspace.h"

namespace nuvrel::sway {

std::optional<SwayWindow> focusedWindow(const SwayLayout& layout) {
    for (const auto& w : layout.windows)
        if (w.focused) return w;
    return std::nullopt;
}

x11::WindowFacts windowFacts(const SwayWindow& window) {
    x11::WindowFacts facts;
    if (!window.xwayland && !window.appId.empty()) facts.gtkApplicationId = window.appId;
    facts.wmInstance = window.appId;
    facts.wmClass = window.appId;
    return facts;
}

SwayWorkspace::SwayWorkspace(std::string socketPath) : ipc_(std::move(socketPath)) {}

SwayWorkspace::~SwayWorkspace() {
    std::unique_ptr<SwayEvents> events;
    {
        std::lock_guard lock(mutex_);
        events = std::move(events_);
    }
    events.reset();  // its thread joined outside the lock
}

std::optional<SwayLayout> SwayWorkspace::layout() {
    try {
        auto tree = ipc_.tree();
        readFailureNoted_ = false;
        return tree;
    } catch (const SwayIpcError& e) {
        if (!readFailureNoted_.exchange(true))
            nvLog(LogLevel::warning, LogCategory::platform,
                  "sway's focused window cannot be read: %s", e.what());
        return std::nullopt;
    }
}

RunningApplication SwayWorkspace::applicationOfLocked(const SwayWindow& window) {
    auto key = std::make_pair(window.pid, window.appId);
    auto cached = identities_.find(key);
    if (cached == identities_.end()) {
        const auto now = std::chrono::steady_clock::now();
        // Applications installed while we run show up within a minute.
        if (!index_ || now - indexRead_ > std::chrono::minutes(1)) {
            index_ = x11::DesktopIndex::scan(x11::applicationFolders());
            indexRead_ = now;
        }
        auto facts = windowFacts(window);
        x11::readProcessFacts(window.pid, facts);
        cached =
            identities_.emplace(key, x11::resolveIdentity(facts, *index_, x11::messagesLocale()))
                .first;
    }
    return {window.pid, cached->second.appId, cached->second.displayName};
}

std::optional<RunningApplication> SwayWorkspace::frontmostApplication() {
    auto tree = layout();
    if (!tree) return std::nullopt;
    auto focused = focusedWindow(*tree);
    if (!focused || focused->pid <= 0) return std::nullopt;
    std::lock_guard lock(mutex_);
    return applicationOfLocked(*focused);
}

std::vector<RunningApplication> SwayWorkspace::runningApplications() {
    auto tree = layout();
    if (!tree) return {};
    std::lock_guard lock(mutex_);
    std::vector<RunningApplication> out;
    std::set<std::int64_t> seen;
    for (const auto& w : tree->windows) {
        if (w.pid <= 0 || !seen.insert(w.pid).second) continue;
        out.push_back(applicationOfLocked(w));
    }
    return out;
}

bool SwayWorkspace::openURL(const std::string& url) {
    return x11::openWithDesktopOpener(url);
}

std::optional<atspi::ActiveWindowHints> SwayWorkspace::activeWindowHints() {
    auto tree = layout();
    if (!tree) return std::nullopt;
    auto focused = focusedWindow(*tree);
    if (!focused || focused->pid <= 0) return std::nullopt;
    // sway names no window type for native windows; their modality comes from AT-SPI alone.
    atspi::ActiveWindowHints hints;
    hints.pid = focused->pid;
    hints.dialog = focused->dialog;
    if (!focused->title.empty()) hints.title = focused->title;
    return hints;
}

Subscription SwayWorkspace::observeApplicationActivated(MainQueue& queue,
                                                        std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    if (!events_) {
        if (auto tree = layout())
            if (auto focused = focusedWindow(*tree)) focusedPid_ = focused->pid;
        try {
            events_ = std::make_unique<SwayEvents>(
                ipc_.socketPath(), std::vector{EventType::Window},
                [this](EventType, const std::string& payload) { windowEvent(payload); },
                [] {
                    nvLog(LogLevel::info, LogCategory::platform,
                          "sway closed its event connection: application switches are not "
                          "seen any more");
                });
        } catch (const SwayIpcError& e) {
            nvLog(LogLevel::warning, LogCategory::platform,
                  "Application switches cannot be observed: %s", e.what());
        }
    }
    return activated_.subscribe(queue, std::move(handler));
}

void SwayWorkspace::windowEvent(const std::string& payload) {
    auto event = parseWindowEvent(payload);
    if (!event || event->change != "focus" || !event->container) return;
    const std::int64_t pid = event->container->pid;
    if (focusedPid_.exchange(pid) != pid) activated_.notify();
}

}  // namespace nuvrel::sway
