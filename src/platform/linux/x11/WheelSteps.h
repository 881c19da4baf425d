#pragma once
// Scrolling by pixels on a wheel that only turns in clicks: 120 pixels make one click (three
// lines, as most toolkits scroll per click), and what does not make a whole click is kept for
// the next scroll, so many small scrolls add up.

#include <cstdint>

namespace nuvrel::x11 {

class WheelSteps {
  public:
    static constexpr std::int64_t kPixelsPerClick = 120;
    // Clicks to turn now: positive up, negative down.
    std::int64_t clicksFor(std::int32_t pixels) {
        remainder_ += pixels;
        std::int64_t clicks = remainder_ / kPixelsPerClick;  // toward zero
        remainder_ -= clicks * kPixelsPerClick;
        return clicks;
    }
    std::int64_t remainder() const { return remainder_; }

  private:
    std::int64_t remainder_ = 0;
};

}  // namespace nuvrel::x11
