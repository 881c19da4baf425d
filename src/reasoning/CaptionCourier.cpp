#include "reasoning/CaptionCourier.h"

#include <mutex>
#include <optional>
#include <utility>

namespace nuvrel {

struct CaptionCourier::State {
    State(Deliver d, CancelToken t) : deliver(std::move(d)), token(std::move(t)) {}
    const Deliver deliver;
    const CancelToken token;
    std::mutex mutex;
    std::optional<std::string> waiting;
    std::string lastSent;
    bool running = false;  // a drain is started and has not yet found the queue empty
    bool closed = false;
};

CaptionCourier::CaptionCourier(Deliver deliver, RunDetached runDetached, CancelToken token)
    : state_(std::make_shared<State>(std::move(deliver), std::move(token))),
      runDetached_(std::move(runDetached)) {}

CaptionCourier::~CaptionCourier() {
    close();
}

void CaptionCourier::send(const std::string& caption) {
    if (!state_->deliver) return;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->closed || caption == state_->lastSent) return;
        state_->lastSent = caption;
        state_->waiting = caption;
        if (state_->running) return;
        state_->running = true;
    }
    runDetached_([state = state_] { drain(state); });
}

void CaptionCourier::close() {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    state_->waiting.reset();
}

void CaptionCourier::drain(const std::shared_ptr<State>& state) {
    for (;;) {
        std::string caption;
        {
            std::lock_guard lock(state->mutex);
            if (!state->waiting || state->closed || state->token.isCancelled()) {
                state->waiting.reset();
                state->running = false;
                return;
            }
            caption = std::move(*state->waiting);
            state->waiting.reset();
        }
        try {
            state->deliver(caption);
        } catch (...) {
        }
    }
}

}  // namespace nuvrel
