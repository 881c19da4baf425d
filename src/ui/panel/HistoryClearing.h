#pragma once
// The dashboard's "Clear history": a first press asks for confirmation, the second clears the
// recorded questions and says how it went. Learned mappings are not history and stay.

#include <memory>
#include <string>

namespace nuvrel {

// Where the recorded questions are kept.
class HistoryStore {
  public:
    virtual ~HistoryStore() = default;
    // Forgets every recorded question; false when it could not.
    virtual bool clearHistory() = 0;
};

class HistoryClearing {
  public:
    enum class State { idle, confirming, cleared, failed };

    explicit HistoryClearing(std::shared_ptr<HistoryStore> store) : store_(std::move(store)) {}

    State state() const { return state_; }
    // "Clear history": asks first.
    void request();
    // The confirmation's two answers; each does nothing unless confirmation was asked.
    void confirm();
    void cancel();
    // What the dashboard shows under the button: the question, or the outcome.
    std::string text() const;

  private:
    std::shared_ptr<HistoryStore> store_;
    State state_ = State::idle;
};

}  // namespace nuvrel
