#include "ui/panel/SetupModel.h"

namespace nuvrel {

std::shared_ptr<SetupModel> SetupModel::create(MainQueue& mainQueue,
                                               std::shared_ptr<PermissionGuide> guide) {
    return std::make_shared<SetupModel>(Private{}, mainQueue, std::move(guide));
}

SetupModel::SetupModel(Private, MainQueue& mainQueue, std::shared_ptr<PermissionGuide> guide)
    : mainQueue_(mainQueue), guide_(std::move(guide)) {}

SetupModel::~SetupModel() {
    poll_.cancel();
}

void SetupModel::startPolling() {
    if (isPolling()) return;
    std::weak_ptr<SetupModel> weak = weak_from_this();
    auto guide = guide_;
    MainQueue& queue = mainQueue_;
    poll_ = spawnTask(queue.clock(), [weak, guide, &queue](const CancelToken& token) {
        while (!token.isCancelled()) {
            std::array<PermissionStatus, 3> round;
            for (auto step : PermissionGuide::steps) {
                round[static_cast<std::size_t>(step)] = guide->status(step);
            }
            if (token.isCancelled()) return;
            queue.post([weak, round] {
                if (auto self = weak.lock()) {
                    // A round finishing after the screen went away must not write.
                    if (!self->isPolling()) return;
                    self->statuses_ = round;
                    self->changed_.emit();
                }
            });
            if (!token.sleepFor(fromSeconds(pollSeconds))) return;
        }
    });
}

void SetupModel::stopPolling() {
    poll_.cancel();
    poll_ = TaskHandle();
}

bool SetupModel::allPermissionsGranted() const {
    for (const auto& status : statuses_) {
        if (!status.granted) return false;
    }
    return true;
}

Subscription SetupModel::observe(std::function<void()> observer) {
    return changed_.connect(std::move(observer));
}

}  // namespace nuvrel
