// The running `nuvrel` through the faults of a real desktop: the sound server, the accessibility
// bus and the tray host go away and come back, and the screen changes size, while the app keeps
// running; after each the app works as before. The suite runs in a private session of its own
// (it stops the session's services), with a sound server and a tray host it starts itself.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EndToEndFixture.h"
#include "LinuxTestSupport.h"
#include "NuvrelProcess.h"
#include "support/CliRun.h"
#include "support/TestSupport.h"

// Last: X11's macros (None, Bool ...) break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace nuvrel::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A PulseAudio server of the suite's own, set up as the session's: a null sink whose monitor is
// the default source, kept running by a stream of silence. The suite kills it and starts it
// again without touching the session's.
class SoundServer {
  public:
    explicit SoundServer(const fs::path& folder) : folder_(folder) {
        fs::create_directories(folder_ / "runtime");
        chmod((folder_ / "runtime").c_str(), 0700);
        writeFile(folder_ / "server.pa",
                  "load-module module-native-protocol-unix auth-anonymous=1 socket=" +
                      (folder_ / "native").string() +
                      "\n"
                      "load-module module-null-sink sink_name=nuvrel_speaker rate=48000 "
                      "channels=2\n"
                      "set-default-sink nuvrel_speaker\n"
                      "set-default-source nuvrel_speaker.monitor\n");
    }
    ~SoundServer() { kill(); }

    std::string address() const { return "unix:" + (folder_ / "native").string(); }

    // Starts the server and its silence; true once the microphone delivers promptly (the first
    // seconds of a new null sink come in one block). Clients find it through PULSE_SERVER.
    bool start() {
        server_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"pulseaudio", "-n", "-F", (folder_ / "server.pa").string(),
                                     "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                     "--realtime=no", "--high-priority=no", "--log-target=stderr"},
            // Off the session bus, where the session's own server holds PulseAudio's name.
            std::vector<std::string>{
                "XDG_RUNTIME_DIR=" + (folder_ / "runtime").string(),
                "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (folder_ / "no-bus").string()});
        if (!waitUntil([] { return runProgram({"sh", "-c", "pactl info >/dev/null"}) == 0; }, 15s))
            return false;
        silence_ = std::make_unique<ChildProcess>(std::vector<std::string>{
            "sh", "-c",
            "exec pacat --playback --device=nuvrel_speaker --format=s16le --rate=48000 "
            "--channels=2 --latency-msec=40 --client-name=nuvrel-silence </dev/zero"});
        // 0.1 s of the monitor's audio within a second.
        return waitUntil(
            [] {
                return runProgram({"sh", "-c",
                                   "[ \"$(timeout 1 parec --device=nuvrel_speaker.monitor "
                                   "--format=s16le --rate=48000 --channels=2 --latency-msec=20 "
                                   "--raw 2>/dev/null | head -c 19200 | wc -c)\" -eq 19200 ]"}) ==
                       0;
            },
            15s);
    }

    // Ends the server at once, as a crash does; its clients (the silence) lose it.
    void kill() {
        if (server_) ::kill(server_->pid(), SIGKILL);
        server_.reset();
        silence_.reset();
    }

  private:
    fs::path folder_;
    std::unique_ptr<ChildProcess> server_;
    std::unique_ptr<ChildProcess> silence_;
};

// One line of output of a shell command, or nothing when it failed.
std::optional<std::string> shellLine(const std::string& command) {
    const auto run = runProgram("sh", "-c " + shellQuoted(command));
    if (run.status != 0) return std::nullopt;
    std::string line = run.out.substr(0, run.out.find('\n'));
    while (!line.empty() && line.front() == ' ') line.erase(0, 1);
    return line;
}

// The process that owns a well-known name on the session bus.
std::optional<pid_t> sessionBusOwner(const std::string& name) {
    const auto line = shellLine(
        "dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus "
        "/org/freedesktop/DBus org.freedesktop.DBus.GetConnectionUnixProcessID string:" +
        name + " | awk '{print $2}'");
    if (!line || line->empty()) return std::nullopt;
    return static_cast<pid_t>(std::stol(*line));
}

// Whether the accessibility bus's registry answers (the bus is up and usable).
bool accessibilityRegistryAnswers() {
    return runProgram({"sh", "-c",
                       "a=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus "
                       "/org/a11y/bus org.a11y.Bus.GetAddress | tr -d ' ') && "
                       "dbus-send --bus=\"$a\" --print-reply --dest=org.a11y.atspi.Registry "
                       "/org/a11y/atspi/accessible/root org.a11y.atspi.Accessible.GetChildren "
                       ">/dev/null 2>&1"}) == 0;
}

// The accessibility bus restarted as a desktop restarts it: its launcher ends, taking the bus
// and the registry with it, and the next request for it starts a new one through D-Bus
// activation; that request switches assistive technologies on, as the session had them.
std::string restartAccessibilityBus() {
    const auto launcher = sessionBusOwner("org.a11y.Bus");
    if (!launcher) return "no accessibility bus launcher runs";
    if (kill(*launcher, SIGTERM) != 0) return "cannot end the launcher";
    if (!waitUntil([] { return !sessionBusOwner("org.a11y.Bus"); }, 10s))
        return "the launcher did not end";
    const bool enabled =
        runProgram({"sh", "-c",
                    "dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus "
                    "org.freedesktop.DBus.Properties.Set string:org.a11y.Status "
                    "string:IsEnabled variant:boolean:true >/dev/null"}) == 0;
    if (!enabled) return "a new launcher did not start";
    if (!waitUntil(accessibilityRegistryAnswers, 15s)) return "the new bus has no registry";
    return "";
}

// Sets the screen to `width` x `height` as a display change does: the one output switches to a
// mode of that size (made when the server lacks one) and the root window follows. Xvfb offers
// sizes up to the one it started with.
bool resizeScreen(int width, int height) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    const Window root = DefaultRootWindow(d);
    XRRScreenResources* resources = XRRGetScreenResources(d, root);
    bool done = false;
    if (resources && resources->noutput > 0) {
        const RROutput output = resources->outputs[0];
        XRROutputInfo* info = XRRGetOutputInfo(d, resources, output);
        RRMode mode = 0;
        for (int i = 0; i < resources->nmode; ++i) {
            if (int(resources->modes[i].width) == width &&
                int(resources->modes[i].height) == height)
                mode = resources->modes[i].id;
        }
        if (mode == 0) {
            std::string name = std::to_string(width) + "x" + std::to_string(height);
            XRRModeInfo made{};
            made.width = unsigned(width);
            made.height = unsigned(height);
            made.hTotal = unsigned(width);
            made.vTotal = unsigned(height);
            made.dotClock = 60ul * unsigned(width) * unsigned(height);
            made.name = name.data();
            made.nameLength = unsigned(name.size());
            mode = XRRCreateMode(d, root, &made);
            XRRAddOutputMode(d, output, mode);
        }
        if (info && info->crtc) {
            // The output is switched off while the root changes size: it must fit the root.
            XGrabServer(d);
            XRRSetCrtcConfig(d, resources, info->crtc, CurrentTime, 0, 0, 0, RR_Rotate_0, nullptr,
                             0);
            XRRSetScreenSize(d, root, width, height, width * 254 / 960, height * 254 / 960);
            RROutput outputs[] = {output};
            done = XRRSetCrtcConfig(d, resources, info->crtc, CurrentTime, 0, 0, mode, RR_Rotate_0,
                                    outputs, 1) == 0;
            XUngrabServer(d);
        }
        if (info) XRRFreeOutputInfo(info);
    }
    if (resources) XRRFreeScreenResources(resources);
    XSync(d, False);
    XCloseDisplay(d);
    return done;
}

// Whether some client owns the tray selection of screen 0 (a tray host is up).
bool trayHostRunning() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    const bool owned = XGetSelectionOwner(d, XInternAtom(d, "_NET_SYSTEM_TRAY_S0", False)) != 0;
    XCloseDisplay(d);
    return owned;
}

std::optional<long> windowPid(Display* d, Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<long> pid;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                           &type, &format, &count, &after, &data) == Success &&
        data && count == 1 && format == 32)
        pid = *reinterpret_cast<long*>(data);
    if (data) XFree(data);
    return pid;
}

// Where a shown window of process `owner` sits inside a window of process `host` (an icon
// embedded in the tray), in root coordinates.
std::optional<Rect> embeddedWindow(pid_t owner, pid_t host) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return std::nullopt;
    std::optional<Rect> found;
    struct Level {
        Window window;
        bool insideHost;
    };
    std::vector<Level> level{{DefaultRootWindow(d), false}};
    for (int depth = 0; depth < 8 && !found && !level.empty(); ++depth) {
        std::vector<Level> next;
        for (const Level& parent : level) {
            Window root = 0, parentOut = 0;
            Window* children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(d, parent.window, &root, &parentOut, &children, &count)) continue;
            for (unsigned i = 0; i < count && !found; ++i) {
                const auto pid = windowPid(d, children[i]);
                if (parent.insideHost && pid == owner) {
                    XWindowAttributes a{};
                    int x = 0, y = 0;
                    Window child = 0;
                    if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable &&
                        a.width > 1 && a.height > 1 &&
                        XTranslateCoordinates(d, children[i], root, 0, 0, &x, &y, &child))
                        found = Rect{double(x), double(y), double(a.width), double(a.height)};
                }
                next.push_back({children[i], parent.insideHost || pid == host});
            }
            if (children) XFree(children);
        }
        level = std::move(next);
    }
    XCloseDisplay(d);
    return found;
}

std::unique_ptr<ChildProcess> startTrayHost() {
    return std::make_unique<ChildProcess>(std::vector<std::string>{
        "trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "96",
        "--heighttype", "pixel", "--height", "28", "--SetDockType", "true", "--expand", "false"});
}

void click(const Point& at) {
    runProgram({"xdotool", "mousemove", std::to_string(int(at.x)), std::to_string(int(at.y)),
                "click", "1"});
}

class RecoveryTest : public EndToEndTest {
  protected:
    // The sound server and the tray host come before the app, as on a desktop.
    static void SetUpTestSuite() {
        sound_ = std::make_unique<SoundServer>(soundFolder_.path());
        setenv("PULSE_SERVER", sound_->address().c_str(), 1);
        if (!sound_->start()) {
            desktop_ = std::make_unique<Desktop>();
            desktop_->setupError = "the suite's sound server did not start";
            return;
        }
        trayHost_ = startTrayHost();
        if (!waitUntil(trayHostRunning, 15s)) {
            desktop_ = std::make_unique<Desktop>();
            desktop_->setupError = "trayer did not take the tray selection";
            return;
        }
        desktop_ = start(gtkWidgetFactory());
    }
    static void TearDownTestSuite() {
        EndToEndTest::TearDownTestSuite();
        trayHost_.reset();
        sound_.reset();
    }

    void SetUp() override {
        EndToEndTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(findCheckBox(*desktop_), "");
    }

    static inline TempDir soundFolder_;
    static inline std::unique_ptr<SoundServer> sound_;
    static inline std::unique_ptr<ChildProcess> trayHost_;
};

// The sound server dies between two questions (as after a suspend) and comes back: a press
// while it is away records nothing and asks nothing, and the first press once it is back records
// and the question is answered. The app holds no connection to the server between recordings
// (each press opens its own), so it needs no time of its own to recover.
TEST_F(RecoveryTest, SoundServerKilledAndStartedAgainBetweenTwoQuestions) {
    modelReplies({pointAtCheckBox("Here it is.", "action=click\nis_final_step=true\n")});
    auto from = ask(kOtherQuestion);
    ASSERT_TRUE(loggedStartingWith("[Nuvrel][I] Result: tier=3 ", from)) << app().log();

    sound_->kill();
    model().clearRequests();
    from = app().output().lineCount();
    runProgram({"xdotool", "keydown", "ctrl", "keydown", "alt"});
    ASSERT_TRUE(logged("[Nuvrel] Hotkey PRESSED", from, 10s));
    runProgram({"xdotool", "keyup", "alt", "keyup", "ctrl"});
    ASSERT_TRUE(logged("[Nuvrel] Hotkey RELEASED", from, 10s));
    EXPECT_EQ(countStartingWith("[Nuvrel] Recording started", from), 0u) << app().log();

    ASSERT_TRUE(sound_->start());
    // The first press after the server is back, timed from the press to the recording.
    const auto wav = spokenWav(desktop_->folder.path(), kOtherQuestion);
    from = app().output().lineCount();
    const auto pressed = std::chrono::steady_clock::now();
    runProgram({"xdotool", "keydown", "ctrl", "keydown", "alt"});
    ASSERT_TRUE(loggedStartingWith("[Nuvrel] Recording started", from, 10s)) << app().log();
    const auto recording = std::chrono::steady_clock::now();
    EXPECT_EQ(runProgram({"paplay", wav.string()}), 0);
    runProgram({"xdotool", "keyup", "alt", "keyup", "ctrl"});
    ASSERT_TRUE(loggedStartingWith("[Nuvrel][I] Result: tier=3 ", from)) << app().log();
    EXPECT_EQ(chatRequests().size(), 1u);
    EXPECT_TRUE(pointsAtCheckBox()) << lastSeen();
    std::printf(
        "first press after the sound server came back: recording after %lld ms\n",
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(recording - pressed).count()));
}

// The accessibility bus restarts. Applications started since are on the new bus, and the
// app's next snapshot reads them: the question's request lists the check box again.
TEST_F(RecoveryTest, AccessibilityBusRestartedAndTheNextSnapshotReadsTheApplication) {
    const auto restarted = app().output().lineCount();
    ASSERT_EQ(restartAccessibilityBus(), "");
    // A GTK 3 application registers with the bus once, when it starts.
    desktop_->factory = startWidgetFactory();
    ASSERT_EQ(findCheckBox(*desktop_), "");

    modelReplies({pointAtCheckBox("Here it is.", "action=click\nis_final_step=true\n")});
    const auto from = ask(kOtherQuestion);
    ASSERT_TRUE(loggedStartingWith("[Nuvrel][I] Result: tier=3 ", from)) << app().log();
    EXPECT_TRUE(logged("[Nuvrel] AX: reconnected to the accessibility bus", restarted, 1s));
    const auto requests = chatRequests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string text = userText(Json::parse(requests[0].body, nullptr, false));
    EXPECT_NE(text.find("AXCheckBox \"checkbutton\""), std::string::npos) << text;
    EXPECT_TRUE(pointsAtCheckBox()) << lastSeen();
}

// The screen changes size while the app is idle with its companion on: the overlay covers the
// new screen and the companion trails the pointer there, smaller and back to the full size
// (where the pointer goes beyond the smaller screen's edge).
TEST_F(RecoveryTest, ScreenResizedWhileIdleTheOverlayAndCompanionFollow) {
    control("companion-toggle");
    std::shared_ptr<void> restore(nullptr, [this](void*) {
        resizeScreen(int(desktop_->display.width), int(desktop_->display.height));
        control("companion-toggle");
    });
    const int fullWidth = int(desktop_->display.width), fullHeight = int(desktop_->display.height);
    const std::pair<int, int> sizes[] = {{1280, 1024}, {fullWidth, fullHeight}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        ASSERT_TRUE(resizeScreen(width, height));
        const Rect screen{0, 0, double(width), double(height)};
        std::optional<Rect> overlay;
        EXPECT_TRUE(
            waitUntil([&] { return (overlay = windowTitled("Nuvrel overlay")) == screen; }, 10s))
            << "overlay at " << (overlay ? overlay->x : -1) << "," << (overlay ? overlay->y : -1)
            << " " << (overlay ? overlay->width : -1) << "x" << (overlay ? overlay->height : -1);
        const Point pointer{width - 180.0, height - 140.0};
        runProgram({"xdotool", "mousemove", std::to_string(int(pointer.x)),
                    std::to_string(int(pointer.y))});
        // The arrow's tip trails the pointer by the companion's offset.
        const Point tip{pointer.x + 32 + 4, pointer.y + 24 + 2};
        EXPECT_TRUE(waitUntil(
            [&] {
                lastScreen_ = grabScreen();
                lastPointer_ = findPointer(lastScreen_);
                return lastPointer_ && std::abs(lastPointer_->tip.x - tip.x) <= kTipTolerance &&
                       std::abs(lastPointer_->tip.y - tip.y) <= kTipTolerance;
            },
            10s))
            << "expected the tip at " << tip.x << "," << tip.y << "; "
            << (lastPointer_ ? "seen at " + std::to_string(int(lastPointer_->tip.x)) + "," +
                                   std::to_string(int(lastPointer_->tip.y))
                             : std::string("no arrow"));
    }
}

// The tray host dies and a new one starts: the icon comes back in it, and a click on it opens
// the panel. Last: the panel takes the front from the application the other cases ask about.
TEST_F(RecoveryTest, TrayHostKilledAndStartedAgainTheIconComesBack) {
    const pid_t nuvrel = app().pid();
    ASSERT_TRUE(
        waitUntil([&] { return embeddedWindow(nuvrel, trayHost_->pid()).has_value(); }, 15s))
        << "no icon in the first tray host";

    ASSERT_EQ(kill(trayHost_->pid(), SIGKILL), 0);
    trayHost_.reset();
    ASSERT_TRUE(waitUntil([] { return !trayHostRunning(); }, 10s));
    trayHost_ = startTrayHost();
    ASSERT_TRUE(waitUntil(trayHostRunning, 15s));
    std::optional<Rect> icon;
    ASSERT_TRUE(waitUntil(
        [&] { return (icon = embeddedWindow(nuvrel, trayHost_->pid())).has_value(); }, 15s))
        << "the icon did not come back:\n"
        << app().log();

    click(icon->center());
    EXPECT_TRUE(waitUntil([] { return windowTitled("Nuvrel").has_value(); }, 10s)) << app().log();
    click(icon->center());
    EXPECT_TRUE(waitUntil([] { return !windowTitled("Nuvrel").has_value(); }, 10s));
}

}  // namespace
}  // namespace nuvrel::test
