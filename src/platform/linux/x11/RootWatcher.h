#pragma once
// Changes announced on the root window, read on an X connection and a thread of their own:
// which application owns the active window (_NET_ACTIVE_WINDOW property changes) or the
// monitor layout (XRandR screen, CRTC and output notifications, and root resizes). `onChange`
// runs on the watcher's thread, once per real change: several notifications that leave the
// observed value as it was count as none. The thread sleeps in poll() between events, so an
// idle desktop costs nothing.

#include <functional>
#include <memory>
#include <string>

#include "platform/linux/x11/XConnection.h"
#include "platform/linux/x11/XEventThread.h"

namespace nuvrel::x11 {

class RootWatcher {
  public:
    enum class Kind { activeApplication, screenLayout };

    // Null with `error` set when the display cannot be opened.
    static std::unique_ptr<RootWatcher> start(Kind kind, std::function<void()> onChange,
                                              std::string& error);
    ~RootWatcher() = default;  // stops the thread and waits for it
    RootWatcher(const RootWatcher&) = delete;
    RootWatcher& operator=(const RootWatcher&) = delete;

  private:
    RootWatcher(Kind kind, XConnection& x, std::function<void()> onChange);
    // Reads the queued events; reports when they changed the observed value.
    void drain(XConnection& x);
    // The observed value, as text, so that a change is a difference between two readings.
    std::string observe(XConnection& x);

    Kind kind_;
    std::function<void()> onChange_;
    int randrEventBase_ = -1;
    std::string last_;  // the observed value last reported (or found at start)
    std::unique_ptr<XEventThread> thread_;
};

}  // namespace nuvrel::x11
