#pragma once
// Handlers that run on their main queue each time something happens. `notify()` may be called
// from any thread (an adapter's event thread); a handler whose subscription ended before its
// turn came does not run.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "core/runtime/MainQueue.h"
#include "core/runtime/Observable.h"

namespace nuvrel {

class QueuedNotifier {
  public:
    [[nodiscard]] Subscription subscribe(MainQueue& queue, std::function<void()> handler);
    // Posts every subscribed handler to its queue.
    void notify();
    bool hasSubscribers() const;

  private:
    struct Entry {
        MainQueue* queue;
        std::function<void()> handler;
        std::atomic<bool> live{true};
    };
    struct Shared {
        mutable std::mutex mutex;
        std::map<std::uint64_t, std::shared_ptr<Entry>> entries;
        std::uint64_t next = 1;
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace nuvrel
