#pragma once
// One Xlib connection with its interned atoms. Each adapter owns its own connection and uses it
// from one thread at a time (its own lock), so no request of one adapter waits on another's.

#include <X11/Xlib.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace nuvrel::x11 {

class XConnection {
  public:
    // Opens $DISPLAY (or `name`); null with `error` set when no server answers.
    static std::unique_ptr<XConnection> open(std::string& error, const char* name = nullptr);
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    Display* display() const { return display_; }
    Window root() const { return DefaultRootWindow(display_); }
    // Interned on first use and remembered.
    Atom atom(const char* name);

  private:
    explicit XConnection(Display* display) : display_(display) {}
    Display* display_;
    std::mutex atomsMutex_;
    std::map<std::string, Atom> atoms_;
};

}  // namespace nuvrel::x11
