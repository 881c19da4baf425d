#pragma once
// What an act-mode action did, reduced to two texts so that the act loop can tell when the model
// keeps doing the same thing. Points are snapped to a 20-point grid, so clicks a few points apart
// count as the same click.

#include <cstddef>
#include <deque>
#include <string>

#include "core/records/CUAction.h"
#include "core/records/Geometry.h"

namespace nuvrel {

struct ActionSignature {
    // Grid of the snapped coordinates, in points.
    static constexpr double gridSize = 20;

    std::string kind;    // "click", "doubleClick", "rightClick", "type", "key" or "scroll"
    std::string target;  // snapped point, typed text, key combination, or point + direction

    ActionSignature(std::string kind, std::string target)
        : kind(std::move(kind)), target(std::move(target)) {}
    explicit ActionSignature(const CUAction& action);

    // "X,Y": each coordinate divided by 20, rounded half away from zero, times 20, without a
    // fraction. (109, 111) gives "100,120".
    static std::string snapCoords(Point p);

    bool operator==(const ActionSignature&) const = default;
};

// The last three signatures of one loop.
class SignatureWindow {
  public:
    static constexpr std::size_t capacity = 3;

    // Adds the newest signature, dropping the oldest beyond three, and tells whether the loop is
    // now repeating itself: the newest equals the one before it, or, with three kept, the oldest
    // (so an A-B-A alternation counts too).
    bool push(ActionSignature signature);

    const std::deque<ActionSignature>& signatures() const { return signatures_; }

  private:
    std::deque<ActionSignature> signatures_;
};

}  // namespace nuvrel
