#pragma once
// The picture sent to the vision model: the frontmost application's front window when
// possible, otherwise the whole main display, with its JPEG encoding and geometry.

#include <optional>

#include "core/records/CapturedScreen.h"
#include "platform/WindowSystemPort.h"
#include "platform/WorkspacePort.h"

namespace nuvrel {

class ScreenCapture {
  public:
    ScreenCapture() = delete;

    // Compression factor 0.85 in libjpeg's quality scale.
    static constexpr int jpegQuality = 85;
    // A window is captured only when both its width and height exceed this (points).
    static constexpr double minimumWindowSize = 100;
    // Pixels per point when neither the display nor the main screen tells.
    static constexpr double fallbackScale = 2.0;

    // Falls back to the display, silently, when there is no frontmost application, no window
    // list, no qualifying window or no window image. Absent when the JPEG cannot be made.
    static std::optional<CapturedScreen> captureActiveWindow(WorkspacePort& workspace,
                                                             WindowSystemPort& windows);
    // Absent when there is no display image or the JPEG cannot be made.
    static std::optional<CapturedScreen> captureMainDisplay(WindowSystemPort& windows);

  private:
    static std::optional<Bytes> imageToJpeg(const Image& image);
};

}  // namespace nuvrel
