#include "platform/linux/permissions/LinuxPermissions.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/HelperProgram.h"
#include "platform/linux/audio/PulseClient.h"
#include "platform/linux/desktop/DesktopSession.h"
#include "platform/linux/desktop/OpenDesktop.h"
#ifdef NUVREL_HAVE_WAYLAND
#include "platform/linux/wayland/screencopy/WlrScreencopy.h"
#endif
#include "platform/linux/x11/XConnection.h"
#include "platform/linux/x11/XErrorTrap.h"

namespace nuvrel {

namespace {

constexpr auto kAudioWait = std::chrono::seconds(2);
constexpr std::uint64_t kBusTimeoutUsec = 2'000'000;

struct BusUnref {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using Bus = std::unique_ptr<sd_bus, BusUnref>;

Bus sessionBus() {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) return nullptr;
    sd_bus_set_method_call_timeout(bus, kBusTimeoutUsec);
    return Bus(bus);
}

// org.a11y.Status.IsEnabled; absent when the session has no accessibility bus service.
std::optional<bool> readA11yEnabled() {
    Bus bus = sessionBus();
    if (!bus) return std::nullopt;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    int value = 0;
    int r = sd_bus_get_property_trivial(bus.get(), "org.a11y.Bus", "/org/a11y/bus",
                                        "org.a11y.Status", "IsEnabled", &error, 'b', &value);
    sd_bus_error_free(&error);
    if (r < 0) return std::nullopt;
    return value != 0;
}

bool writeA11yEnabled() {
    Bus bus = sessionBus();
    if (!bus) return false;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    int r = sd_bus_set_property(bus.get(), "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Status",
                                "IsEnabled", &error, "b", 1);
    sd_bus_error_free(&error);
    return r >= 0;
}

bool isWayland() {
    const char* type = std::getenv("XDG_SESSION_TYPE");
    return type && std::string(type) == "wayland";
}

// wlroots compositors let any client of their display copy the screen (wlr-screencopy).
PermissionStatus swayCapture() {
#ifdef NUVREL_HAVE_WAYLAND
    try {
        auto capture = sway::WlrScreencopy::connect();
        return {true, "The compositor's screen can be captured (wlr-screencopy)."};
    } catch (const std::exception& e) {
        return {false,
                std::string("The compositor's screen cannot be captured: ") + e.what() + "."};
    }
#else
    return {false, "This build of Nuvrel has no Wayland client code to capture the screen."};
#endif
}

}  // namespace

DesktopDecision LinuxPermissions::desktop() {
    return currentDesktop();
}

PermissionStatus LinuxPermissions::check(PermissionStep step) {
    switch (step) {
        case PermissionStep::accessibility:
            return accessibility();
        case PermissionStep::screenRecording:
            return screenRecording();
        case PermissionStep::microphone:
            return microphone();
    }
    return {};
}

PermissionStatus LinuxPermissions::accessibility() {
    auto enabled = readA11yEnabled();
    if (!enabled) {
        return {false,
                "No accessibility bus answers on the session bus; install at-spi2-core and log "
                "in again."};
    }
    if (!*enabled) {
        return {false,
                "Assistive technologies are off, so applications do not publish their "
                "buttons; click Open Settings to turn them on."};
    }
    const auto desktop = currentDesktop();
    if (desktop.kind == DesktopKind::unsupported) return {false, desktop.summary};
    if (nativeWaylandDesktop(desktop.kind)) {
        return {true,
                "Assistive technologies are on; the compositor takes clicks and typing through "
                "its virtual pointer and keyboard."};
    }
    std::string error;
    auto x = x11::XConnection::open(error);
    if (!x) return {false, "No X server to send clicks to: " + error + "."};
    int event = 0, firstError = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(x->display(), &event, &firstError, &major, &minor)) {
        return {false,
                "The X server lacks the XTest extension, so Nuvrel cannot click or type; "
                "enable XTest in the X server's configuration."};
    }
    return {true, "Assistive technologies are on and the X server accepts synthetic input."};
}

PermissionStatus LinuxPermissions::screenRecording() {
    const auto desktop = currentDesktop();
    if (desktop.kind == DesktopKind::unsupported) return {false, desktop.summary};
    if (nativeWaylandDesktop(desktop.kind)) return swayCapture();
    if (isWayland()) {
        return {false,
                "This is a Wayland session, where applications cannot see the screen; log in "
                "to an X11 session instead."};
    }
    std::string error;
    auto x = x11::XConnection::open(error);
    if (!x) return {false, "No X server to capture: " + error + "."};
    x11::installXErrorHandler();
    x11::XErrorTrap trap(x->display());
    XImage* image = XGetImage(x->display(), x->root(), 0, 0, 1, 1, AllPlanes, ZPixmap);
    bool failed = trap.sync().has_value() || image == nullptr;
    if (image) XDestroyImage(image);
    if (failed) return {false, "The X server refused to show the screen's contents."};
    return {true, "The screen of display " + std::string(DisplayString(x->display())) +
                      " can be captured."};
}

PermissionStatus LinuxPermissions::microphone() {
    PulseClient pulse;
    std::string error;
    auto deadline = std::chrono::steady_clock::now() + kAudioWait;
    if (!pulse.connect("", "Nuvrel permission check", deadline, error)) {
        return {false, "No sound server answers (" + error +
                           "); start PulseAudio or PipeWire's pulse service."};
    }
    auto source = pulse.defaultSource(deadline, error);
    if (!source) return {false, "The sound server has no microphone: " + error + "."};
    return {true, "Recording from \"" + source->name + "\"."};
}

bool LinuxPermissions::openSettings(PermissionStep step) {
    switch (step) {
        case PermissionStep::accessibility: {
            bool done = writeA11yEnabled();
            // GNOME keeps its own switch, which toolkits read at start-up.
            runHelperProgram({"gsettings", "set", "org.gnome.desktop.interface",
                              "toolkit-accessibility", "true"});
            if (done) return true;
            return startHelperProgram({"gnome-control-center", "universal-access"});
        }
        case PermissionStep::screenRecording:
            return false;
        case PermissionStep::microphone:
            return startHelperProgram({"pavucontrol", "--tab=4"}) ||
                   startHelperProgram({"gnome-control-center", "sound"});
    }
    return false;
}

}  // namespace nuvrel
