#pragma once
// What a capture draws in front of this program's own surfaces while it copies the screen, on
// window systems whose captures see them and that give no way to leave one window out (the
// overlay's layer surfaces on Wayland). The capture calls close() before it copies and open()
// after; from any thread, several captures may overlap.

namespace nuvrel {

class CaptureCurtain {
  public:
    virtual ~CaptureCurtain() = default;
    // Returns once our surfaces are off the screen, or after a bounded wait.
    virtual void close() = 0;
    // Lets them back once the last overlapping capture has opened it.
    virtual void open() = 0;
};

}  // namespace nuvrel
