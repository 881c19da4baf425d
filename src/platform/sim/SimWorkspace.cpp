#include "platform/sim/SimWorkspace.h"

namespace nuvrel {

std::optional<RunningApplication> SimWorkspace::frontmostApplication() {
    std::lock_guard lock(mutex_);
    return frontmost_;
}

std::vector<RunningApplication> SimWorkspace::runningApplications() {
    std::lock_guard lock(mutex_);
    auto apps = running_;
    if (frontmost_) {
        bool listed = false;
        for (const auto& a : apps) listed = listed || a.pid == frontmost_->pid;
        if (!listed) apps.push_back(*frontmost_);
    }
    return apps;
}

bool SimWorkspace::openURL(const std::string& url) {
    std::lock_guard lock(mutex_);
    opened_.push_back(url);
    return true;
}

Subscription SimWorkspace::observeApplicationActivated(MainQueue& queue,
                                                       std::function<void()> handler) {
    return activated_.subscribe(queue, std::move(handler));
}

void SimWorkspace::setFrontmost(std::optional<RunningApplication> app) {
    bool activated = false;
    {
        std::lock_guard lock(mutex_);
        activated = app && (!frontmost_ || frontmost_->pid != app->pid);
        frontmost_ = std::move(app);
    }
    if (activated) activated_.notify();
}

void SimWorkspace::setRunning(std::vector<RunningApplication> apps) {
    std::lock_guard lock(mutex_);
    running_ = std::move(apps);
}

std::vector<std::string> SimWorkspace::openedURLs() const {
    std::lock_guard lock(mutex_);
    return opened_;
}

}  // namespace nuvrel
