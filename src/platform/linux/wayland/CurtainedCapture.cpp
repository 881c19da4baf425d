#include "platform/linux/wayland/CurtainedCapture.h"

#include "core/Log.h"

namespace nuvrel::sway {

ImageRef CurtainedCapture::capture(const std::optional<Rect>& region) {
    if (!capture_) {
        if (!missingNoted_.exchange(true))
            nvLog(LogLevel::info, LogCategory::platform,
                  "Screen capture on this compositor is not available: requests go "
                  "without screenshots");
        return nullptr;
    }
    if (!region) return nullptr;
    std::shared_ptr<CaptureCurtain> curtain;
    {
        std::lock_guard lock(mutex_);
        curtain = curtain_;
    }
    if (!curtain) return capture_->capture(*region);
    curtain->close();
    struct Reopen {
        CaptureCurtain& curtain;
        ~Reopen() { curtain.open(); }
    } reopen{*curtain};
    return capture_->capture(*region);
}

void CurtainedCapture::setCurtain(std::shared_ptr<CaptureCurtain> curtain) {
    std::lock_guard lock(mutex_);
    curtain_ = std::move(curtain);
}

}  // namespace nuvrel::sway
