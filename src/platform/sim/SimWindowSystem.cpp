#include "platform/sim/SimWindowSystem.h"

#include <memory>

namespace nuvrel {

std::optional<std::vector<WindowInfo>> SimWindowSystem::onScreenWindows() {
    std::lock_guard lock(mutex_);
    auto windows = windows_;
    if (windows && !captureAllowed_) {
        for (auto& w : *windows) w.name.reset();
    }
    return windows;
}

ImageRef SimWindowSystem::windowImage(std::uint32_t windowId, const Rect& bounds) {
    std::lock_guard lock(mutex_);
    requests_.push_back({windowId, bounds});
    if (!captureAllowed_) return nullptr;
    auto it = windowImages_.find(windowId);
    return it == windowImages_.end() ? nullptr : it->second;
}

ImageRef SimWindowSystem::mainDisplayImage() {
    std::lock_guard lock(mutex_);
    return displayImage_;
}

std::optional<Size> SimWindowSystem::mainDisplaySize() {
    std::lock_guard lock(mutex_);
    return displaySize_;
}

std::optional<double> SimWindowSystem::primaryScreenScale() {
    std::lock_guard lock(mutex_);
    return primaryScreenScale_;
}

std::vector<ScreenInfo> SimWindowSystem::screens() {
    std::lock_guard lock(mutex_);
    return screens_;
}

Point SimWindowSystem::pointerLocation() {
    std::lock_guard lock(mutex_);
    return pointer_;
}

bool SimWindowSystem::screenCaptureAllowed() {
    std::lock_guard lock(mutex_);
    return captureAllowed_;
}

void SimWindowSystem::setWindows(std::optional<std::vector<WindowInfo>> windows) {
    std::lock_guard lock(mutex_);
    windows_ = std::move(windows);
}

void SimWindowSystem::setWindowImage(std::uint32_t windowId, ImageRef image) {
    std::lock_guard lock(mutex_);
    windowImages_[windowId] = std::move(image);
}

void SimWindowSystem::setMainDisplay(ImageRef image, std::optional<Size> sizeInPoints) {
    std::lock_guard lock(mutex_);
    displayImage_ = std::move(image);
    displaySize_ = sizeInPoints;
}

void SimWindowSystem::setPrimaryScreenScale(std::optional<double> scale) {
    std::lock_guard lock(mutex_);
    primaryScreenScale_ = scale;
}

Subscription SimWindowSystem::observeScreenParametersChanged(MainQueue& queue,
                                                             std::function<void()> handler) {
    return screensChanged_.subscribe(queue, std::move(handler));
}

void SimWindowSystem::setScreens(std::vector<ScreenInfo> screens) {
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        changed = screens != screens_;
        screens_ = std::move(screens);
    }
    if (changed) screensChanged_.notify();
}

void SimWindowSystem::setPointerLocation(Point location) {
    std::lock_guard lock(mutex_);
    pointer_ = location;
}

void SimWindowSystem::setScreenCaptureAllowed(bool allowed) {
    std::lock_guard lock(mutex_);
    captureAllowed_ = allowed;
}

std::vector<SimWindowSystem::WindowImageRequest> SimWindowSystem::windowImageRequests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

ImageRef SimWindowSystem::solidImage(int width, int height, std::uint8_t red, std::uint8_t green,
                                     std::uint8_t blue) {
    auto image = std::make_shared<Image>();
    image->width = width;
    image->height = height;
    image->rgba.resize(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < image->rgba.size(); i += 4) {
        image->rgba[i] = red;
        image->rgba[i + 1] = green;
        image->rgba[i + 2] = blue;
        image->rgba[i + 3] = 255;
    }
    return image;
}

}  // namespace nuvrel
