#pragma once
// A scenario for the simulator, read from JSON: the starting state (account, switches, voice
// model, display, pointer, learned mappings, the frontmost application), the model's replies
// in order, and the timed events that drive the orchestrator. Anything that does not fit the
// shape is rejected with a ScenarioError naming the place.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records/ElementRole.h"
#include "core/records/Geometry.h"

namespace nuvrel {

class ScenarioError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct ScenarioElement {
    ElementRole role;  // as the file names it ("AXButton"); unknown names are kept
    std::string label;
    Rect frame;  // top-left global coordinates
};

// The frontmost application with its one window.
struct ScenarioScreen {
    std::string appId;
    std::string appName;
    std::string title;
    Rect window;
    std::vector<ScenarioElement> elements;
};

struct ScenarioReply {
    std::optional<std::string> streamed;  // a 200 event stream of this text
    int status = 200;                     // otherwise this status ...
    std::string body;                     // ... and body
};

struct ScenarioMapping {
    std::string appId;
    std::string queryPattern;
    std::string elementLabel;
    std::optional<std::string> elementRole;
    std::int64_t goodCount = 0;
    std::int64_t badCount = 0;
};

namespace VoiceModels {
struct Ready {};
struct Loading {};
struct NotLoaded {};
struct Downloading {
    double progress = 0;
};
struct Error {
    std::string message;
};
}  // namespace VoiceModels
using ScenarioVoiceModel =
    std::variant<VoiceModels::Ready, VoiceModels::Loading, VoiceModels::NotLoaded,
                 VoiceModels::Downloading, VoiceModels::Error>;

struct ScenarioEvent {
    enum class Kind {
        press,
        release,
        cancel,
        feedback,
        actToggle,
        companionToggle,
        pointer,
        screen
    };
    std::int64_t at = 0;  // virtual milliseconds
    Kind kind = Kind::press;
    std::optional<std::string> speech;  // release: absent means nothing was recorded
    std::string feedback;               // "good" or "bad"
    Point to;                           // pointer: top-left global
    std::optional<ScenarioScreen> screen;
};

struct Scenario {
    bool signedIn = false;
    std::string routerKey = "sk-test";
    bool actMode = false;
    bool companion = true;
    bool permissions = true;
    ScenarioVoiceModel voiceModel = VoiceModels::Ready{};
    // The speech engine decodes while the keys are held (as PocketSphinx does) instead of
    // taking the whole recording at release (as Whisper does); its inputs are then reported.
    bool streamedSpeech = false;
    Size display{1920, 1080};
    Point pointer{400, 300};
    std::vector<ScenarioMapping> mappings;
    std::optional<ScenarioScreen> screen;  // none: no application is frontmost
    std::vector<ScenarioReply> replies;
    std::vector<ScenarioEvent> events;  // in time order (stable for equal times)
    std::int64_t until = 0;             // default: 10 s after the last event

    // Throws ScenarioError for anything that is not a valid scenario.
    static Scenario parse(const nlohmann::json& json);
};

}  // namespace nuvrel
