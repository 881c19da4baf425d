#pragma once
// A virtual pointer that clicks like a person, for the live tests on a headless sway (it has no
// pointing device until one is made; clients get a pointer only then). grim's captures are in
// GrimScreen.h.

#include <memory>

#include "core/records/Geometry.h"

namespace nuvrel::test {

class VirtualPointer {
  public:
    // Adds a pointing device to the seat; throws std::runtime_error without a compositor that
    // offers virtual pointers. `layout` is the area absolute positions span.
    explicit VirtualPointer(Size layout = {1280, 800});
    ~VirtualPointer();
    // Moves to `at` (layout coordinates) and presses and releases the left button there.
    void click(Point at);

    struct Globals;

  private:
    std::unique_ptr<Globals> globals_;
    Size layout_;
};

}  // namespace nuvrel::test
