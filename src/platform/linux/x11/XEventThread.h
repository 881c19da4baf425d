#pragma once
// One X connection's events, read on a thread of its own: `drain` runs on that thread each time
// the connection has input and reads what is queued (XPending / XNextEvent). The thread sleeps
// in poll() in between, so an idle desktop costs nothing. Select the events on the connection
// before starting.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/linux/x11/XConnection.h"

namespace nuvrel::x11 {

class XEventThread {
  public:
    // Null with `error` set when the thread cannot be set up.
    static std::unique_ptr<XEventThread> start(std::unique_ptr<XConnection> x,
                                               std::function<void(XConnection&)> drain,
                                               std::string& error);
    ~XEventThread();  // stops the thread and waits for it, then closes the connection
    XEventThread(const XEventThread&) = delete;
    XEventThread& operator=(const XEventThread&) = delete;

  private:
    XEventThread(std::unique_ptr<XConnection> x, std::function<void(XConnection&)> drain);
    void run();

    std::unique_ptr<XConnection> x_;
    std::function<void(XConnection&)> drain_;
    int wakePipe_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace nuvrel::x11
