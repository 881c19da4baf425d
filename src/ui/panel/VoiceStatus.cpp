#include "ui/panel/VoiceStatus.h"
#include "core/UserTexts.h"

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
        s.text = texts::voiceDownloading(static_cast<int>(p * 100));
        return s;
    }
    VoiceStatus operator()(const ModelStates::Error& e) const {
        return {VoiceStatus::Indicator::dot, VoiceStatus::Dot::red, 0,
                texts::voiceFailed(e.message)};
    }
    VoiceStatus operator()(const ModelStates::NotLoaded&) const {
        return {VoiceStatus::Indicator::dot, VoiceStatus::Dot::gray, 0, texts::voiceInitializing};
    }
    VoiceStatus operator()(const ModelStates::Loading&) const {
        return {VoiceStatus::Indicator::dot, VoiceStatus::Dot::yellow, 0, texts::voiceLoading};
    }
    VoiceStatus operator()(const ModelStates::Ready&) const {
        return {VoiceStatus::Indicator::dot, VoiceStatus::Dot::green, 0, texts::voiceReady};
    }
};

}  // namespace

VoiceStatus voiceStatus(const Transcriber::ModelState& state) {
    return std::visit(Describe{}, state);
}

}  // namespace nuvrel
