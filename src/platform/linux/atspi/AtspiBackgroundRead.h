#pragma once
// Reads an application that is not in front, only so that a picture of the screen can hide the
// password fields its windows show. It goes over the accessibility bus: the direct peer
// connection stays with the frontmost application, which every question reads.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/AccessibilityPort.h"
#include "platform/linux/atspi/AtspiBus.h"
#include "platform/linux/atspi/AtspiGtk4.h"
#include "platform/linux/atspi/AtspiTreeReader.h"

namespace nuvrel::atspi {

struct BackgroundRead {
    AXTreeRead tree;
    bool stalled = false;  // the application stopped answering during the read
};

// The application's visible tree read in bulk under `limits`, placed by placeTree on
// `placements` (its windows); the reason the read may have missed elements when it did.
BackgroundRead readBackground(AtspiBus& bus, const std::string& busName, std::int64_t pid,
                              const TreeLimits& limits,
                              const std::function<std::vector<WindowPlacement>()>& placements,
                              bool placesEveryToolkit);

}  // namespace nuvrel::atspi
