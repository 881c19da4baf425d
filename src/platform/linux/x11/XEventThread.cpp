#include "platform/linux/x11/XEventThread.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace nuvrel::x11 {

std::unique_ptr<XEventThread> XEventThread::start(std::unique_ptr<XConnection> x,
                                                  std::function<void(XConnection&)> drain,
                                                  std::string& error) {
    std::unique_ptr<XEventThread> watcher(new XEventThread(std::move(x), std::move(drain)));
    if (pipe2(watcher->wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = "cannot create the event thread's wake-up pipe";
        return nullptr;
    }
    watcher->thread_ = std::thread([w = watcher.get()] { w->run(); });
    return watcher;
}

XEventThread::XEventThread(std::unique_ptr<XConnection> x, std::function<void(XConnection&)> drain)
    : x_(std::move(x)), drain_(std::move(drain)) {}

XEventThread::~XEventThread() {
    if (thread_.joinable()) {
        stop_ = true;
        char byte = 1;
        [[maybe_unused]] auto n = write(wakePipe_[1], &byte, 1);
        thread_.join();
    }
    for (int& fd : wakePipe_) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

void XEventThread::run() {
    const int fd = ConnectionNumber(x_->display());
    while (!stop_) {
        // Xlib may already hold events read with an earlier reply: drain before sleeping.
        drain_(*x_);
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        if (poll(fds, 2, -1) > 0 && (fds[1].revents & POLLIN)) {
            char buf[64];
            while (read(wakePipe_[0], buf, sizeof buf) > 0) {
            }
        }
        // A server that went away: nothing more will come.
        if (fds[0].revents & (POLLHUP | POLLERR)) break;
    }
}

}  // namespace nuvrel::x11
