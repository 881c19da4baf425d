#pragma once
// Callbacks handed to long-lived objects hold their owner weakly and do nothing once it is gone.

#include <memory>
#include <utility>

namespace nuvrel {

// Returns a callable that, while `owner` lives, calls fn(owner, args...); afterwards nothing.
template <class T, class F>
auto weakCallback(const std::shared_ptr<T>& owner, F fn) {
    return [weak = std::weak_ptr<T>(owner), fn = std::move(fn)](auto&&... args) {
        if (auto strong = weak.lock()) fn(*strong, std::forward<decltype(args)>(args)...);
    };
}

}  // namespace nuvrel
