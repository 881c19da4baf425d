#pragma once
// What the overlay needs from the X server beyond Qt: whether a compositor runs, and word of
// windows that appear or move over ours so that the overlay can raise itself again.

#include <QAbstractNativeEventFilter>
#include <functional>

namespace nuvrel::qt {

// True when a compositing manager owns _NET_WM_CM_S0 on the default screen (or when the
// platform is not X11, where translucency is the platform's business).
bool compositorRunning();

// Calls `onRestack` after another top-level window was mapped or restacked on the root window.
// `isOwnWindow` tells our own windows apart (their raises must not trigger another one).
class X11StackingWatch final : public QAbstractNativeEventFilter {
  public:
    X11StackingWatch(std::function<bool(unsigned long window)> isOwnWindow,
                     std::function<void()> onRestack);
    ~X11StackingWatch() override;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  private:
    std::function<bool(unsigned long)> isOwnWindow_;
    std::function<void()> onRestack_;
    bool installed_ = false;
};

}  // namespace nuvrel::qt
