#pragma once
// The setup screen's three steps: whether each is granted, what to do while it is not, and the
// way to the desktop's page for it.

#include <array>
#include <atomic>
#include <memory>

#include "core/Environment.h"
#include "platform/PermissionPort.h"

namespace nuvrel {

class PermissionGuide {
  public:
    using Step = PermissionStep;
    static constexpr std::array<Step, 3> steps{Step::accessibility, Step::screenRecording,
                                               Step::microphone};

    // `environment` must outlive the guide.
    explicit PermissionGuide(std::shared_ptr<PermissionPort> port,
                             const Environment& environment = Environment::process());

    static const char* title(Step step);
    // The instruction under a step while it is missing.
    static const char* hint(Step step);

    PermissionStatus status(Step step) { return port_->check(step); }
    bool isGranted(Step step) { return port_->check(step).granted; }
    // False while NUVREL_FORCE_SETUP is set; otherwise every step granted, checked in order and
    // stopping at the first missing one.
    bool allGranted();
    bool openSettings(Step step) { return port_->openSettings(step); }

    // Set once the user finished setup ("Get Started"); the panel reads it. Any thread.
    bool guideCompleted() const { return guideCompleted_.load(); }
    void setGuideCompleted(bool value) { guideCompleted_.store(value); }

  private:
    std::shared_ptr<PermissionPort> port_;
    const Environment& environment_;
    std::atomic<bool> guideCompleted_{false};
};

}  // namespace nuvrel
