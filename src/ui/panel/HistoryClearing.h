#pragma once
// The dashboard's "Clear history": a first press asks for confirmation, the second clears the
// recorded questions and says how it went. Learned mappings are not history and stay.

#include <functional>
#include <string>

namespace nuvrel {

class HistoryClearing {
  public:
    enum class State { idle, confirming, cleared, failed };

    // `clear` forgets the history (SupabaseLogger::clearHistory); false when it could not.
    explicit HistoryClearing(std::function<bool()> clear) : clear_(std::move(clear)) {}

    State state() const { return state_; }
    // "Clear history": asks first.
    void request();
    // The confirmation's two answers; each does nothing unless confirmation was asked.
    void confirm();
    void cancel();
    // What the dashboard shows under the button: the question, or the outcome.
    std::string text() const;

  private:
    std::function<bool()> clear_;
    State state_ = State::idle;
};

}  // namespace nuvrel
