#pragma once
// Which screen the pointer is on, and points relative to a screen. Screens and the pointer are
// in global coordinates (top-left origin, y down, logical pixels; negative left of or above the
// origin); view coordinates are relative to one screen's top-left corner, y down.

#include <optional>
#include <vector>

#include "core/records/Geometry.h"
#include "platform/WindowSystemPort.h"

namespace nuvrel {

// Whether `frame` holds the pointer. A pointer position names a pixel: a frame holds x in
// [minX, maxX) and y in [minY, maxY), so a pointer on the edge between two screens belongs to
// exactly one.
bool screenHoldsPointer(const Rect& frame, Point pointer);

// The first screen holding the pointer, without fallback.
std::optional<Rect> screenFrameContaining(const std::vector<ScreenInfo>& screens, Point pointer);

// The first screen holding the pointer, else the main (primary, first) screen; none without
// screens.
std::optional<Rect> activeScreenFrame(const std::vector<ScreenInfo>& screens, Point pointer);

// A global point in the view of the screen `frame`: one translation by its top-left corner.
Point globalToView(Point point, const Rect& frame);

}  // namespace nuvrel
