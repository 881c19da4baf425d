#pragma once
// The whole simulated desktop in one object: every sim port, owned here and exposed as its sim
// type so a test can script it, and the DesktopPorts bundle over them. The event poster stamps
// its records with `clock` (a test's ManualClock, usually), which must outlive the desktop.

#include "core/runtime/Clock.h"
#include "platform/DesktopPorts.h"
#include "platform/sim/SimAccessibility.h"
#include "platform/sim/SimAudioInput.h"
#include "platform/sim/SimEventPoster.h"
#include "platform/sim/SimEventTap.h"
#include "platform/sim/SimSpeech.h"
#include "platform/sim/SimWindowSystem.h"
#include "platform/sim/SimWorkspace.h"

namespace nuvrel {

class SimDesktop final : public DesktopPorts {
  public:
    explicit SimDesktop(const Clock& clock = SystemClock::shared()) : eventPoster_(clock) {}
    SimDesktop(const SimDesktop&) = delete;
    SimDesktop& operator=(const SimDesktop&) = delete;

    SimAccessibility& accessibility() override { return accessibility_; }
    SimWorkspace& workspace() override { return workspace_; }
    SimWindowSystem& windowSystem() override { return windowSystem_; }
    SimEventPoster& eventPoster() override { return eventPoster_; }

    SimEventTap& eventTap() { return eventTap_; }
    SimAudioInput& audioInput() { return audioInput_; }
    SimSpeechProvider& speech() { return speech_; }

  private:
    SimAccessibility accessibility_;
    SimWorkspace workspace_;
    SimWindowSystem windowSystem_;
    SimEventPoster eventPoster_;
    SimEventTap eventTap_;
    SimAudioInput audioInput_;
    SimSpeechProvider speech_;
};

}  // namespace nuvrel
