#pragma once
// The simulated desktop's input: records every posted event with the (virtual) time it was
// posted, so tests read back the exact sequence and timeline. Creation can be scripted to fail.

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "core/runtime/Clock.h"
#include "platform/EventPosterPort.h"

namespace nuvrel {

class SimEventPoster final : public EventPosterPort {
  public:
    struct Posted {
        SyntheticEvent event;
        TimePoint at;
    };

    explicit SimEventPoster(const Clock& clock) : clock_(clock) {}

    std::optional<SyntheticEvent> createMouseEvent(SyntheticEvent::Kind kind, Point at) override;
    std::optional<SyntheticEvent> createKeyboardEvent(std::uint16_t keyCode, bool keyDown) override;
    std::optional<SyntheticEvent> createScrollEvent(std::int32_t pixels) override;
    void post(const SyntheticEvent& event) override;

    // From now on, creating an event of `kind` fails once `succeedFirst` more of them have been
    // created.
    void failCreating(SyntheticEvent::Kind kind, std::size_t succeedFirst = 0);
    std::vector<Posted> posted() const;
    std::vector<SyntheticEvent> postedEvents() const;
    // Called on the posting thread after each event has been recorded, so a test's simulated
    // screen can change as the events arrive.
    void setObserver(std::function<void(const SyntheticEvent&)> observer);

    // Expected events, for comparing with what was posted.
    static SyntheticEvent mouseEvent(SyntheticEvent::Kind kind, Point at,
                                     std::int64_t clickState = 0);
    static SyntheticEvent keyEvent(SyntheticEvent::Kind kind, std::uint16_t keyCode,
                                   std::uint64_t flags = 0, std::u16string text = {});

  private:
    bool mayCreate(SyntheticEvent::Kind kind);

    const Clock& clock_;
    mutable std::mutex mutex_;
    std::vector<Posted> posted_;
    std::map<SyntheticEvent::Kind, std::size_t> remaining_;  // creations left before failing
    std::function<void(const SyntheticEvent&)> observer_;
};

}  // namespace nuvrel
