#pragma once
// The picture sent to the vision model: the frontmost application's front window when
// possible, otherwise the whole main display, with its JPEG encoding and geometry.

#include <optional>
#include <vector>

#include "core/records/CapturedScreen.h"
#include "platform/DesktopPorts.h"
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

    // The window captureActiveWindow takes: the frontmost application's front-most on-screen
    // window larger than minimumWindowSize both ways. Absent without one.
    static std::optional<WindowInfo> frontWindow(WorkspacePort& workspace,
                                                 WindowSystemPort& windows);

    // Falls back to the display, silently, when there is no frontmost application, no window
    // list, no qualifying window or no window image. Absent when the JPEG cannot be made.
    // `hidden` (global points) is painted over before anything is encoded: the password fields
    // and windows of hiddenAreas.
    static std::optional<CapturedScreen> captureActiveWindow(WorkspacePort& workspace,
                                                             WindowSystemPort& windows,
                                                             const std::vector<Rect>& hidden);
    // Absent when there is no display image or the JPEG cannot be made.
    static std::optional<CapturedScreen> captureMainDisplay(WindowSystemPort& windows,
                                                            const std::vector<Rect>& hidden);
    // Whether the password fields are looked up in the trees now, or the last lookup through
    // the same port is reused while the same windows show: the frontmost application's front
    // window (number, bounds, title), and each visible window of every other application.
    enum class FieldRead { fresh, reuse };
    // The picture the areas are for: the front window (whose bounds only windows in front of
    // it can share) or the whole main display.
    enum class Picture { window, display };
    // What a picture must hide (global points): the password fields of the frontmost
    // application and of every other application with a window visible in the picture. When
    // an application's tree could not be read whole, the search may have missed some, so the
    // whole of each of its windows instead (everything when the windows cannot be listed).
    // A log line says why another application's fields or windows are painted.
    static std::vector<Rect> hiddenAreas(AccessibilityPort& ax, WorkspacePort& workspace,
                                         WindowSystemPort& windows, FieldRead read,
                                         Picture picture = Picture::display);
    // Both of the above, with hiddenAreas hidden.
    static std::optional<CapturedScreen> captureActiveWindow(AccessibilityPort& ax,
                                                             WorkspacePort& workspace,
                                                             WindowSystemPort& windows,
                                                             FieldRead read);
    static std::optional<CapturedScreen> captureActiveWindow(DesktopPorts& desktop,
                                                             FieldRead read = FieldRead::reuse);
    static std::optional<CapturedScreen> captureMainDisplay(DesktopPorts& desktop);

    // Fills each of `hidden` (global points), clipped to the picture, with opaque grey.
    // `origin` is the picture's top-left in global points, `scale` its pixels per point.
    static void paintOver(Image& image, Point origin, double scale,
                          const std::vector<Rect>& hidden);

  private:
    static std::optional<Bytes> imageToJpeg(const Image& image);
};

}  // namespace nuvrel
