#include "reasoning/ActionSignature.h"

#include <cmath>
#include <cstdio>
#include <type_traits>
#include <variant>

namespace nuvrel {

namespace {

std::string snappedCoordinate(double value) {
    // std::round rounds halves away from zero; adding 0.0 turns -0 into 0.
    const double snapped =
        std::round(value / ActionSignature::gridSize) * ActionSignature::gridSize + 0.0;
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", snapped);
    return text;
}

}  // namespace

std::string ActionSignature::snapCoords(Point p) {
    return snappedCoordinate(p.x) + "," + snappedCoordinate(p.y);
}

ActionSignature::ActionSignature(const CUAction& action)
    : ActionSignature(std::visit(
          [](const auto& a) -> ActionSignature {
              using A = std::decay_t<decltype(a)>;
              if constexpr (std::is_same_v<A, cu::Click>) {
                  return {"click", snapCoords(a.point)};
              } else if constexpr (std::is_same_v<A, cu::DoubleClick>) {
                  return {"doubleClick", snapCoords(a.point)};
              } else if constexpr (std::is_same_v<A, cu::RightClick>) {
                  return {"rightClick", snapCoords(a.point)};
              } else if constexpr (std::is_same_v<A, cu::Type>) {
                  return {"type", a.text};
              } else if constexpr (std::is_same_v<A, cu::Key>) {
                  return {"key", a.combo};
              } else {
                  return {"scroll", snapCoords(a.point) + "," + (a.deltaY < 1 ? "down" : "up")};
              }
          },
          action)) {}

bool SignatureWindow::push(ActionSignature signature) {
    signatures_.push_back(std::move(signature));
    if (signatures_.size() > capacity) signatures_.pop_front();
    const std::size_t n = signatures_.size();
    if (n >= 2 && signatures_[n - 1] == signatures_[n - 2]) return true;
    return n == capacity && signatures_[n - 1] == signatures_[0];
}

}  // namespace nuvrel
