#include "backend/TokenRefreshCoordinator.h"

namespace nuvrel {

std::string TokenRefreshCoordinator::refresh(const std::function<std::string()>& operation) {
    std::promise<std::string> promise;
    std::shared_future<std::string> finished;
    {
        std::unique_lock lock(mutex_);
        if (inflight_) {
            auto running = *inflight_;
            ++waiting_;
            lock.unlock();
            running.wait();
            lock.lock();
            --waiting_;
            lock.unlock();
            return running.get();
        }
        finished = promise.get_future().share();
        inflight_ = finished;
    }
    try {
        promise.set_value(operation());
    } catch (...) {
        promise.set_exception(std::current_exception());
    }
    {
        std::lock_guard lock(mutex_);
        inflight_.reset();
    }
    return finished.get();
}

std::size_t TokenRefreshCoordinator::waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

bool TokenRefreshCoordinator::hasInflight() const {
    std::lock_guard lock(mutex_);
    return inflight_.has_value();
}

}  // namespace nuvrel
