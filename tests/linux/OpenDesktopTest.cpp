// Opening the desktop where it cannot be opened: no X display, a Wayland session, no session
// or accessibility bus. Each is an error that says which, never a crash or a hang.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

#include "LinuxTestSupport.h"
#include "core/Log.h"
#include "support/TestSupport.h"

namespace nuvrel::test {
namespace {

using Environment = std::map<std::string, std::optional<std::string>>;

// Sets (or, for nullopt, removes) environment variables and puts the old values back.
class ScopedEnvironment {
  public:
    explicit ScopedEnvironment(const Environment& values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
            apply(name, value);
        }
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) apply(name, value);
    }

  private:
    static void apply(const std::string& name, const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
    Environment saved_;
};

TEST(OpenDesktopTest, MissingPiecesAreErrorsThatNameThem) {
    ASSERT_TRUE(inDesktopSession()) << "run inside scripts/test-session";
    TempDir dir;
    const std::string noSocket = "unix:path=" + (dir / "absent").string();
    struct Case {
        std::string name;
        Environment env;
        std::string error;
    };
    const Case cases[] = {
        {"no DISPLAY",
         {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}},
         "cannot open X display (DISPLAY unset)"},
        {"no X server there",
         {{"DISPLAY", ":919"}, {"WAYLAND_DISPLAY", std::nullopt}},
         "cannot open X display :919"},
        {"Wayland only",
         {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", "wayland-0"}},
         "this is a Wayland session without X11 (DISPLAY is unset); Nuvrel needs an X11 session "
         "or XWayland"},
        {"no session bus",
         {{"DBUS_SESSION_BUS_ADDRESS", noSocket}, {"AT_SPI_BUS_ADDRESS", std::nullopt}},
         "no D-Bus session bus"},
        {"no accessibility bus",
         {{"AT_SPI_BUS_ADDRESS", noSocket}},
         "cannot connect to the accessibility bus at " + noSocket},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnvironment env(c.env);
        std::string error;
        EXPECT_EQ(openDesktop(error), nullptr);
        EXPECT_EQ(error, c.error);
    }

    // XWayland: the desktop opens, and the log says what it cannot reach.
    ScopedEnvironment env(Environment{{"WAYLAND_DISPLAY", "wayland-0"}});
    LogCapture log;
    std::string error;
    EXPECT_NE(openDesktop(error), nullptr) << error;
    EXPECT_TRUE(
        log.contains("[Nuvrel] Wayland session: only applications running on XWayland "
                     "can be read, captured and clicked"));
}

}  // namespace
}  // namespace nuvrel::test
