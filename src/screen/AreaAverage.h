#pragma once
// Resampling a grey picture by area averaging: every output pixel is the mean of the source
// area it covers, fractional pixels weighted by their share. A high-quality filter for strong
// reductions (a screenshot to a fingerprint grid) that keeps a uniform picture uniform.

#include "screen/ImageCodec.h"

namespace nuvrel {

GreyImage areaAverage(const GreyImage& source, int width, int height);

}  // namespace nuvrel
