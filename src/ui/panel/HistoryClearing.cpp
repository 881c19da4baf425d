#include "ui/panel/HistoryClearing.h"

namespace nuvrel {

void HistoryClearing::request() {
    state_ = State::confirming;
}

void HistoryClearing::confirm() {
    if (state_ != State::confirming) return;
    state_ = clear_ && clear_() ? State::cleared : State::failed;
}

void HistoryClearing::cancel() {
    if (state_ == State::confirming) state_ = State::idle;
}

std::string HistoryClearing::text() const {
    switch (state_) {
        case State::idle:
            return {};
        case State::confirming:
            return "Forget every question recorded on this computer?";
        case State::cleared:
            return "History cleared";
        case State::failed:
            return "Could not clear the history";
    }
    return {};
}

}  // namespace nuvrel
