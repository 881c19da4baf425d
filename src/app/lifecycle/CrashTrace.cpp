#include "app/lifecycle/CrashTrace.h"

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>

#include "core/Log.h"

namespace nuvrel {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr const char* kFatalPrefix = "[Nuvrel] Fatal signal ";

// Opened before any fault, so the handler only writes.
int markerFd = -1;
// The handler's own stack: a stack overflow leaves none to run on.
alignas(16) char alternateStack[64 * 1024];

const char* signalName(int signal) {
    switch (signal) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGILL:
            return "SIGILL";
        case SIGFPE:
            return "SIGFPE";
        case SIGABRT:
            return "SIGABRT";
    }
    return "signal";
}

// Async-signal-safe: builds the line in a fixed buffer without locale or allocation.
std::size_t formatFatalLine(int signal, char* out, std::size_t size) {
    std::size_t n = 0;
    auto put = [&](const char* text) {
        while (*text && n + 1 < size) out[n++] = *text++;
    };
    put(kFatalPrefix);
    char digits[12];
    int length = 0;
    unsigned value = static_cast<unsigned>(signal);
    do {
        digits[length++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value && length < 11);
    while (length > 0 && n + 1 < size) out[n++] = digits[--length];
    put(" (");
    put(signalName(signal));
    put("); backtrace follows\n");
    return n;
}

void writeAll(int fd, const char* data, std::size_t size) {
    while (fd >= 0 && size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written <= 0) return;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

extern "C" void onFatalSignal(int signal) {
    char line[96];
    const std::size_t length = formatFatalLine(signal, line, sizeof line);
    void* frames[64];
    const int depth = backtrace(frames, 64);
    writeAll(STDERR_FILENO, line, length);
    backtrace_symbols_fd(frames, depth, STDERR_FILENO);
    writeAll(markerFd, line, length);
    backtrace_symbols_fd(frames, depth, markerFd);
    // SA_RESETHAND restored the default action: the signal ends the process as it would have.
    raise(signal);
}

}  // namespace

std::string CrashTrace::fatalLine(int signal) {
    char line[96];
    const std::size_t length = formatFatalLine(signal, line, sizeof line);
    return std::string(line, length - 1);
}

CrashTrace::CrashTrace(std::filesystem::path folder) : marker_(folder / "running") {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (std::filesystem::exists(marker_, ec)) {
        std::string fatal;
        std::ifstream in(marker_);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind(kFatalPrefix, 0) == 0) {
                fatal = line.substr(std::strlen("[Nuvrel] "));
                const auto cut = fatal.find("; backtrace");
                fatal = fatal.substr(0, cut);
                break;
            }
        }
        in.close();
        const auto kept = folder / "previous-run.log";
        std::filesystem::rename(marker_, kept, ec);
        previousRun_ = "The previous run ended abnormally" +
                       (fatal.empty() ? std::string() : " (" + fatal + ")") + "; its trace is in " +
                       kept.string();
        nvLogLine(LogLevel::warning, LogCategory::app, *previousRun_);
    }
    markerFd = ::open(marker_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_APPEND, 0600);
    if (markerFd >= 0) {
        const std::string pid = "pid " + std::to_string(getpid()) + "\n";
        writeAll(markerFd, pid.data(), pid.size());
    }
    // backtrace() loads the unwinder on first use, which a signal handler must not do.
    void* warm[1];
    backtrace(warm, 1);

    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_ONSTACK;
    for (int signal : kFatalSignals) sigaction(signal, &action, nullptr);
}

CrashTrace::~CrashTrace() {
    endInOrder();
}

void CrashTrace::endInOrder() {
    for (int signal : kFatalSignals) std::signal(signal, SIG_DFL);
    if (markerFd >= 0) ::close(markerFd);
    markerFd = -1;
    std::error_code ec;
    std::filesystem::remove(marker_, ec);
}

}  // namespace nuvrel
