#include "ui/panel/VoiceStatus.h"

#include <algorithm>
#include <cmath>

namespace nuvrel {

namespace {

struct Describe {
    VoiceStatus operator()(const ModelStates::Downloading& d) const {
        VoiceStatus s;
        // A progress outside 0...1 (or not a number) from a confused download stays in range.
        double p = std::isfinite(d.progress) ? std::clamp(d.progress, 0.0, 1.0) : 0.0;
        s.indicator = p > 0 ? VoiceStatus::Indicator::progressBar : VoiceStatus::Indicator::spinner;
        s.progress = p;
        s.text = "Voice: downloading " + std::to_string(static_cast<int>(p * 100)) + "%";
        return s;
    }
    VoiceStatus operator()(const ModelStates::Error& e) const {
        return {VoiceStatus::Indicator::dot, VoiceStatus::Dot::red, 0, "Voice: " + e.message};
    }
    VoiceStatus operator()(const ModelStates::NotLoaded&) const {
        return {VoiceStatus::Indicator::dot, VoiceStatus::Dot::gray, 0, "Voice: initializing..."};
    }
    VoiceStatus operator()(const ModelStates::Loading&) const {
        return {VoiceStatus::Indicator::dot, VoiceStatus::Dot::yellow, 0, "Voice: loading..."};
    }
    VoiceStatus operator()(const ModelStates::Ready&) const {
        return {VoiceStatus::Indicator::dot, VoiceStatus::Dot::green, 0, "Voice: ready"};
    }
};

}  // namespace

VoiceStatus voiceStatus(const Transcriber::ModelState& state) {
    return std::visit(Describe{}, state);
}

}  // namespace nuvrel
