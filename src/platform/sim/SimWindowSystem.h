#pragma once
// The simulated desktop's windows and displays. The test lays out windows front to back with
// their bounds, names and images, sets the main display's image and size, the screens and the
// pointer, and reads back which window images the program asked for.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/QueuedNotifier.h"
#include "platform/WindowSystemPort.h"

namespace nuvrel {

class SimWindowSystem final : public WindowSystemPort {
  public:
    // Without capture permission window names are hidden and window images fail; the display
    // image is still served (the platform shows the desktop without other windows' content).
    std::optional<std::vector<WindowInfo>> onScreenWindows() override;
    ImageRef windowImage(std::uint32_t windowId, const Rect& bounds) override;
    ImageRef mainDisplayImage() override;
    std::optional<Size> mainDisplaySize() override;
    std::optional<double> primaryScreenScale() override;
    std::vector<ScreenInfo> screens() override;
    Point pointerLocation() override;
    bool screenCaptureAllowed() override;
    Subscription observeScreenParametersChanged(MainQueue& queue,
                                                std::function<void()> handler) override;

    // Front to back; absent makes the list unreadable.
    void setWindows(std::optional<std::vector<WindowInfo>> windows);
    void setWindowImage(std::uint32_t windowId, ImageRef image);
    void setMainDisplay(ImageRef image, std::optional<Size> sizeInPoints);
    void setPrimaryScreenScale(std::optional<double> scale);
    // A different layout notifies the screen-change observers.
    void setScreens(std::vector<ScreenInfo> screens);
    void setPointerLocation(Point location);
    void setScreenCaptureAllowed(bool allowed);

    struct WindowImageRequest {
        std::uint32_t windowId = 0;
        Rect bounds;
    };
    std::vector<WindowImageRequest> windowImageRequests() const;

    // An opaque image of one colour, for building screens.
    static ImageRef solidImage(int width, int height, std::uint8_t red, std::uint8_t green,
                               std::uint8_t blue);

  private:
    mutable std::mutex mutex_;
    std::optional<std::vector<WindowInfo>> windows_ = std::vector<WindowInfo>{};
    std::map<std::uint32_t, ImageRef> windowImages_;
    ImageRef displayImage_;
    std::optional<Size> displaySize_;
    std::optional<double> primaryScreenScale_;
    std::vector<ScreenInfo> screens_;
    Point pointer_;
    bool captureAllowed_ = true;
    std::vector<WindowImageRequest> requests_;
    QueuedNotifier screensChanged_;
};

}  // namespace nuvrel
