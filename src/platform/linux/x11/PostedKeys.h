#pragma once
// The key events our own poster sends through XTEST, so that the key watch can tell them from
// keys a person (or a program driving the session for them) sends the same way. Act mode types
// what a model chose; a model's "alt+a" must not toggle act mode, nor its keys make the hotkey.

#include <chrono>
#include <deque>
#include <mutex>

namespace nuvrel::x11 {

class PostedKeys {
  public:
    // An XTEST event reaches the watch within milliseconds; an entry older than this was lost
    // (the server refused it) and must not swallow a later key of the same code.
    static constexpr std::chrono::seconds kLifetime{2};

    // Called before the poster sends the event.
    void willPost(unsigned keycode, bool down);
    // True, and forgotten, when an event like this one was posted by us and not yet seen.
    bool takeIfPosted(unsigned keycode, bool down);

  private:
    struct Entry {
        unsigned keycode;
        bool down;
        std::chrono::steady_clock::time_point at;
    };
    std::mutex mutex_;
    std::deque<Entry> entries_;
};

}  // namespace nuvrel::x11
