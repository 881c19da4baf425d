#include "platform/linux/wayland/client/WaylandClient.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include <wayland-client.h>

#include "platform/linux/wayland/SwayIpc.h"

namespace nuvrel::sway {

wl_display* connectOwnDisplay() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!name || !*name || std::strchr(name, '/'))
        throw std::runtime_error("WAYLAND_DISPLAY is not a display name in the runtime folder");
    const std::string path = std::string(runtime ? runtime : "") + "/" + name;
    checkedSocketPath(path.c_str(), runtime, ::getuid());  // throws SwayIpcError
    wl_display* display = wl_display_connect(name);
    if (!display) throw std::runtime_error("cannot connect to the Wayland display");
    return display;
}

bool dispatchUntil(wl_display* display, const std::function<bool()>& done,
                   WaylandDeadline deadline) {
    while (!done()) {
        while (wl_display_prepare_read(display) != 0) {
            if (wl_display_dispatch_pending(display) < 0) return false;
        }
        if (done()) {
            wl_display_cancel_read(display);
            return true;
        }
        wl_display_flush(display);
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{wl_display_get_fd(display), POLLIN, 0};
        int ready = left.count() > 0 ? ::poll(&p, 1, static_cast<int>(left.count())) : 0;
        if (ready <= 0) {
            wl_display_cancel_read(display);
            if (ready < 0 && errno == EINTR) continue;
            return false;
        }
        if (wl_display_read_events(display) != 0) return false;
        if (wl_display_dispatch_pending(display) < 0) return false;
    }
    return true;
}

namespace {
const wl_callback_listener kSyncListener = {
    [](void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; },
};
}  // namespace

bool roundtrip(wl_display* display, WaylandDeadline deadline) {
    bool done = false;
    wl_callback* callback = wl_display_sync(display);
    wl_callback_add_listener(callback, &kSyncListener, &done);
    bool ok = dispatchUntil(
        display, [&] { return done; }, deadline);
    wl_callback_destroy(callback);
    return ok;
}

namespace {
const wl_registry_listener kNamesListener = {
    [](void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
        static_cast<std::set<std::string>*>(data)->insert(interface);
    },
    [](void*, wl_registry*, uint32_t) {},
};
}  // namespace

std::set<std::string> offeredInterfaces() {
    wl_display* display = connectOwnDisplay();
    std::set<std::string> names;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kNamesListener, &names);
    const bool answered =
        roundtrip(display, std::chrono::steady_clock::now() + std::chrono::seconds(2));
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    if (!answered) throw std::runtime_error("the Wayland compositor did not answer");
    return names;
}

}  // namespace nuvrel::sway
