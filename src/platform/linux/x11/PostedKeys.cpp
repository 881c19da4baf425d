#include "platform/linux/x11/PostedKeys.h"

#include <algorithm>

namespace nuvrel::x11 {

void PostedKeys::willPost(unsigned keycode, bool down) {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    while (!entries_.empty() && now - entries_.front().at > kLifetime) entries_.pop_front();
    entries_.push_back({keycode, down, now});
}

bool PostedKeys::takeIfPosted(unsigned keycode, bool down) {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    while (!entries_.empty() && now - entries_.front().at > kLifetime) entries_.pop_front();
    const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
        return e.keycode == keycode && e.down == down;
    });
    if (it == entries_.end()) return false;
    entries_.erase(it);
    return true;
}

}  // namespace nuvrel::x11
