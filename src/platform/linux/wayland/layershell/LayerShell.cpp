#include "platform/linux/wayland/layershell/LayerShell.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <stdexcept>
#include <string_view>

#include <wayland-client.h>

#include "platform/linux/wayland/client/WaylandClient.h"
// The generated header names a parameter `namespace`, a C++ keyword.
#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
#include "xdg-output-unstable-v1-client-protocol.h"

namespace nuvrel::sway {

namespace {

constexpr std::uint32_t kLeftButton = 0x110;  // BTN_LEFT
// Buffers a surface keeps between frames: one the compositor shows, one to draw the next into.
constexpr std::size_t kKeptBuffers = 2;

struct OutputState {
    std::uint32_t global = 0;
    wl_output* output = nullptr;
    zxdg_output_v1* xdg = nullptr;
    LayerOutput info;
};

}  // namespace

struct LayerShellConnection::Globals {
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    zwlr_layer_shell_v1* layerShell = nullptr;
    zxdg_output_manager_v1* xdgOutputs = nullptr;
    wl_seat* seat = nullptr;
    wl_pointer* pointer = nullptr;
    std::vector<std::unique_ptr<OutputState>> outputs;
    std::map<wl_surface*, LayerSurface*> surfaces;
    std::map<wl_callback*, std::function<void()>> syncs;
    wl_surface* pointerFocus = nullptr;
    Point pointerAt;
    LayerShellConnection* owner = nullptr;

    void outputsChanged() const {
        if (owner->onOutputsChanged) owner->onOutputsChanged();
    }
};

struct LayerSurface::Handles {
    wl_surface* surface = nullptr;
    zwlr_layer_surface_v1* layer = nullptr;
};

// Shared memory for one frame of one surface.
struct LayerSurface::Buffer {
    int fd = -1;
    void* pixels = MAP_FAILED;
    std::size_t size = 0;
    wl_shm_pool* pool = nullptr;
    wl_buffer* buffer = nullptr;
    int width = 0, height = 0, stride = 0;
    bool busy = false;  // the compositor holds it
    PixelRect drawn;
    ~Buffer() {
        if (buffer) wl_buffer_destroy(buffer);
        if (pool) wl_shm_pool_destroy(pool);
        if (pixels != MAP_FAILED) munmap(pixels, size);
        if (fd >= 0) ::close(fd);
    }
};

namespace {

using Globals = LayerShellConnection::Globals;

const zxdg_output_v1_listener kXdgOutputListener = {
    [](void* data, zxdg_output_v1*, int32_t x, int32_t y) {
        auto& logical = static_cast<OutputState*>(data)->info.logical;
        logical.x = x;
        logical.y = y;
    },
    [](void* data, zxdg_output_v1*, int32_t width, int32_t height) {
        auto& logical = static_cast<OutputState*>(data)->info.logical;
        logical.width = width;
        logical.height = height;
    },
    [](void*, zxdg_output_v1*) {},
    [](void* data, zxdg_output_v1*, const char* name) {
        static_cast<OutputState*>(data)->info.name = name ? name : "";
    },
    [](void*, zxdg_output_v1*, const char*) {},
};

// wl_output's own events only for the scale; `done` closes each change, xdg-output's included.

// Events of later versions than we bind are never sent: their entries stay empty.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
const wl_output_listener kOutputListener = {
    .geometry = [](void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                   const char*, int32_t) {},
    .mode = [](void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {},
    .done = [](void* data, wl_output*) { static_cast<Globals*>(data)->outputsChanged(); },
    .scale =
        [](void* data, wl_output* output, int32_t factor) {
            auto* g = static_cast<Globals*>(data);
            for (auto& o : g->outputs)
                if (o->output == output) o->info.scale = std::max(1, factor);
        },
};

void watchOutput(Globals& g, OutputState& output) {
    if (!g.xdgOutputs || output.xdg) return;
    output.xdg = zxdg_output_manager_v1_get_xdg_output(g.xdgOutputs, output.output);
    zxdg_output_v1_add_listener(output.xdg, &kXdgOutputListener, &output);
}

void destroyOutput(OutputState& output) {
    if (output.xdg) zxdg_output_v1_destroy(output.xdg);
    if (output.output) wl_output_destroy(output.output);
}

LayerSurface* surfaceOf(Globals& g, wl_surface* surface) {
    auto it = g.surfaces.find(surface);
    return it == g.surfaces.end() ? nullptr : it->second;
}

// Version 3 of the seat: these five events are all a pointer sends.
const wl_pointer_listener kPointerListener = {
    .enter =
        [](void* data, wl_pointer*, uint32_t, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
            auto* g = static_cast<Globals*>(data);
            g->pointerFocus = surface;
            g->pointerAt = {wl_fixed_to_double(x), wl_fixed_to_double(y)};
        },
    .leave = [](void* data, wl_pointer*, uint32_t,
                wl_surface*) { static_cast<Globals*>(data)->pointerFocus = nullptr; },
    .motion =
        [](void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
            static_cast<Globals*>(data)->pointerAt = {wl_fixed_to_double(x), wl_fixed_to_double(y)};
        },
    .button =
        [](void* data, wl_pointer*, uint32_t, uint32_t, uint32_t button, uint32_t state) {
            auto* g = static_cast<Globals*>(data);
            if (button != kLeftButton || state != WL_POINTER_BUTTON_STATE_RELEASED) return;
            LayerSurface* surface = surfaceOf(*g, g->pointerFocus);
            if (surface && surface->onClick) surface->onClick(g->pointerAt);
        },
    .axis = [](void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {},
};
#pragma GCC diagnostic pop

// The pointer comes and goes with the seat's pointing devices (a virtual one included).
const wl_seat_listener kSeatListener = {
    [](void* data, wl_seat* seat, uint32_t capabilities) {
        auto* g = static_cast<Globals*>(data);
        const bool has = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
        if (has && !g->pointer) {
            g->pointer = wl_seat_get_pointer(seat);
            wl_pointer_add_listener(g->pointer, &kPointerListener, g);
        } else if (!has && g->pointer) {
            wl_pointer_release(g->pointer);
            g->pointer = nullptr;
            g->pointerFocus = nullptr;
        }
    },
    [](void*, wl_seat*, const char*) {},
};

const wl_registry_listener kRegistryListener = {
    [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
        auto* g = static_cast<Globals*>(data);
        const std::string_view iface(interface);
        auto bind = [&](const wl_interface* type, std::uint32_t highest) {
            return wl_registry_bind(registry, name, type, std::min(version, highest));
        };
        if (iface == wl_compositor_interface.name && !g->compositor) {
            g->compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
        } else if (iface == wl_shm_interface.name && !g->shm) {
            g->shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
        } else if (iface == zwlr_layer_shell_v1_interface.name && !g->layerShell) {
            g->layerShell =
                static_cast<zwlr_layer_shell_v1*>(bind(&zwlr_layer_shell_v1_interface, 4));
        } else if (iface == zxdg_output_manager_v1_interface.name && !g->xdgOutputs) {
            g->xdgOutputs =
                static_cast<zxdg_output_manager_v1*>(bind(&zxdg_output_manager_v1_interface, 3));
            for (auto& o : g->outputs) watchOutput(*g, *o);
        } else if (iface == wl_seat_interface.name && !g->seat) {
            g->seat = static_cast<wl_seat*>(bind(&wl_seat_interface, 3));
            wl_seat_add_listener(g->seat, &kSeatListener, g);
        } else if (iface == wl_output_interface.name) {
            auto output = std::make_unique<OutputState>();
            output->global = name;
            output->info.id = name;
            output->output = static_cast<wl_output*>(bind(&wl_output_interface, 2));
            wl_output_add_listener(output->output, &kOutputListener, g);
            watchOutput(*g, *output);
            g->outputs.push_back(std::move(output));
        }
    },
    [](void* data, wl_registry*, uint32_t name) {
        auto* g = static_cast<Globals*>(data);
        auto it = std::find_if(g->outputs.begin(), g->outputs.end(),
                               [&](const auto& o) { return o->global == name; });
        if (it == g->outputs.end()) return;
        destroyOutput(**it);
        g->outputs.erase(it);
        g->outputsChanged();
    },
};

const wl_callback_listener kSyncListener = {
    [](void* data, wl_callback* callback, uint32_t) {
        auto* g = static_cast<Globals*>(data);
        auto it = g->syncs.find(callback);
        wl_callback_destroy(callback);
        if (it == g->syncs.end()) return;
        auto done = std::move(it->second);
        g->syncs.erase(it);
        if (done) done();
    },
};

}  // namespace

struct LayerSurfaceEvents {
    static void configure(void* data, zwlr_layer_surface_v1*, uint32_t serial, uint32_t width,
                          uint32_t height) {
        static_cast<LayerSurface*>(data)->configure(serial, width, height);
    }
    static void closed(void* data, zwlr_layer_surface_v1*) {
        static_cast<LayerSurface*>(data)->close();
    }
};

namespace {

const zwlr_layer_surface_v1_listener kLayerSurfaceListener = {
    LayerSurfaceEvents::configure,
    LayerSurfaceEvents::closed,
};

const wl_buffer_listener kBufferListener = {
    [](void* data, wl_buffer*) { static_cast<LayerSurface::Buffer*>(data)->busy = false; },
};

int whole(double v) {
    return static_cast<int>(std::lround(v));
}

}  // namespace

// --- LayerShellConnection -----------------------------------------------------------------

std::unique_ptr<LayerShellConnection> LayerShellConnection::connect() {
    wl_display* display = connectOwnDisplay();
    std::unique_ptr<LayerShellConnection> self(new LayerShellConnection(display));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // The first round brings the globals, the second the outputs' positions, names and scales.
    if (!self->roundtrip(deadline) || !self->roundtrip(deadline))
        throw std::runtime_error("the Wayland compositor does not answer");
    const auto& g = *self->globals_;
    if (!g.compositor || !g.shm || !g.layerShell || !g.xdgOutputs)
        throw std::runtime_error("the compositor offers no wlr-layer-shell, xdg-output or wl_shm");
    return self;
}

LayerShellConnection::LayerShellConnection(wl_display* display)
    : display_(display), globals_(std::make_unique<Globals>()) {
    globals_->owner = this;
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &kRegistryListener, globals_.get());
}

LayerShellConnection::~LayerShellConnection() {
    auto& g = *globals_;
    for (auto& [callback, done] : g.syncs) wl_callback_destroy(callback);
    for (auto& o : g.outputs) destroyOutput(*o);
    if (g.pointer) wl_pointer_release(g.pointer);
    if (g.seat) wl_seat_destroy(g.seat);
    if (g.xdgOutputs) zxdg_output_manager_v1_destroy(g.xdgOutputs);
    if (g.layerShell) zwlr_layer_shell_v1_destroy(g.layerShell);
    if (g.shm) wl_shm_destroy(g.shm);
    if (g.compositor) wl_compositor_destroy(g.compositor);
    if (registry_) wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
}

int LayerShellConnection::fd() const {
    return wl_display_get_fd(display_);
}

bool LayerShellConnection::dispatch() {
    while (wl_display_prepare_read(display_) != 0) {
        if (wl_display_dispatch_pending(display_) < 0) return false;
    }
    pollfd p{fd(), POLLIN, 0};
    if (::poll(&p, 1, 0) > 0) {
        if (wl_display_read_events(display_) != 0) return false;
    } else {
        wl_display_cancel_read(display_);
    }
    return wl_display_dispatch_pending(display_) >= 0 && flush();
}

bool LayerShellConnection::flush() {
    // A full socket keeps the rest for the next flush.
    return wl_display_flush(display_) >= 0 || errno == EAGAIN;
}

bool LayerShellConnection::roundtrip(std::chrono::steady_clock::time_point deadline) {
    return sway::roundtrip(display_, deadline);
}

void LayerShellConnection::sync(std::function<void()> done) {
    wl_callback* callback = wl_display_sync(display_);
    globals_->syncs.emplace(callback, std::move(done));
    wl_callback_add_listener(callback, &kSyncListener, globals_.get());
    flush();
}

std::vector<LayerOutput> LayerShellConnection::outputs() const {
    std::vector<LayerOutput> out;
    for (const auto& o : globals_->outputs) out.push_back(o->info);
    return out;
}

std::unique_ptr<LayerSurface> LayerShellConnection::createSurface(LayerSurfaceOptions options) {
    auto& g = *globals_;
    auto it = std::find_if(g.outputs.begin(), g.outputs.end(),
                           [&](const auto& o) { return o->global == options.output; });
    if (it == g.outputs.end()) throw std::runtime_error("no such output");
    wl_output* output = (*it)->output;
    std::unique_ptr<LayerSurface> surface(new LayerSurface(*this, std::move(options)));
    auto& h = *surface->handles_;
    const auto& o = surface->options_;
    h.surface = wl_compositor_create_surface(g.compositor);
    g.surfaces[h.surface] = surface.get();
    wl_region* input = wl_compositor_create_region(g.compositor);
    for (const Rect& r : o.inputRegion)
        wl_region_add(input, whole(r.x), whole(r.y), whole(r.width), whole(r.height));
    wl_surface_set_input_region(h.surface, input);
    wl_region_destroy(input);
    wl_surface_set_buffer_scale(h.surface, std::max(1, o.scale));
    h.layer = zwlr_layer_shell_v1_get_layer_surface(
        g.layerShell, h.surface, output, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, o.role.c_str());
    if (o.area) {
        zwlr_layer_surface_v1_set_anchor(
            h.layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
        zwlr_layer_surface_v1_set_size(h.layer, static_cast<uint32_t>(whole(o.area->width)),
                                       static_cast<uint32_t>(whole(o.area->height)));
        zwlr_layer_surface_v1_set_margin(h.layer, whole(o.area->y), 0, 0, whole(o.area->x));
    } else {
        zwlr_layer_surface_v1_set_anchor(
            h.layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                         ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        zwlr_layer_surface_v1_set_size(h.layer, 0, 0);
    }
    // Placed against the output's edges, whatever panels reserve; reserving nothing itself.
    zwlr_layer_surface_v1_set_exclusive_zone(h.layer, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        h.layer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    zwlr_layer_surface_v1_add_listener(h.layer, &kLayerSurfaceListener, surface.get());
    // The first commit carries no buffer: the compositor answers with the size to draw.
    wl_surface_commit(h.surface);
    flush();
    return surface;
}

// --- LayerSurface -------------------------------------------------------------------------

LayerSurface::LayerSurface(LayerShellConnection& connection, LayerSurfaceOptions options)
    : connection_(connection),
      options_(std::move(options)),
      handles_(std::make_unique<Handles>()) {}

LayerSurface::~LayerSurface() {
    auto& g = *connection_.globals_;
    g.surfaces.erase(handles_->surface);
    if (g.pointerFocus == handles_->surface) g.pointerFocus = nullptr;
    buffers_.clear();
    if (handles_->layer) zwlr_layer_surface_v1_destroy(handles_->layer);
    if (handles_->surface) wl_surface_destroy(handles_->surface);
    connection_.flush();
}

void LayerSurface::configure(std::uint32_t serial, std::uint32_t width, std::uint32_t height) {
    zwlr_layer_surface_v1_ack_configure(handles_->layer, serial);
    Size size{double(width), double(height)};
    if (size.width <= 0 && options_.area) size.width = options_.area->width;
    if (size.height <= 0 && options_.area) size.height = options_.area->height;
    if (size.width <= 0 || size.height <= 0) return;
    if (!(size == size_)) {
        buffers_.clear();  // the compositor keeps its own copy of what it shows
        size_ = size;
        shown_ = {0, 0, whole(size.width) * std::max(1, options_.scale),
                  whole(size.height) * std::max(1, options_.scale)};
    }
    // A configured surface shows only once a buffer is committed.
    paint();
}

void LayerSurface::close() {
    closed_ = true;
    if (onClosed) onClosed();
}

LayerSurface::Buffer* LayerSurface::freeBuffer() {
    const int scale = std::max(1, options_.scale);
    const int width = whole(size_.width) * scale, height = whole(size_.height) * scale;
    Buffer* found = nullptr;
    for (auto& b : buffers_) {
        if (!b->busy && b->width == width && b->height == height) {
            found = b.get();
            break;
        }
    }
    // Extra buffers made while the compositor held the others go once it has let them go.
    std::erase_if(buffers_, [&](const auto& b) {
        return b.get() != found && !b->busy && buffers_.size() > kKeptBuffers;
    });
    if (found) return found;
    auto buffer = std::make_unique<Buffer>();
    buffer->width = width;
    buffer->height = height;
    buffer->stride = width * 4;
    buffer->size = static_cast<std::size_t>(buffer->stride) * static_cast<std::size_t>(height);
    buffer->fd = memfd_create("nuvrel-overlay", MFD_CLOEXEC);
    if (buffer->fd < 0 || ftruncate(buffer->fd, static_cast<off_t>(buffer->size)) != 0)
        return nullptr;
    buffer->pixels = mmap(nullptr, buffer->size, PROT_READ | PROT_WRITE, MAP_SHARED, buffer->fd, 0);
    if (buffer->pixels == MAP_FAILED) return nullptr;
    buffer->pool = wl_shm_create_pool(connection_.globals_->shm, buffer->fd,
                                      static_cast<int32_t>(buffer->size));
    buffer->buffer = wl_shm_pool_create_buffer(buffer->pool, 0, width, height, buffer->stride,
                                               WL_SHM_FORMAT_ARGB8888);
    wl_buffer_add_listener(buffer->buffer, &kBufferListener, buffer.get());
    buffers_.push_back(std::move(buffer));
    return buffers_.back().get();  // a fresh memfd reads as zeros: fully transparent
}

void LayerSurface::paint() {
    if (closed_) return;
    if (!configured()) return;  // the configure event paints
    Buffer* buffer = freeBuffer();
    if (!buffer || !draw) return;
    Canvas canvas{static_cast<std::uint8_t*>(buffer->pixels),
                  buffer->width,
                  buffer->height,
                  buffer->stride,
                  std::max(1, options_.scale),
                  buffer->drawn};
    std::vector<PixelRect> damage = draw(canvas);
    buffer->drawn = canvas.drawn;
    // The compositor may keep its copy of the last frame and update only what is damaged: what
    // that frame showed changes too, whatever this buffer held before.
    damage.push_back(shown_);
    shown_ = canvas.drawn;
    wl_surface_attach(handles_->surface, buffer->buffer, 0, 0);
    const bool bufferDamage = wl_surface_get_version(handles_->surface) >= 4;
    for (const PixelRect& r : damage) {
        if (r.empty()) continue;
        if (bufferDamage) {
            wl_surface_damage_buffer(handles_->surface, r.x, r.y, r.width, r.height);
        } else {
            wl_surface_damage(handles_->surface, 0, 0, INT32_MAX, INT32_MAX);
        }
    }
    wl_surface_commit(handles_->surface);
    buffer->busy = true;
    connection_.flush();
}

}  // namespace nuvrel::sway
