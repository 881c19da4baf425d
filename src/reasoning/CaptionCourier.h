#pragma once
// Carries the act loop's streamed captions to the interface away from the loop, one delivery
// at a time. Each streamed caption is the whole text so far, so only the newest one still
// waiting matters: a caption that arrives while another is being delivered replaces any older
// one that waits, and one equal to the caption before it is not sent again. At most one piece of
// detached work runs for a courier at any time, however many fragments the reply has, and an
// older caption is never delivered after a newer one. Once the loop's token is cancelled or the
// courier is closed, nothing more is delivered.

#include <functional>
#include <memory>
#include <string>

#include "core/runtime/CancelToken.h"

namespace nuvrel {

class CaptionCourier {
  public:
    using Deliver = std::function<void(const std::string& caption)>;
    using RunDetached = std::function<void(std::function<void()> work)>;

    // `deliver` runs on the work that `runDetached` starts; a throw from it is swallowed (a
    // delivery has nobody to report to). A null `deliver` makes a courier that does nothing.
    CaptionCourier(Deliver deliver, RunDetached runDetached, CancelToken token);
    // Closes. A delivery already under way may still finish after the courier is gone.
    ~CaptionCourier();
    CaptionCourier(const CaptionCourier&) = delete;
    CaptionCourier& operator=(const CaptionCourier&) = delete;

    // Hands over the newest caption. Returns at once.
    void send(const std::string& caption);
    // Drops a caption still waiting; nothing is delivered from now on.
    void close();

  private:
    struct State;
    static void drain(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
    RunDetached runDetached_;
};

}  // namespace nuvrel
