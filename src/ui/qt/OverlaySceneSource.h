#pragma once
// The overlay and companion models' published values as one scene, for every window that
// draws them (the Qt widgets on X11, the layer surfaces on Wayland).

#include <functional>
#include <vector>

#include "core/runtime/Observable.h"
#include "ui/qt/OverlayScene.h"

namespace nuvrel {
class OverlayManager;
}

namespace nuvrel::qt {

// Calls `changed` each time one of the values the scene holds is published anew.
std::vector<Subscription> observeOverlayScene(OverlayManager& manager,
                                              const std::function<void()>& changed);
// The scene as published now, on a main screen of `mainScreen` points.
OverlayScene overlaySceneOf(OverlayManager& manager, Size mainScreen);

}  // namespace nuvrel::qt
