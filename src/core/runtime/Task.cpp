#include "core/runtime/Task.h"

namespace nuvrel {

bool TaskHandle::isFinished() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return state_->finished;
}

void TaskHandle::wait() const {
    if (!state_) return;
    std::unique_lock lock(state_->mutex);
    state_->finishedCv.wait(lock, [&] { return state_->finished; });
}

void TaskHandle::get() const {
    wait();
    if (auto e = error()) std::rethrow_exception(e);
}

std::exception_ptr TaskHandle::error() const {
    if (!state_) return nullptr;
    std::lock_guard lock(state_->mutex);
    return state_->error;
}

TaskHandle spawnTask(const Clock& clock, std::function<void(const CancelToken&)> work) {
    auto state = std::make_shared<TaskState>();
    CancelToken token(state->cancel, clock);
    clock.runDetached([state, token, work = std::move(work)] {
        std::exception_ptr error;
        try {
            work(token);
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard lock(state->mutex);
            state->error = error;
            state->finished = true;
        }
        state->finishedCv.notify_all();
    });
    return TaskHandle(state);
}

}  // namespace nuvrel
