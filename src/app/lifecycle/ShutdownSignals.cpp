#include "app/lifecycle/ShutdownSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace nuvrel {

namespace {

// The write end must be reachable from the async-signal handler, which can take no context.
int pipeEnds[2] = {-1, -1};
volatile std::sig_atomic_t signalled = 0;

extern "C" void onShutdownSignal(int number) {
    const int saved = errno;
    signalled = 1;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t ignored = write(pipeEnds[1], &byte, 1);
    errno = saved;
}

}  // namespace

ShutdownSignals::ShutdownSignals() {
    if (pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("cannot create the signal pipe");
    struct sigaction action {};
    action.sa_handler = onShutdownSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

ShutdownSignals::~ShutdownSignals() {
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

bool ShutdownSignals::requested() {
    return signalled != 0;
}

int ShutdownSignals::fd() const {
    return pipeEnds[0];
}

int ShutdownSignals::take() {
    int last = 0;
    unsigned char byte = 0;
    while (read(pipeEnds[0], &byte, 1) == 1) last = byte;
    return last;
}

}  // namespace nuvrel
