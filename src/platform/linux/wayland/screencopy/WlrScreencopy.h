#pragma once
// Captures through wlr-screencopy on a wayland-client connection of our own: a region of one
// output into a shared-memory buffer, then into an RGBA image in the output's pixels. Where each
// output lies in the layout comes from xdg-output. Built only with the Wayland packages.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/linux/wayland/LayoutCapture.h"
#include "platform/linux/wayland/ScreencopyPixels.h"

struct wl_display;
struct wl_registry;
struct wl_shm;
struct wl_output;
struct zwlr_screencopy_manager_v1;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;

namespace nuvrel::sway {

class WlrScreencopy : public LayoutCapture {
  public:
    // Connects to $WAYLAND_DISPLAY, which must name a socket of this user in the private
    // runtime folder. Throws std::runtime_error when there is no such compositor or it lacks
    // screencopy, xdg-output or shared memory.
    static std::unique_ptr<WlrScreencopy> connect();
    ~WlrScreencopy() override;
    WlrScreencopy(const WlrScreencopy&) = delete;
    WlrScreencopy& operator=(const WlrScreencopy&) = delete;

    ImageRef capture(const Rect& region) override;
    // The outputs as the compositor announced them last.
    std::vector<OutputArea> outputs();

    struct Output {
        std::uint32_t global = 0;
        wl_output* output = nullptr;
        zxdg_output_v1* xdg = nullptr;
        OutputArea area;
    };
    struct Globals;  // what the registry handed out; filled by the listeners

  private:
    explicit WlrScreencopy(wl_display* display);
    bool roundtrip(std::chrono::steady_clock::time_point deadline);
    bool dispatchUntil(const std::function<bool()>& done,
                       std::chrono::steady_clock::time_point deadline);

    std::mutex mutex_;
    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    std::unique_ptr<Globals> globals_;
};

}  // namespace nuvrel::sway
