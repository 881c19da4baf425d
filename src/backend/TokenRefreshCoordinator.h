#pragma once
// Single-flight token refresh: while one refresh runs, every other caller waits for its result
// (the same token, or the same error) instead of starting another.

#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>

namespace nuvrel {

class TokenRefreshCoordinator {
  public:
    // Runs `operation` unless a refresh is already in flight, in which case its outcome is
    // returned (or rethrown). The operation runs on the first caller's thread.
    std::string refresh(const std::function<std::string()>& operation);
    bool hasInflight() const;
    // Callers currently waiting for someone else's refresh (lets tests line callers up).
    std::size_t waiting() const;

  private:
    mutable std::mutex mutex_;
    std::size_t waiting_ = 0;
    std::optional<std::shared_future<std::string>> inflight_;
};

}  // namespace nuvrel
