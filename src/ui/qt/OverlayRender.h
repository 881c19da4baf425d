#pragma once
// Offscreen pictures of the overlay, for nuvrel-cli and the README (no Qt in this header, so
// the command-line program's command file stays free of it).

#include <string>

#include "core/records/Geometry.h"

namespace nuvrel::qt {

struct OverlayRenderRequest {
    // following, listening, thinking, navigating, pointing, message or error.
    std::string state;
    std::string text;       // the caption (pointing), message or error text
    std::string streaming;  // streamed answer text (thinking)
    Point at{40, 40};       // the companion's top-left corner, view coordinates
    Size size{1920, 1080};  // the view, also the screen the offsets keep attachments on
    std::string out;        // PNG file
};

// True for a state name the request accepts.
bool isOverlayRenderState(const std::string& state);

// Draws the settled overlay for the request into a PNG with alpha. Starts an offscreen Qt
// application when none runs. Empty on success, else what went wrong.
std::string renderOverlayToPng(const OverlayRenderRequest& request);

}  // namespace nuvrel::qt
