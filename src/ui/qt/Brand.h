#pragma once
// The palette shared by the overlay and the panel: opaque sRGB colours, components in 0...1.

namespace nuvrel {

struct BrandColor {
    double red, green, blue;
};

namespace Brand {
inline constexpr BrandColor cream{0.988, 0.925, 0.788};        // bubbles and pills
inline constexpr BrandColor ink{0.039, 0.039, 0.039};          // overlay and panel text
inline constexpr BrandColor paper{0.992, 0.984, 0.961};        // panel background
inline constexpr BrandColor cursorStroke{0.91, 0.333, 0.118};  // the arrow's shadow
inline constexpr BrandColor barOrange{0.91, 0.459, 0.118};     // the thinking dot
}  // namespace Brand

}  // namespace nuvrel
