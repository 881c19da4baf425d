#pragma once
// Where the companion's attachments sit and what of a streamed answer is shown: the view rules
// that pick from the models' published values (no Qt here, so they are checked directly).

#include <string>
#include <string_view>

#include "core/records/Geometry.h"
#include "ui/CompanionState.h"

namespace nuvrel::ViewLayout {

// The main screen's size when there is no main screen.
inline constexpr Size kFallbackScreen{1920, 1080};
// Characters of a streamed answer shown before older ones give way to "...".
inline constexpr std::size_t kStreamedCharacters = 80;

// Offset of the thinking pill or the streamed text from the companion's top-left corner `c`:
// right and below unless it would leave the screen, then left and/or above.
Point thinkingOffset(Point c, Size screen);
// Offset of the caption a pointing companion shows.
Point captionOffset(Point c, Size screen);
// Offset of the overlay's message bubble and error pill from the companion's corner.
inline constexpr Point kMessageOffset{24, 4};

// The text as the streamed-answer view shows it: whole up to 80 user-perceived characters,
// otherwise "..." followed by the last 80. Ill-formed UTF-8 is repaired first.
std::string streamedTextShown(std::string_view text);

// What the companion view draws in a state (all only while the companion is active).
struct CompanionLook {
    double arrowOpacity = 1;
    bool waveform = false;
    bool thinkingAttachment = false;  // pill, or the streamed text once any has arrived
    bool caption = false;             // the pointing caption
};
CompanionLook lookOf(const CompanionState& state);

}  // namespace nuvrel::ViewLayout
