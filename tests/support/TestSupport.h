#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <sys/types.h>

namespace nuvrel::test {

// A fresh folder under the system's temporary folder, removed with its contents at the end.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// Sets an environment variable (or unsets it, for a null value) for one scope and puts the
// old value back.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const char* value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// Polls `condition` every few milliseconds until it holds or `timeout` passes (for tests
// against real processes; logic on the virtual clock never needs this).
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Runs `body` in a forked child that has become another local user (uid and gid 65534,
// "nobody") and returns its result, or -1 when the child could not switch user. Tests of what
// another user can do run as root; canActAsOtherUser() says whether they can.
bool canActAsOtherUser();
int runAsOtherUser(const std::function<int()>& body);
inline constexpr unsigned kOtherUserId = 65534;

// Forks a child that, as another user whose file access stays root's (so only the socket's
// own peer check stands in its way), connects to the Unix socket at `socketPath` and sends
// `request`. Its exit status: 0 when it was turned away unanswered, 10 when it could not
// become the other user, 11 when it could not connect, 12 when it was answered. Returns the
// child's pid (negative when fork failed); the caller waits for it. Needs root.
pid_t forkForeignSocketRequest(const std::string& socketPath, const std::string& request);

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& content);

}  // namespace nuvrel::test
