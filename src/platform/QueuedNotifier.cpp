#include "platform/QueuedNotifier.h"

#include <vector>

namespace nuvrel {

Subscription QueuedNotifier::subscribe(MainQueue& queue, std::function<void()> handler) {
    auto entry = std::make_shared<Entry>();
    entry->queue = &queue;
    entry->handler = std::move(handler);
    std::uint64_t id = 0;
    {
        std::lock_guard lock(shared_->mutex);
        id = shared_->next++;
        shared_->entries.emplace(id, entry);
    }
    std::weak_ptr<Shared> weak = shared_;
    return Subscription([weak, id, entry] {
        entry->live = false;
        if (auto shared = weak.lock()) {
            std::lock_guard lock(shared->mutex);
            shared->entries.erase(id);
        }
    });
}

void QueuedNotifier::notify() {
    std::vector<std::shared_ptr<Entry>> entries;
    {
        std::lock_guard lock(shared_->mutex);
        for (auto& [id, entry] : shared_->entries) entries.push_back(entry);
    }
    for (auto& entry : entries) {
        entry->queue->post([entry] {
            if (entry->live) entry->handler();
        });
    }
}

bool QueuedNotifier::hasSubscribers() const {
    std::lock_guard lock(shared_->mutex);
    return !shared_->entries.empty();
}

}  // namespace nuvrel
