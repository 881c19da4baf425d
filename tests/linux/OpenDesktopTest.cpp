// Opening the desktop where it cannot be opened: no X display, a Wayland desktop other than sway,
// a sway socket that fails its check, no session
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
         {{"DISPLAY", std::nullopt},
          {"WAYLAND_DISPLAY", "wayland-0"},
          {"SWAYSOCK", std::nullopt},
          {"XDG_CURRENT_DESKTOP", std::nullopt}},
         "a Wayland compositor is not supported yet: there is no sway IPC socket (SWAYSOCK is "
         "unset) to learn where windows are, and no XWayland (DISPLAY is unset). Use sway or an "
         "X11 session."},
        {"GNOME on Wayland, XWayland or not",
         {{"WAYLAND_DISPLAY", "wayland-0"},
          {"SWAYSOCK", std::nullopt},
          {"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}},
         "GNOME on Wayland is not supported yet: it lets no ordinary program read where other "
         "applications' windows are, capture the screen or click for the user, except through "
         "the desktop portals, which Nuvrel does not use yet. Log in to an X11 session instead "
         "(\"GNOME on Xorg\" on the login screen): everything works there."},
        {"sway socket elsewhere",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"SWAYSOCK", (dir / "sway.sock").string()}},
         "sway's IPC socket cannot be used: "},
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
        // The socket's own fault follows the prefix.
        EXPECT_EQ(error.substr(0, c.error.size()), c.error);
    }

    // Another compositor with XWayland: the desktop opens, and the log says what it cannot
    // reach.
    ScopedEnvironment env(Environment{{"WAYLAND_DISPLAY", "wayland-0"},
                                      {"SWAYSOCK", std::nullopt},
                                      {"XDG_CURRENT_DESKTOP", "Hyprland"}});
    LogCapture log;
    std::string error;
    EXPECT_NE(openDesktop(error), nullptr) << error;
    EXPECT_TRUE(
        log.contains("[Nuvrel] Hyprland on Wayland without sway's IPC socket (SWAYSOCK is "
                     "unset): only applications running on XWayland can be read, captured and "
                     "clicked; native Wayland windows are not seen. sway or an X11 session "
                     "works fully."));
}

}  // namespace
}  // namespace nuvrel::test
