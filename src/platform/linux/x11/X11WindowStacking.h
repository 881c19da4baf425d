#pragma once
// WindowStackingPort over Xlib: the compositor is the owner of the _NET_WM_CM_S<screen>
// selection; restacking is read from the root window's substructure events (map and configure
// notifications of its children) on a connection and thread per subscription.

#include <memory>
#include <mutex>

#include "platform/WindowStackingPort.h"
#include "platform/linux/x11/XConnection.h"

namespace nuvrel::x11 {

class X11WindowStacking final : public WindowStackingPort {
  public:
    // Null with `error` set when the display cannot be opened.
    static std::unique_ptr<X11WindowStacking> open(std::string& error);

    bool compositorRunning() override;
    // An empty subscription (nothing reported) when the display cannot be watched.
    Subscription observeRestacking(MainQueue& queue,
                                   std::function<void(std::uint32_t)> onRestack) override;

  private:
    explicit X11WindowStacking(std::unique_ptr<XConnection> x) : x_(std::move(x)) {}

    std::mutex mutex_;
    std::unique_ptr<XConnection> x_;
};

}  // namespace nuvrel::x11
