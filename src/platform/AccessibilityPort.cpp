#include "platform/AccessibilityPort.h"

namespace nuvrel {
namespace {

template <class T>
std::optional<T> read(AccessibilityPort& ax, const AXElement& e, std::string_view attr) {
    auto v = ax.copyAttribute(e, attr);
    if (!v) return std::nullopt;
    if (auto* t = std::get_if<T>(&*v)) return *t;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> axString(AccessibilityPort& ax, const AXElement& e,
                                    std::string_view attr) {
    return read<std::string>(ax, e, attr);
}
std::optional<bool> axBool(AccessibilityPort& ax, const AXElement& e, std::string_view attr) {
    return read<bool>(ax, e, attr);
}
std::optional<Point> axPoint(AccessibilityPort& ax, const AXElement& e, std::string_view attr) {
    return read<Point>(ax, e, attr);
}
std::optional<Size> axSize(AccessibilityPort& ax, const AXElement& e, std::string_view attr) {
    return read<Size>(ax, e, attr);
}
std::optional<AXElement> axElement(AccessibilityPort& ax, const AXElement& e,
                                   std::string_view attr) {
    return read<AXElement>(ax, e, attr);
}
std::optional<std::vector<AXElement>> axElements(AccessibilityPort& ax, const AXElement& e,
                                                 std::string_view attr) {
    return read<std::vector<AXElement>>(ax, e, attr);
}

}  // namespace nuvrel
