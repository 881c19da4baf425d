#pragma once
// Helpers for the tests that run inside the private desktop session (scripts/test-session):
// child applications started and ended by pid, with their stdout read line by line.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/AccessibilityPort.h"
#include "platform/linux/desktop/OpenDesktop.h"

namespace nuvrel::test {

// True inside the private session; tests assert it so that a run outside fails loudly.
bool inDesktopSession();

// A check box's or radio button's state as 0 or 1; -1 for other elements.
inline double numericValue(const std::optional<double>& v) {
    return v.value_or(-1);
}

class ChildProcess {
  public:
    // `env` entries ("NAME=value") are added to this process's environment, replacing any of
    // the same name.
    explicit ChildProcess(std::vector<std::string> argv, std::vector<std::string> env = {});
    ~ChildProcess();  // SIGCONT, SIGTERM, then SIGKILL after a grace period; always reaped
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Waits for an output line matching `match` that arrived after line number `from`.
    std::optional<std::string> waitForLine(
        const std::function<bool(const std::string&)>& match, std::size_t from = 0,
        std::chrono::milliseconds timeout = std::chrono::seconds(10));
    std::optional<std::string> waitForLine(
        const std::string& exact, std::size_t from = 0,
        std::chrono::milliseconds timeout = std::chrono::seconds(10));
    std::vector<std::string> lines() const;
    std::size_t lineCount() const;

  private:
    void readLoop(int fd);
    pid_t pid_ = -1;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

// Whether the session runs a headless sway (NUVREL_SESSION_WAYLAND=1): applications then run
// natively on Wayland, and the desktop is read through sway.
bool inSwaySession();

// The applications below run on the session's own display server: X11, or Wayland on sway.
// The Qt probe (tests/linux/apps) with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1; waits for "ready".
std::unique_ptr<ChildProcess> startProbe(std::vector<std::string> args = {});
// gtk3-widget-factory.
std::unique_ptr<ChildProcess> startWidgetFactory();
// gtk4-widget-factory (package gtk-4-examples).
std::unique_ptr<ChildProcess> startGtk4WidgetFactory();

// Waits until `pid` owns the active window.
bool waitForFrontmost(DesktopPorts& desktop, pid_t pid,
                      std::chrono::milliseconds timeout = std::chrono::seconds(15));

// A snapshot of the frontmost application's tree flattened with the attributes tests look at.
struct FoundElement {
    AXElement element;
    std::string role, subrole;  // as they travel: "AXCheckBox", "AXStandardWindow"
    std::string title, description;
    std::optional<Rect> frame;
    std::optional<double> value;  // check boxes and radio buttons: 1 when ticked, else 0
    bool enabled = true;
    bool focused = false;
    int depth = 0;
};
std::vector<FoundElement> flatten(AccessibilityPort& ax, const AXElement& root);
// Reads the tree of `pid` and returns the elements, waiting until `ready` holds for them in a
// read the application did not stall.
std::vector<FoundElement> waitForTree(
    DesktopPorts& desktop, pid_t pid,
    const std::function<bool(const std::vector<FoundElement>&)>& ready,
    std::chrono::milliseconds timeout = std::chrono::seconds(15));
// Waits until the accessibility tree of `pid` places its first window where the X server has
// it: right after mapping, the window manager may still be moving it.
bool waitForSettledWindow(DesktopPorts& desktop, pid_t pid,
                          std::chrono::milliseconds timeout = std::chrono::seconds(15));
const FoundElement* findElement(const std::vector<FoundElement>& elements, const std::string& role,
                                const std::string& title);

std::unique_ptr<DesktopPorts> openTestDesktop();

// A test against the private session's desktop: fails loudly outside the session.
class DesktopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(inDesktopSession()) << "run inside scripts/test-session";
        desktop = openTestDesktop();
        ASSERT_TRUE(desktop);
    }
    std::unique_ptr<DesktopPorts> desktop;
};

// Runs a program to the end (xdotool); returns its exit status.
int runProgram(std::vector<std::string> argv);

}  // namespace nuvrel::test
