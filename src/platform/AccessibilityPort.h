#pragma once
// Reading other applications' accessibility trees, in the core's vocabulary: roles such as
// "AXButton", attributes such as "AXTitle", "AXChildren", "AXPosition" (top-left global
// coordinates). Adapters translate from the platform (AT-SPI on Linux).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/records/Geometry.h"

namespace nuvrel {

// An opaque reference to one accessibility element. `id` and `context` belong to the adapter
// that made it (the context keeps e.g. a tree snapshot alive).
struct AXElement {
    std::uint64_t id = 0;
    std::shared_ptr<const void> context;
    bool valid() const { return id != 0; }
};

// One attribute value. Point and Size are already unpacked ("AXPosition", "AXSize").
using AXValue =
    std::variant<std::string, bool, double, Point, Size, AXElement, std::vector<AXElement>>;

class AccessibilityPort {
  public:
    virtual ~AccessibilityPort() = default;
    // Whether this process may read other applications (the Accessibility permission).
    virtual bool isProcessTrusted() = 0;
    // The application element of a process (depth 0 of its tree); invalid when unavailable.
    virtual AXElement applicationElement(std::int64_t pid) = 0;
    // Reads one attribute; absent when the read fails or the element has no such attribute.
    virtual std::optional<AXValue> copyAttribute(const AXElement& element,
                                                 std::string_view attribute) = 0;
};

// Typed reads: absent when missing or of another type.
std::optional<std::string> axString(AccessibilityPort& ax, const AXElement& e,
                                    std::string_view attr);
std::optional<bool> axBool(AccessibilityPort& ax, const AXElement& e, std::string_view attr);
std::optional<Point> axPoint(AccessibilityPort& ax, const AXElement& e, std::string_view attr);
std::optional<Size> axSize(AccessibilityPort& ax, const AXElement& e, std::string_view attr);
std::optional<AXElement> axElement(AccessibilityPort& ax, const AXElement& e,
                                   std::string_view attr);
std::optional<std::vector<AXElement>> axElements(AccessibilityPort& ax, const AXElement& e,
                                                 std::string_view attr);

}  // namespace nuvrel
