#pragma once
// The setup screen's grant flags, refreshed every 0.5 s while the screen shows. The checks may
// block on the desktop's services, so they run on a task; each round's results hop to the main
// queue before the flags change.

#include <array>
#include <functional>
#include <memory>

#include "core/runtime/MainQueue.h"
#include "core/runtime/Observable.h"
#include "core/runtime/Task.h"
#include "ui/panel/PermissionGuide.h"

namespace nuvrel {

class SetupModel : public std::enable_shared_from_this<SetupModel> {
    struct Private {};

  public:
    static constexpr double pollSeconds = 0.5;

    static std::shared_ptr<SetupModel> create(MainQueue& mainQueue,
                                              std::shared_ptr<PermissionGuide> guide);
    SetupModel(Private, MainQueue& mainQueue, std::shared_ptr<PermissionGuide> guide);
    ~SetupModel();

    // The screen appeared / disappeared.
    void startPolling();
    void stopPolling();
    bool isPolling() const { return poll_.valid() && !poll_.isCancelled(); }

    const PermissionStatus& status(PermissionGuide::Step step) const {
        return statuses_[static_cast<std::size_t>(step)];
    }
    bool isGranted(PermissionGuide::Step step) const { return status(step).granted; }
    bool allPermissionsGranted() const;
    PermissionGuide& guide() { return *guide_; }

    [[nodiscard]] Subscription observe(std::function<void()> observer);

  private:
    MainQueue& mainQueue_;
    std::shared_ptr<PermissionGuide> guide_;
    std::array<PermissionStatus, 3> statuses_{};
    TaskHandle poll_;
    Signal<> changed_;
};

}  // namespace nuvrel
