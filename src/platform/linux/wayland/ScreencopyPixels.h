#pragma once
// The pure parts of a screencopy capture: which output a layout region falls on, and turning a
// shared-memory frame into an RGBA image.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/records/Geometry.h"
#include "core/records/Image.h"

namespace nuvrel::sway {

// wl_shm formats we read (their numbers on the wire).
namespace ShmFormat {
inline constexpr std::uint32_t argb8888 = 0;
inline constexpr std::uint32_t xrgb8888 = 1;
inline constexpr std::uint32_t abgr8888 = 0x34324241;
inline constexpr std::uint32_t xbgr8888 = 0x34324258;
}  // namespace ShmFormat

bool readableShmFormat(std::uint32_t format);

// Rows of `stride` bytes, top to bottom unless `yInverted`; alpha is dropped (a screen is
// opaque). Null when the sizes do not fit the bytes or the format is not readable.
ImageRef imageFromShm(std::uint32_t format, int width, int height, int stride,
                      std::span<const std::uint8_t> bytes, bool yInverted);

struct OutputArea {
    std::string name;
    Rect logical;  // in the layout
};

struct RegionOnOutput {
    std::size_t output = 0;  // index into the areas
    Rect local;              // relative to the output's top-left, whole logical pixels
};

// The output holding the region's middle and the region cut to it; nothing when no output
// holds it or nothing of it is left.
std::optional<RegionOnOutput> regionOnOutput(const std::vector<OutputArea>& outputs,
                                             const Rect& region);

}  // namespace nuvrel::sway
