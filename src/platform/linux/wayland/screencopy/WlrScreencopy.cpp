#include "platform/linux/wayland/screencopy/WlrScreencopy.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

#include <wayland-client.h>

#include "platform/linux/wayland/client/WaylandClient.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace nuvrel::sway {

using Clock = std::chrono::steady_clock;

struct WlrScreencopy::Globals {
    wl_shm* shm = nullptr;
    zwlr_screencopy_manager_v1* screencopy = nullptr;
    zxdg_output_manager_v1* xdgOutputs = nullptr;
    std::vector<std::unique_ptr<Output>> outputs;
};

namespace {

void watchOutput(zxdg_output_manager_v1* manager, WlrScreencopy::Output& output);

const zxdg_output_v1_listener kXdgOutputListener = {
    [](void* data, zxdg_output_v1*, int32_t x, int32_t y) {
        auto* area = &static_cast<WlrScreencopy::Output*>(data)->area;
        area->logical.x = x;
        area->logical.y = y;
    },
    [](void* data, zxdg_output_v1*, int32_t width, int32_t height) {
        auto* area = &static_cast<WlrScreencopy::Output*>(data)->area;
        area->logical.width = width;
        area->logical.height = height;
    },
    [](void*, zxdg_output_v1*) {},
    [](void* data, zxdg_output_v1*, const char* name) {
        static_cast<WlrScreencopy::Output*>(data)->area.name = name ? name : "";
    },
    [](void*, zxdg_output_v1*, const char*) {},
};

void watchOutput(zxdg_output_manager_v1* manager, WlrScreencopy::Output& output) {
    if (!manager || output.xdg) return;
    output.xdg = zxdg_output_manager_v1_get_xdg_output(manager, output.output);
    zxdg_output_v1_add_listener(output.xdg, &kXdgOutputListener, &output);
}

void destroyOutput(WlrScreencopy::Output& output) {
    if (output.xdg) zxdg_output_v1_destroy(output.xdg);
    if (output.output) wl_output_destroy(output.output);
}

const wl_registry_listener kRegistryListener = {
    [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
        auto* g = static_cast<WlrScreencopy::Globals*>(data);
        const std::string_view iface(interface);
        if (iface == wl_shm_interface.name && !g->shm) {
            g->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        } else if (iface == zwlr_screencopy_manager_v1_interface.name && !g->screencopy) {
            g->screencopy = static_cast<zwlr_screencopy_manager_v1*>(wl_registry_bind(
                registry, name, &zwlr_screencopy_manager_v1_interface, std::min(version, 3u)));
        } else if (iface == zxdg_output_manager_v1_interface.name && !g->xdgOutputs) {
            g->xdgOutputs = static_cast<zxdg_output_manager_v1*>(wl_registry_bind(
                registry, name, &zxdg_output_manager_v1_interface, std::min(version, 3u)));
            for (auto& o : g->outputs) watchOutput(g->xdgOutputs, *o);
        } else if (iface == wl_output_interface.name) {
            auto output = std::make_unique<WlrScreencopy::Output>();
            output->global = name;
            output->output = static_cast<wl_output*>(
                wl_registry_bind(registry, name, &wl_output_interface, std::min(version, 3u)));
            watchOutput(g->xdgOutputs, *output);
            g->outputs.push_back(std::move(output));
        }
    },
    [](void* data, wl_registry*, uint32_t name) {
        auto* g = static_cast<WlrScreencopy::Globals*>(data);
        auto it = std::find_if(g->outputs.begin(), g->outputs.end(),
                               [&](const auto& o) { return o->global == name; });
        if (it == g->outputs.end()) return;
        destroyOutput(**it);
        g->outputs.erase(it);
    },
};

// One capture's progress, filled by the frame's events.
struct FrameState {
    std::uint32_t format = 0;
    int width = 0, height = 0, stride = 0;
    bool haveBuffer = false;
    bool buffersDone = false;
    bool yInverted = false;
    bool ready = false;
    bool failed = false;
};

const zwlr_screencopy_frame_v1_listener kFrameListener = {
    [](void* data, zwlr_screencopy_frame_v1*, uint32_t format, uint32_t width, uint32_t height,
       uint32_t stride) {
        auto* f = static_cast<FrameState*>(data);
        if (f->haveBuffer || !readableShmFormat(format)) return;
        f->format = format;
        f->width = static_cast<int>(width);
        f->height = static_cast<int>(height);
        f->stride = static_cast<int>(stride);
        f->haveBuffer = true;
    },
    [](void* data, zwlr_screencopy_frame_v1*, uint32_t flags) {
        static_cast<FrameState*>(data)->yInverted =
            (flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
    },
    [](void* data, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {
        static_cast<FrameState*>(data)->ready = true;
    },
    [](void* data, zwlr_screencopy_frame_v1*) { static_cast<FrameState*>(data)->failed = true; },
    [](void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t, uint32_t) {},
    [](void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {},
    [](void* data, zwlr_screencopy_frame_v1*) {
        static_cast<FrameState*>(data)->buffersDone = true;
    },
};

// Shared memory for one frame, released with it.
struct ShmBuffer {
    int fd = -1;
    void* pixels = MAP_FAILED;
    std::size_t size = 0;
    wl_shm_pool* pool = nullptr;
    wl_buffer* buffer = nullptr;
    ~ShmBuffer() {
        if (buffer) wl_buffer_destroy(buffer);
        if (pool) wl_shm_pool_destroy(pool);
        if (pixels != MAP_FAILED) munmap(pixels, size);
        if (fd >= 0) close(fd);
    }
};

}  // namespace

std::unique_ptr<WlrScreencopy> WlrScreencopy::connect() {
    wl_display* display = connectOwnDisplay();
    std::unique_ptr<WlrScreencopy> self(new WlrScreencopy(display));
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    // The first round brings the globals, the second the outputs' positions and names.
    if (!self->roundtrip(deadline) || !self->roundtrip(deadline))
        throw std::runtime_error("the Wayland compositor does not answer");
    if (!self->globals_->shm || !self->globals_->screencopy || !self->globals_->xdgOutputs)
        throw std::runtime_error("the compositor offers no wlr-screencopy, xdg-output or wl_shm");
    return self;
}

WlrScreencopy::WlrScreencopy(wl_display* display)
    : display_(display), globals_(std::make_unique<Globals>()) {
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &kRegistryListener, globals_.get());
}

WlrScreencopy::~WlrScreencopy() {
    for (auto& o : globals_->outputs) destroyOutput(*o);
    if (globals_->xdgOutputs) zxdg_output_manager_v1_destroy(globals_->xdgOutputs);
    if (globals_->screencopy) zwlr_screencopy_manager_v1_destroy(globals_->screencopy);
    if (globals_->shm) wl_shm_destroy(globals_->shm);
    if (registry_) wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
}

bool WlrScreencopy::dispatchUntil(const std::function<bool()>& done, Clock::time_point deadline) {
    return sway::dispatchUntil(display_, done, deadline);
}

bool WlrScreencopy::roundtrip(Clock::time_point deadline) {
    return sway::roundtrip(display_, deadline);
}

std::vector<OutputArea> WlrScreencopy::outputs() {
    std::lock_guard lock(mutex_);
    roundtrip(Clock::now() + std::chrono::seconds(1));
    std::vector<OutputArea> areas;
    for (const auto& o : globals_->outputs) areas.push_back(o->area);
    return areas;
}

ImageRef WlrScreencopy::capture(const Rect& region) {
    std::lock_guard lock(mutex_);
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    if (!roundtrip(deadline)) return nullptr;  // outputs added or moved since the last capture
    std::vector<OutputArea> areas;
    for (const auto& o : globals_->outputs) areas.push_back(o->area);
    auto target = regionOnOutput(areas, region);
    if (!target) return nullptr;

    FrameState state;
    zwlr_screencopy_frame_v1* frame = zwlr_screencopy_manager_v1_capture_output_region(
        globals_->screencopy, 0, globals_->outputs[target->output]->output,
        static_cast<int32_t>(target->local.x), static_cast<int32_t>(target->local.y),
        static_cast<int32_t>(target->local.width), static_cast<int32_t>(target->local.height));
    zwlr_screencopy_frame_v1_add_listener(frame, &kFrameListener, &state);
    const bool announcesAll = zwlr_screencopy_manager_v1_get_version(globals_->screencopy) >= 3;
    ImageRef image;
    ShmBuffer shm;
    if (dispatchUntil(
            [&] { return state.failed || (announcesAll ? state.buffersDone : state.haveBuffer); },
            deadline) &&
        !state.failed && state.haveBuffer) {
        shm.size = static_cast<std::size_t>(state.stride) * static_cast<std::size_t>(state.height);
        shm.fd = memfd_create("nuvrel-screencopy", MFD_CLOEXEC);
        if (shm.fd >= 0 && ftruncate(shm.fd, static_cast<off_t>(shm.size)) == 0)
            shm.pixels = mmap(nullptr, shm.size, PROT_READ | PROT_WRITE, MAP_SHARED, shm.fd, 0);
        if (shm.pixels != MAP_FAILED) {
            shm.pool = wl_shm_create_pool(globals_->shm, shm.fd, static_cast<int32_t>(shm.size));
            shm.buffer = wl_shm_pool_create_buffer(shm.pool, 0, state.width, state.height,
                                                   state.stride, state.format);
            zwlr_screencopy_frame_v1_copy(frame, shm.buffer);
            if (dispatchUntil([&] { return state.ready || state.failed; }, deadline) &&
                state.ready) {
                image =
                    imageFromShm(state.format, state.width, state.height, state.stride,
                                 std::span(static_cast<const std::uint8_t*>(shm.pixels), shm.size),
                                 state.yInverted);
            }
        }
    }
    zwlr_screencopy_frame_v1_destroy(frame);
    return image;
}

}  // namespace nuvrel::sway
