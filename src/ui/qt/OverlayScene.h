#pragma once
// What the overlay shows, as the models publish it (the animation's targets), and what is
// drawn at one moment of the animation.

#include <string>

#include "core/records/Geometry.h"
#include "ui/CompanionState.h"
#include "ui/OverlayState.h"
#include "ui/qt/ViewLayout.h"

namespace nuvrel::qt {

// The published values of the overlay and companion models.
struct OverlayScene {
    bool companionActive = false;
    Point cursorPosition;  // the companion's top-left corner, overlay view coordinates
    CompanionState companionState;
    double flightScale = 1;
    double rotation = 0;  // radians
    std::string streamingText;
    OverlayState overlayState;
    Size mainScreen = ViewLayout::kFallbackScreen;
};

// One drawn moment: positions after the spring, opacities after the fades. Texts stay while
// their view fades out.
struct OverlayFrame {
    bool companionVisible = false;
    Point companionPosition;
    double flightScale = 1;
    double rotation = 0;
    double arrowOpacity = 0;
    double waveformOpacity = 0;
    double waveformScale = 1;
    double thinkingOpacity = 0;
    std::string streamingText;  // shown instead of the thinking pill when not empty
    Point thinkingOffset;
    double captionOpacity = 0;
    double captionScale = 1;
    std::string caption;
    Point captionOffset;
    // The overlay's own message bubble or error pill beside the companion.
    bool messageIsError = false;
    std::string messageText;
    double messageOpacity = 0;
    Point messagePosition;
    bool operator==(const OverlayFrame&) const = default;
};

}  // namespace nuvrel::qt
