#pragma once

#include <optional>
#include <string>

#include "core/records/Geometry.h"
#include "core/records/Image.h"

namespace nuvrel {

// One screenshot with its geometry. `image` and `jpegData` always show the same picture.
struct CapturedScreen {
    ImageRef image;
    Bytes jpegData;            // JPEG at compression factor 0.85
    Rect screenFrame;          // window bounds, or (0, 0, display size)
    double scaleFactor = 1.0;  // image pixels per point
    bool isWindowOnly = false;
    std::optional<std::string> windowTitle;
};

}  // namespace nuvrel
