#pragma once
// What the live tests on a headless sway share: grim's captures as the reference for what the
// screen shows, and a virtual pointer that clicks like a person (a headless sway has no
// pointing device until one is made; clients get a pointer only then).

#include <memory>
#include <string>

#include "core/records/Geometry.h"
#include "core/records/Image.h"

namespace nuvrel::test {

// A binary PPM (P6, maxval 255) as grim writes it; null when it is not one.
ImageRef readPpm(const std::string& bytes);
// The output's pixels as grim (the reference screencopy client) captures them; null on failure.
ImageRef grimCapture(const std::string& output = "HEADLESS-1");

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
