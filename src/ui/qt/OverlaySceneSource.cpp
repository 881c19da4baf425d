#include "ui/qt/OverlaySceneSource.h"

#include "ui/OverlayManager.h"

namespace nuvrel::qt {

std::vector<Subscription> observeOverlayScene(OverlayManager& manager,
                                              const std::function<void()>& changed) {
    std::vector<Subscription> subscriptions;
    auto observer = [changed](const auto&) { changed(); };
    auto& companion = manager.companionManager();
    subscriptions.push_back(manager.state.observe(observer));
    subscriptions.push_back(manager.streamingText.observe(observer));
    subscriptions.push_back(companion.isActive.observe(observer));
    subscriptions.push_back(companion.cursorPosition.observe(observer));
    subscriptions.push_back(companion.companionState.observe(observer));
    subscriptions.push_back(companion.flightScale.observe(observer));
    subscriptions.push_back(companion.rotation.observe(observer));
    return subscriptions;
}

OverlayScene overlaySceneOf(OverlayManager& manager, Size mainScreen) {
    auto& companion = manager.companionManager();
    OverlayScene scene;
    scene.companionActive = companion.isActive.get();
    scene.cursorPosition = companion.cursorPosition.get();
    scene.companionState = companion.companionState.get();
    scene.flightScale = companion.flightScale.get();
    scene.rotation = companion.rotation.get();
    scene.streamingText = manager.streamingText.get();
    scene.overlayState = manager.state.get();
    scene.mainScreen = mainScreen;
    return scene;
}

}  // namespace nuvrel::qt
