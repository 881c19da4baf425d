#pragma once
// Cancellable work on its own worker thread. cancel() only marks the task; the task checks its
// token at the points that matter and throws CancellationError there.

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

#include "core/runtime/CancelToken.h"
#include "core/runtime/Clock.h"

namespace nuvrel {

struct TaskState {
    std::shared_ptr<CancelState> cancel = std::make_shared<CancelState>();
    std::mutex mutex;
    std::condition_variable finishedCv;
    bool finished = false;
    std::exception_ptr error;
};

class TaskHandle {
  public:
    TaskHandle() = default;
    explicit TaskHandle(std::shared_ptr<TaskState> state) : state_(std::move(state)) {}

    bool valid() const { return state_ != nullptr; }
    void cancel() const {
        if (state_) state_->cancel->cancel();
    }
    bool isCancelled() const { return state_ && state_->cancel->isCancelled(); }
    bool isFinished() const;
    // Blocks until the task has returned. Never call from a thread the task waits for.
    void wait() const;
    // wait(), then rethrows what the task threw, if anything.
    void get() const;
    std::exception_ptr error() const;

  private:
    std::shared_ptr<TaskState> state_;
};

// Starts `work` on a new worker thread with a token on `clock`. Exceptions thrown by the work
// are kept in the handle (a CancellationError is the normal end of a cancelled task).
TaskHandle spawnTask(const Clock& clock, std::function<void(const CancelToken&)> work);

}  // namespace nuvrel
