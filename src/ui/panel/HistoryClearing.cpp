#include "ui/panel/HistoryClearing.h"
#include "core/UserTexts.h"

namespace nuvrel {

void HistoryClearing::request() {
    state_ = State::confirming;
}

void HistoryClearing::confirm() {
    if (state_ != State::confirming) return;
    state_ = store_ && store_->clearHistory() ? State::cleared : State::failed;
}

void HistoryClearing::cancel() {
    if (state_ == State::confirming) state_ = State::idle;
}

std::string HistoryClearing::text() const {
    switch (state_) {
        case State::idle:
            return {};
        case State::confirming:
            return texts::clearHistoryQuestion;
        case State::cleared:
            return texts::historyCleared;
        case State::failed:
            return texts::historyNotCleared;
    }
    return {};
}

}  // namespace nuvrel
