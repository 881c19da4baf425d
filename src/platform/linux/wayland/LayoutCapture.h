#pragma once
// Capturing a region of the compositor's layout (global, top-left, logical pixels) into an
// image in the output's own pixels. The sway window system takes one; screencopy/ has the
// wlroots one.

#include "core/records/Geometry.h"
#include "core/records/Image.h"

namespace nuvrel::sway {

class LayoutCapture {
  public:
    virtual ~LayoutCapture() = default;
    // Null when the region lies on no output or the capture fails. A region across outputs is
    // cut to the output holding its middle.
    virtual ImageRef capture(const Rect& region) = 0;
};

}  // namespace nuvrel::sway
