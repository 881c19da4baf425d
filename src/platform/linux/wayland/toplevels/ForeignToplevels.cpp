#include "platform/linux/wayland/toplevels/ForeignToplevels.h"

#include <poll.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <wayland-client.h>

#include "platform/linux/wayland/client/WaylandClient.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace nuvrel::sway {

std::optional<Toplevel> activatedToplevel(const std::vector<Toplevel>& toplevels) {
    for (const auto& t : toplevels)
        if (t.activated) return t;
    return std::nullopt;
}

namespace {

// The protocol sends a window's changes one by one and then `done`: they count from there.
struct Handle {
    zwlr_foreign_toplevel_handle_v1* handle = nullptr;
    Toplevel pending;
    Toplevel current;
    bool announced = false;  // a first `done` came
};

}  // namespace

struct ForeignToplevels::State {
    zwlr_foreign_toplevel_manager_v1* manager = nullptr;
    std::vector<std::unique_ptr<Handle>> handles;
    bool finished = false;
};

namespace {

Handle* handleOf(void* data) {
    return static_cast<Handle*>(data);
}

bool hasActivated(wl_array* states) {
    const auto* begin = static_cast<const std::uint32_t*>(states->data);
    const auto* end = begin + states->size / sizeof(std::uint32_t);
    return std::find(begin, end, ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) != end;
}

const zwlr_foreign_toplevel_handle_v1_listener kHandleListener = {
    [](void* data, zwlr_foreign_toplevel_handle_v1*, const char* title) {
        handleOf(data)->pending.title = title ? title : "";
    },
    [](void* data, zwlr_foreign_toplevel_handle_v1*, const char* appId) {
        handleOf(data)->pending.appId = appId ? appId : "";
    },
    [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},
    [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},
    [](void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
        handleOf(data)->pending.activated = hasActivated(states);
    },
    [](void* data, zwlr_foreign_toplevel_handle_v1*) {
        auto* h = handleOf(data);
        h->current = h->pending;
        h->announced = true;
    },
    // `closed`: the entry goes at the next question, where the list is read under the lock.
    [](void* data, zwlr_foreign_toplevel_handle_v1* handle) {
        auto* h = handleOf(data);
        zwlr_foreign_toplevel_handle_v1_destroy(handle);
        h->handle = nullptr;
    },
    [](void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {},
};

const zwlr_foreign_toplevel_manager_v1_listener kManagerListener = {
    [](void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
        auto* state = static_cast<ForeignToplevels::State*>(data);
        auto entry = std::make_unique<Handle>();
        entry->handle = handle;
        zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kHandleListener, entry.get());
        state->handles.push_back(std::move(entry));
    },
    [](void* data, zwlr_foreign_toplevel_manager_v1*) {
        static_cast<ForeignToplevels::State*>(data)->finished = true;
    },
};

const wl_registry_listener kRegistryListener = {
    [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
        auto* state = static_cast<ForeignToplevels::State*>(data);
        if (!state->manager &&
            std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0) {
            state->manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_foreign_toplevel_manager_v1_interface, 1));
            zwlr_foreign_toplevel_manager_v1_add_listener(state->manager, &kManagerListener, state);
        }
    },
    [](void*, wl_registry*, uint32_t) {},
};

using Clock = std::chrono::steady_clock;

}  // namespace

ForeignToplevels::ForeignToplevels(wl_display* display)
    : display_(display), state_(std::make_unique<State>()) {}

std::unique_ptr<ForeignToplevels> ForeignToplevels::connect() {
    std::unique_ptr<ForeignToplevels> self(new ForeignToplevels(connectOwnDisplay()));
    self->registry_ = wl_display_get_registry(self->display_);
    wl_registry_add_listener(self->registry_, &kRegistryListener, self->state_.get());
    // The globals, then the toplevels the manager announces on binding.
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    if (!roundtrip(self->display_, deadline))
        throw std::runtime_error("the Wayland compositor did not answer");
    if (!self->state_->manager)
        throw std::runtime_error("the compositor offers no wlr-foreign-toplevel-management");
    if (!roundtrip(self->display_, deadline))
        throw std::runtime_error("the Wayland compositor did not answer");
    return self;
}

ForeignToplevels::~ForeignToplevels() {
    stopping_ = true;
    if (watcher_.joinable()) watcher_.join();
    for (auto& h : state_->handles)
        if (h->handle) zwlr_foreign_toplevel_handle_v1_destroy(h->handle);
    if (state_->manager) zwlr_foreign_toplevel_manager_v1_destroy(state_->manager);
    if (registry_) wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
}

std::optional<std::vector<Toplevel>> ForeignToplevels::toplevels() {
    std::lock_guard lock(mutex_);
    if (state_->finished) return std::nullopt;
    if (!roundtrip(display_, Clock::now() + std::chrono::seconds(1))) return std::nullopt;
    std::erase_if(state_->handles, [](const auto& h) { return h->handle == nullptr; });
    std::vector<Toplevel> out;
    for (const auto& h : state_->handles)
        if (h->announced) out.push_back(h->current);
    return out;
}

std::optional<std::string> ForeignToplevels::activatedAppIdLocked() const {
    for (const auto& h : state_->handles)
        if (h->handle && h->announced && h->current.activated) return h->current.appId;
    return std::nullopt;
}

void ForeignToplevels::watchActivation(std::function<void()> changed) {
    std::lock_guard lock(mutex_);
    if (watcher_.joinable()) return;
    changed_ = std::move(changed);
    lastActivated_ = activatedAppIdLocked();
    watcher_ = std::thread([this] { watch(); });
}

// Wakes when the compositor has sent something (or a question read it first: then the round
// trip finds nothing new), and a few times a second to see whether to stop.
void ForeignToplevels::watch() {
    while (!stopping_) {
        pollfd p{wl_display_get_fd(display_), POLLIN, 0};
        const int ready = ::poll(&p, 1, 200);
        if (ready <= 0) continue;
        {
            std::lock_guard lock(mutex_);
            if (state_->finished || !roundtrip(display_, Clock::now() + std::chrono::seconds(1)))
                return;  // the compositor went away: no switches to report any more
            auto now = activatedAppIdLocked();
            if (now == lastActivated_) continue;
            lastActivated_ = std::move(now);
        }
        changed_();
    }
}

}  // namespace nuvrel::sway
