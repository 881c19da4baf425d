#include "NuvrelProcess.h"

#include <X11/Xlib.h>
#include <signal.h>

namespace nuvrel::test {

namespace {

bool startsWith(const std::string& line, const std::string& prefix) {
    return line.rfind(prefix, 0) == 0;
}

}  // namespace

NuvrelProcess::NuvrelProcess(const std::string& program, std::vector<std::string> env)
    : process_(
          {"/bin/sh", "-c", "\"$0\" 2>&1 & echo \"pid=$!\"; wait $!; echo \"exit=$?\"", program},
          std::move(env)) {
    auto line = process_.waitForLine([](const std::string& l) { return startsWith(l, "pid="); });
    if (line) pid_ = std::stoi(line->substr(4));
}

NuvrelProcess::~NuvrelProcess() {
    if (pid_ > 0 && kill(pid_, 0) == 0) {
        kill(pid_, SIGTERM);
        if (!waitForExit()) kill(pid_, SIGKILL);
    }
}

bool NuvrelProcess::waitFor(const std::string& line, std::chrono::milliseconds timeout) {
    return process_.waitForLine(line, 0, timeout).has_value();
}

std::optional<int> NuvrelProcess::waitForExit(std::chrono::milliseconds timeout) {
    auto line = process_.waitForLine([](const std::string& l) { return startsWith(l, "exit="); }, 0,
                                     timeout);
    if (!line) return std::nullopt;
    return std::stoi(line->substr(5));
}

std::string NuvrelProcess::log() const {
    std::string all;
    for (const auto& line : process_.lines()) all += line + "\n";
    return all;
}

std::optional<Rect> windowTitled(const std::string& title) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return std::nullopt;
    std::optional<Rect> found;
    std::vector<Window> level{DefaultRootWindow(display)};
    for (int depth = 0; depth < 3 && !found; ++depth) {
        std::vector<Window> next;
        for (Window parent : level) {
            Window root = 0, parentOut = 0;
            Window* children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display, parent, &root, &parentOut, &children, &count)) continue;
            for (unsigned i = 0; i < count && !found; ++i) {
                XWindowAttributes attributes{};
                if (!XGetWindowAttributes(display, children[i], &attributes) ||
                    attributes.map_state != IsViewable)
                    continue;
                char* name = nullptr;
                if (XFetchName(display, children[i], &name) && name) {
                    if (title == name) {
                        int x = 0, y = 0;
                        Window child = 0;
                        XTranslateCoordinates(display, children[i], root, 0, 0, &x, &y, &child);
                        found = Rect{double(x), double(y), double(attributes.width),
                                     double(attributes.height)};
                    }
                    XFree(name);
                }
                next.push_back(children[i]);
            }
            if (children) XFree(children);
        }
        level = std::move(next);
    }
    XCloseDisplay(display);
    return found;
}

}  // namespace nuvrel::test
