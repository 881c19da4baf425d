// The Linux permission checks in the private session: accessibility follows the session bus's
// switch (seen by the setup screen's next poll), capture works on Xvfb but never on Wayland,
// and PulseAudio's source counts as the microphone.
#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <cstdlib>

#include "core/runtime/ManualMainQueue.h"
#include "platform/linux/permissions/LinuxPermissions.h"
#include "ui/panel/SetupModel.h"

namespace nuvrel {
namespace {

using Step = PermissionGuide::Step;

bool inSession() {
    const char* display = std::getenv("DISPLAY");
    const char* session = std::getenv("NUVREL_SESSION_DIR");
    return display && *display && session && *session;
}

bool setA11yEnabled(bool on) {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) return false;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    int r = sd_bus_set_property(bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Status",
                                "IsEnabled", &error, "b", on ? 1 : 0);
    sd_bus_error_free(&error);
    sd_bus_flush_close_unref(bus);
    return r >= 0;
}

// Leaves the session's switch on for the suites that follow.
struct A11yRestore {
    ~A11yRestore() { setA11yEnabled(true); }
};

TEST(LinuxPermissionsTest, AccessibilityOffThenOnWithinThePoll) {
    ASSERT_TRUE(inSession()) << "run inside scripts/test-session";
    A11yRestore restore;
    ASSERT_TRUE(setA11yEnabled(false));
    auto port = std::make_shared<LinuxPermissions>();
    auto off = port->accessibility();
    EXPECT_FALSE(off.granted);
    EXPECT_NE(off.detail.find("off"), std::string::npos) << off.detail;

    ManualClock clock;
    ManualMainQueue queue(clock);
    MapEnvironment env;
    auto guide = std::make_shared<PermissionGuide>(port, env);
    auto setup = SetupModel::create(queue, guide);
    int rounds = 0;
    auto sub = setup->observe([&] { ++rounds; });
    setup->startPolling();
    ASSERT_TRUE(queue.runUntil([&] { return rounds == 1; }));
    EXPECT_FALSE(setup->isGranted(Step::accessibility));

    EXPECT_TRUE(guide->openSettings(Step::accessibility));  // switches assistive tech on
    ASSERT_TRUE(clock.waitForSleepers(1));                  // the poll waits for its next round
    queue.advanceSeconds(0.5);
    ASSERT_TRUE(queue.runUntil([&] { return rounds == 2; }));
    EXPECT_TRUE(setup->isGranted(Step::accessibility)) << setup->status(Step::accessibility).detail;
    EXPECT_TRUE(setup->isGranted(Step::screenRecording));
    EXPECT_TRUE(setup->isGranted(Step::microphone)) << setup->status(Step::microphone).detail;
    EXPECT_TRUE(guide->allGranted());
    env.set("NUVREL_FORCE_SETUP", "1");
    EXPECT_FALSE(guide->allGranted());
    setup->stopPolling();
}

TEST(LinuxPermissionsTest, WaylandSessionsCannotCapture) {
    ASSERT_TRUE(inSession()) << "run inside scripts/test-session";
    LinuxPermissions port;
    EXPECT_TRUE(port.screenRecording().granted);
    const char* before = std::getenv("XDG_SESSION_TYPE");
    std::string saved = before ? before : "";
    setenv("XDG_SESSION_TYPE", "wayland", 1);
    auto status = port.screenRecording();
    if (before) {
        setenv("XDG_SESSION_TYPE", saved.c_str(), 1);
    } else {
        unsetenv("XDG_SESSION_TYPE");
    }
    EXPECT_FALSE(status.granted);
    EXPECT_NE(status.detail.find("Wayland"), std::string::npos);
}

}  // namespace
}  // namespace nuvrel
