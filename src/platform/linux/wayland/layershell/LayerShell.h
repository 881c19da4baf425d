#pragma once
// Surfaces of our own on the compositor's overlay layer (wlr-layer-shell), on a wayland-client
// connection of their own: above every window, never given the keyboard, placed in an output's
// logical pixels, drawn from shared-memory buffers, and taking pointer input only inside the
// input region they are given (none: every click goes to what lies below). Main thread only:
// the owner watches fd() and calls dispatch() when it is readable. No toolkit here; the pixels
// come from whoever sets a surface's `draw`.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/records/Geometry.h"

struct wl_display;
struct wl_registry;
struct wl_surface;

namespace nuvrel::sway {

struct LayerOutput {
    std::uint32_t id = 0;  // the compositor's global name
    std::string name;
    Rect logical;   // in the layout
    int scale = 1;  // integer buffer scale the output asks for
};

// A rectangle of whole pixels.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    bool operator==(const PixelRect&) const = default;
};

// A buffer to draw one frame into: premultiplied ARGB, one native-endian 32-bit word a pixel
// (wl_shm's ARGB8888), `scale` buffer pixels per logical pixel. It keeps what earlier frames
// left in it; `drawn` is the drawer's note of where that is (kept with the buffer).
struct Canvas {
    std::uint8_t* pixels = nullptr;
    int width = 0, height = 0, stride = 0;
    int scale = 1;
    PixelRect drawn;
};

struct LayerSurfaceOptions {
    std::uint32_t output = 0;  // LayerOutput::id
    // Where on the output, in its logical pixels; absent: the whole output.
    std::optional<Rect> area;
    // Where pointer input is taken, surface-local; empty: nowhere (click-through).
    std::vector<Rect> inputRegion;
    int scale = 1;
    std::string role;  // the layer surface's namespace, e.g. "nuvrel-overlay"
};

class LayerShellConnection;
struct LayerSurfaceEvents;

class LayerSurface {
  public:
    ~LayerSurface();
    LayerSurface(const LayerSurface&) = delete;
    LayerSurface& operator=(const LayerSurface&) = delete;

    // Draws a frame; returns the areas it changed in the buffer, in buffer pixels (what the
    // previous frame showed is damaged anyway).
    std::function<std::vector<PixelRect>(Canvas&)> draw;
    // A left-button release over the surface, surface-local logical pixels.
    std::function<void(Point)> onClick;
    // The compositor took the surface away (its output left); the surface is dead.
    std::function<void()> onClosed;

    // Draws and shows a new frame now, or once the compositor has sized the surface.
    void paint();
    bool configured() const { return size_.width > 0; }
    bool closed() const { return closed_; }
    std::uint32_t output() const { return options_.output; }
    // The size the compositor gave, logical pixels.
    Size size() const { return size_; }

    struct Buffer;
    struct Handles;

  private:
    friend class LayerShellConnection;
    friend struct LayerSurfaceEvents;
    LayerSurface(LayerShellConnection& connection, LayerSurfaceOptions options);
    void configure(std::uint32_t serial, std::uint32_t width, std::uint32_t height);
    void close();
    Buffer* freeBuffer();

    LayerShellConnection& connection_;
    LayerSurfaceOptions options_;
    std::unique_ptr<Handles> handles_;
    std::vector<std::unique_ptr<Buffer>> buffers_;
    Size size_;
    PixelRect shown_;  // what the last committed frame drew, buffer pixels
    bool closed_ = false;
};

class LayerShellConnection {
  public:
    // Connects to $WAYLAND_DISPLAY, which must name a socket of this user in the private runtime
    // folder. Throws std::runtime_error when there is no such compositor or it offers no layer
    // shell, xdg-output, compositor or shared memory.
    static std::unique_ptr<LayerShellConnection> connect();
    ~LayerShellConnection();
    LayerShellConnection(const LayerShellConnection&) = delete;
    LayerShellConnection& operator=(const LayerShellConnection&) = delete;

    int fd() const;
    // Reads what arrived without blocking and handles it; false once the connection broke.
    bool dispatch();
    // Sends what is queued; false once the connection broke.
    bool flush();
    // Waits (dispatching) until the compositor has handled every request sent so far.
    bool roundtrip(std::chrono::steady_clock::time_point deadline);
    // Calls `done` from a later dispatch() once the compositor has handled every request sent
    // before this one.
    void sync(std::function<void()> done);

    // The outputs as the compositor announced them last.
    std::vector<LayerOutput> outputs() const;
    // Called from dispatch() when an output came, went or moved.
    std::function<void()> onOutputsChanged;

    // A new surface on the overlay layer; throws std::runtime_error for an unknown output.
    std::unique_ptr<LayerSurface> createSurface(LayerSurfaceOptions options);

    struct Globals;

  private:
    friend class LayerSurface;
    explicit LayerShellConnection(wl_display* display);
    bool dispatchUntil(const std::function<bool()>& done,
                       std::chrono::steady_clock::time_point deadline);

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    std::unique_ptr<Globals> globals_;
};

}  // namespace nuvrel::sway
