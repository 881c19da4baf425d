#include "linux/WaylandTestSupport.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string_view>

#include <wayland-client.h>

#include "platform/linux/wayland/client/WaylandClient.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace nuvrel::test {

struct VirtualPointer::Globals {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    zwlr_virtual_pointer_manager_v1* manager = nullptr;
    zwlr_virtual_pointer_v1* pointer = nullptr;
};

namespace {

const wl_registry_listener kRegistryListener = {
    [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
        auto* g = static_cast<VirtualPointer::Globals*>(data);
        const std::string_view iface(interface);
        if (iface == wl_seat_interface.name && !g->seat) {
            g->seat =
                static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        } else if (iface == zwlr_virtual_pointer_manager_v1_interface.name && !g->manager) {
            g->manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
        }
    },
    [](void*, wl_registry*, uint32_t) {},
};

std::uint32_t nowMs() {
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

}  // namespace

VirtualPointer::VirtualPointer(Size layout)
    : globals_(std::make_unique<Globals>()), layout_(layout) {
    auto& g = *globals_;
    g.display = sway::connectOwnDisplay();
    g.registry = wl_display_get_registry(g.display);
    wl_registry_add_listener(g.registry, &kRegistryListener, &g);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    if (!sway::roundtrip(g.display, deadline) || !g.seat || !g.manager)
        throw std::runtime_error("the compositor offers no virtual pointer");
    g.pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(g.manager, g.seat);
    sway::roundtrip(g.display, deadline);
}

VirtualPointer::~VirtualPointer() {
    auto& g = *globals_;
    if (g.pointer) zwlr_virtual_pointer_v1_destroy(g.pointer);
    if (g.manager) zwlr_virtual_pointer_manager_v1_destroy(g.manager);
    if (g.seat) wl_seat_destroy(g.seat);
    if (g.registry) wl_registry_destroy(g.registry);
    wl_display_disconnect(g.display);
}

void VirtualPointer::click(Point at) {
    auto& g = *globals_;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    zwlr_virtual_pointer_v1_motion_absolute(
        g.pointer, nowMs(), static_cast<std::uint32_t>(at.x), static_cast<std::uint32_t>(at.y),
        static_cast<std::uint32_t>(layout_.width), static_cast<std::uint32_t>(layout_.height));
    zwlr_virtual_pointer_v1_frame(g.pointer);
    sway::roundtrip(g.display, deadline);
    for (auto state : {WL_POINTER_BUTTON_STATE_PRESSED, WL_POINTER_BUTTON_STATE_RELEASED}) {
        zwlr_virtual_pointer_v1_button(g.pointer, nowMs(), BTN_LEFT, state);
        zwlr_virtual_pointer_v1_frame(g.pointer);
        sway::roundtrip(g.display, deadline);
    }
}

}  // namespace nuvrel::test
