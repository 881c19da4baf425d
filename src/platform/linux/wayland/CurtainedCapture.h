#pragma once
// Captures of the compositor's layout with our own overlay kept out: the curtain (when one is
// set) closes around each capture and opens again however the capture ends. Without a capture
// the images are null, said once in the log. Safe from any thread.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/WindowSystemPort.h"
#include "platform/linux/wayland/LayoutCapture.h"

namespace nuvrel::sway {

class CurtainedCapture {
  public:
    explicit CurtainedCapture(std::unique_ptr<LayoutCapture> capture)
        : capture_(std::move(capture)) {}

    // Null without a region, without a capture, or when the capture fails.
    ImageRef capture(const std::optional<Rect>& region);
    void setCurtain(std::shared_ptr<CaptureCurtain> curtain);
    LayoutCapture* source() const { return capture_.get(); }

  private:
    std::unique_ptr<LayoutCapture> capture_;
    std::atomic<bool> missingNoted_{false};
    std::mutex mutex_;  // guards curtain_
    std::shared_ptr<CaptureCurtain> curtain_;
};

}  // namespace nuvrel::sway
