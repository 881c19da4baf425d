#pragma once
// Which screen the pointer is on, and points relative to a screen. Screens and the pointer are
// in screen coordinates (origin bottom-left of the primary display, y up).

#include <optional>
#include <vector>

#include "core/records/Geometry.h"
#include "platform/WindowSystemPort.h"

namespace nuvrel {

// Whether `frame` holds the pointer. A pointer position names a pixel, and the window system
// reports the pixel row at root y as (primary height - y): a frame holds x in [minX, maxX) and
// y in (minY, maxY], so a pointer on the edge between two screens belongs to exactly one.
bool screenHoldsPointer(const Rect& frame, Point pointer);

// The first screen holding the pointer, without fallback.
std::optional<Rect> screenFrameContaining(const std::vector<ScreenInfo>& screens, Point pointer);

// The first screen holding the pointer, else the main (primary, first) screen; none without
// screens.
std::optional<Rect> activeScreenFrame(const std::vector<ScreenInfo>& screens, Point pointer);

// A screen-coordinate point relative to `frame`'s top-left corner, y down.
Point screenToViewPoint(Point point, const Rect& frame);

}  // namespace nuvrel
