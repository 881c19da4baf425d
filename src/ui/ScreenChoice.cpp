#include "ui/ScreenChoice.h"

namespace nuvrel {

bool screenHoldsPointer(const Rect& frame, Point pointer) {
    return pointer.x >= frame.minX() && pointer.x < frame.maxX() && pointer.y >= frame.minY() &&
           pointer.y < frame.maxY();
}

std::optional<Rect> screenFrameContaining(const std::vector<ScreenInfo>& screens, Point pointer) {
    for (const auto& screen : screens) {
        if (screenHoldsPointer(screen.frame, pointer)) return screen.frame;
    }
    return std::nullopt;
}

std::optional<Rect> activeScreenFrame(const std::vector<ScreenInfo>& screens, Point pointer) {
    if (auto frame = screenFrameContaining(screens, pointer)) return frame;
    if (!screens.empty()) return screens.front().frame;
    return std::nullopt;
}

Point globalToView(Point point, const Rect& frame) {
    return {point.x - frame.minX(), point.y - frame.minY()};
}

}  // namespace nuvrel
