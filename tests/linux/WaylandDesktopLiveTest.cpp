// nuvrel-cli on a real headless sway with native Wayland applications in front: `ax dump` gives
// frames in global coordinates that lie exactly on the widgets of a grim screenshot, for GTK 3
// (tiled, then floating with its client-side shadow) and Qt 6; `capture` gives the screen; and
// `nuvrel` itself starts there on Qt's Wayland platform; without sway's socket the same
// compositor is a wlroots desktop.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/runtime/ManualMainQueue.h"
#include "linux/GrimScreen.h"
#include "linux/LinuxTestSupport.h"
#include "platform/linux/desktop/WlrootsDesktop.h"
#include "platform/linux/wayland/SwayIpc.h"
#include "support/CliRun.h"
#include "support/TestSupport.h"

namespace nuvrel::sway {
namespace {

using Json = nlohmann::json;

struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

Rgb at(const Image& image, int x, int y) {
    const std::uint8_t* p = image.pixel(x, y);
    return {p[0], p[1], p[2]};
}

// Why the pixels do not show a widget of colour `inside` exactly on `frame` (its outermost
// pixel rows and columns are that colour, the ones just outside are not); empty when they do.
// `inside` answers for each pixel of the frame's edge which colour it must have.
std::string frameMismatch(const Image& image, const Rect& frame,
                          const std::function<Rgb(int x, int y)>& inside) {
    const int left = static_cast<int>(frame.x), top = static_cast<int>(frame.y);
    const int right = left + static_cast<int>(frame.width) - 1;
    const int bottom = top + static_cast<int>(frame.height) - 1;
    if (left < 1 || top < 1 || right + 1 >= image.width || bottom + 1 >= image.height)
        return "the frame is not inside the screen";
    std::ostringstream why;
    auto check = [&](int x, int y, int ox, int oy) {
        const Rgb want = inside(x, y);
        if (at(image, x, y) != want) why << " edge pixel " << x << "," << y << " differs;";
        if (at(image, ox, oy) == want) why << " outside pixel " << ox << "," << oy << " matches;";
    };
    for (int x = left; x <= right; ++x) {
        check(x, top, x, top - 1);
        check(x, bottom, x, bottom + 1);
    }
    for (int y = top; y <= bottom; ++y) {
        check(left, y, left - 1, y);
        check(right, y, right + 1, y);
    }
    return why.str().substr(0, 400);
}

// The application switches a desktop's workspace reports, counted on a manual queue.
struct SwitchWatch {
    explicit SwitchWatch(DesktopPorts& desktop)
        : subscription(
              desktop.workspace().observeApplicationActivated(queue, [this] { ++switches; })) {}
    // Whether at least `count` switches have been reported (waiting for them).
    bool reported(int count) {
        return queue.runUntil([&] { return switches >= count; });
    }
    ManualClock clock;
    ManualMainQueue queue{clock};
    int switches = 0;
    Subscription subscription;
};

class WaylandDesktopLive : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(std::getenv("SWAYSOCK") && std::getenv("WAYLAND_DISPLAY"))
            << "run inside NUVREL_SESSION_WAYLAND=1 scripts/test-session";
        ipc = std::make_unique<SwayIpc>(socketPathFromEnvironment());
    }

    // Waits until `pid` owns sway's focused window.
    bool waitForFocus(pid_t pid) {
        return test::waitUntil(
            [&] {
                for (const auto& w : ipc->tree().windows)
                    if (w.focused && w.pid == pid) return true;
                return false;
            },
            std::chrono::seconds(20));
    }

    // The element `label` of role `role` from nuvrel-cli's dump of the frontmost application
    // (the one nearest the top when several share the label).
    static std::optional<Rect> dumpedFrame(const std::string& role, const std::string& label) {
        auto run = test::runProgram(NUVREL_CLI_PATH, "ax dump");
        if (run.status != 0) return std::nullopt;
        std::optional<Rect> found;
        for (const auto& e : Json::parse(run.out, nullptr, false)) {
            if (!e.is_object() || e.value("role", "") != role || e.value("label", "") != label ||
                !e["frame"].is_array())
                continue;
            const Rect frame{e["frame"][0], e["frame"][1], e["frame"][2], e["frame"][3]};
            if (!found || frame.y < found->y) found = frame;
        }
        return found;
    }

    // Polls until the dumped frame of the element lies on its pixels (the window may still be
    // settling after a change); fails with what was seen last.
    void expectFrameOnPixels(const std::string& role, const std::string& label,
                             const std::function<Rgb(const Rect&, int x, int y)>& inside,
                             std::optional<Rect>* seen = nullptr) {
        std::optional<Rect> frame;
        std::string why = "no element";
        const bool ok = test::waitUntil(
            [&] {
                frame = dumpedFrame(role, label);
                auto image = test::grimScreen("HEADLESS-1");
                if (!frame || !image) return false;
                why = frameMismatch(*image, *frame,
                                    [&](int x, int y) { return inside(*frame, x, y); });
                return why.empty();
            },
            std::chrono::seconds(20));
        EXPECT_TRUE(ok) << label << " at "
                        << (frame ? std::to_string(frame->x) + "," + std::to_string(frame->y) +
                                        " " + std::to_string(frame->width) + "x" +
                                        std::to_string(frame->height)
                                  : std::string("-"))
                        << ":" << why;
        if (seen) *seen = frame;
    }

    test::TempDir dir;
    std::unique_ptr<SwayIpc> ipc;
};

TEST_F(WaylandDesktopLive, Gtk3FramesLieOnTheirWidgetsTiledAndFloating) {
    // Buttons painted one flat colour, edge to edge, so that their pixels show where they are.
    test::TempDir config;
    std::filesystem::create_directories(config / "gtk-3.0");
    test::writeFile(config / "gtk-3.0" / "gtk.css",
                    "button { background: #ff0000; background-image: none; border: none; "
                    "border-radius: 0; box-shadow: none; outline: none; margin: 0; }\n");
    test::ChildProcess factory(
        {"gtk3-widget-factory"},
        {"GDK_BACKEND=wayland", "XDG_CONFIG_HOME=" + config.path().string()});
    ASSERT_TRUE(waitForFocus(factory.pid())) << "gtk3-widget-factory never took the focus";
    auto red = [](const Rect&, int, int) { return Rgb{255, 0, 0}; };

    // Tiled: the window fills its tile, with no shadow.
    std::optional<Rect> tiled;
    expectFrameOnPixels("AXCheckBox", "togglebutton", red, &tiled);

    // Floating: GTK draws its shadow around the window, inside the surface it reports.
    ASSERT_TRUE(ipc->command("[pid=" + std::to_string(factory.pid()) +
                             "] floating enable, move position 40 30")
                    .at(0)
                    .success);
    std::optional<Rect> floating;
    expectFrameOnPixels("AXCheckBox", "togglebutton", red, &floating);
    ASSERT_TRUE(tiled && floating);
    EXPECT_NE(tiled->origin(), floating->origin());

    // The screen as nuvrel-cli captures it.
    auto run = test::runProgram(
        NUVREL_CLI_PATH, "capture --display --out " + test::shellQuoted((dir / "s.jpg").string()));
    ASSERT_EQ(run.status, 0) << run.err;
    auto out = Json::parse(run.out);
    EXPECT_EQ(out["frame"], Json::parse("[0.0, 0.0, 1280.0, 800.0]")) << run.out;
    EXPECT_GT(std::filesystem::file_size(dir / "s.jpg"), 10000u);
}

// GTK 4 is placed the same way; tiled, its window is wider than its tile and cut off.
TEST_F(WaylandDesktopLive, Gtk4TiledWiderThanItsTileKeepsWhatShows) {
    test::TempDir config;
    std::filesystem::create_directories(config / "gtk-4.0");
    // GTK 4.8 reports a button's extents without its padding: none, so that they are the
    // button's.
    test::writeFile(config / "gtk-4.0" / "gtk.css",
                    "button { background: #ff0000; background-image: none; border: none; "
                    "border-radius: 0; box-shadow: none; outline: none; margin: 0; padding: 0; "
                    "min-height: 0; min-width: 0; }\n");
    test::ChildProcess factory(
        {"gtk4-widget-factory"},
        {"GDK_BACKEND=wayland", "XDG_CONFIG_HOME=" + config.path().string()});
    ASSERT_TRUE(waitForFocus(factory.pid())) << "gtk4-widget-factory never took the focus";
    // GTK 4.8 names its toggle buttons plain buttons.
    expectFrameOnPixels("AXButton", "togglebutton", [](const Rect&, int, int) {
        return Rgb{255, 0, 0};
    });
}

TEST_F(WaylandDesktopLive, Qt6FramesLieOnTheirWidgets) {
    auto probe = test::startProbe({"--pattern"});
    ASSERT_TRUE(waitForFocus(probe->pid())) << "the Qt probe never took the focus";
    // Four quadrants: red, green / blue, white.
    auto quadrant = [](const Rect& frame, int x, int y) {
        const bool right = x >= frame.x + frame.width / 2, lower = y >= frame.y + frame.height / 2;
        if (!lower) return right ? Rgb{0, 255, 0} : Rgb{255, 0, 0};
        return right ? Rgb{255, 255, 255} : Rgb{0, 0, 255};
    };
    expectFrameOnPixels("AXGroup", "Probe pattern", quadrant);
}

// The workspace: the focused window's application, its switches as sway's focus events, and
// what `permissions` says here.
TEST_F(WaylandDesktopLive, WorkspaceFollowsTheFocusAndPermissionsNameSway) {
    std::string error;
    auto desktop = openDesktop(error);
    ASSERT_TRUE(desktop) << error;
    SwitchWatch watch(*desktop);

    auto first = test::startWidgetFactory();
    ASSERT_TRUE(waitForFocus(first->pid()));
    ASSERT_TRUE(watch.reported(1));
    auto front = desktop->workspace().frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->pid, first->pid());
    EXPECT_EQ(front->appId, "gtk3-widget-factory");

    auto probe = test::startProbe();
    ASSERT_TRUE(waitForFocus(probe->pid()));
    ASSERT_TRUE(watch.reported(2));
    EXPECT_EQ(desktop->workspace().frontmostApplication()->pid, probe->pid());
    const auto running = desktop->workspace().runningApplications();
    EXPECT_EQ(running.size(), 2u);

    auto run = test::runProgram(NUVREL_CLI_PATH, "permissions");
    ASSERT_EQ(run.status, 0) << run.err;
    auto out = Json::parse(run.out);
    EXPECT_EQ(out["desktop"]["name"], "sway (Wayland)");
    EXPECT_TRUE(out["screen_recording"].get<bool>()) << run.out;
}

// The same compositor as a wlroots desktop without sway's IPC (SWAYSOCK unset for nuvrel-cli):
// named by `permissions`, the screen captured, the focused application known by its app id.
TEST_F(WaylandDesktopLive, WithoutSwaysSocketTheWlrootsDesktopWorks) {
    auto cli = [](const std::string& arguments) {
        return test::runProgram(
            "env", "-u SWAYSOCK " + test::shellQuoted(NUVREL_CLI_PATH) + " " + arguments);
    };
    auto run = cli("permissions");
    ASSERT_EQ(run.status, 0) << run.err;
    auto out = Json::parse(run.out);
    EXPECT_NE(out["desktop"]["works"].get<std::string>().find("without snapping"),
              std::string::npos)
        << run.out;
    EXPECT_TRUE(out["screen_recording"].get<bool>()) << run.out;

    run = cli("capture --display --out " + test::shellQuoted((dir / "s.jpg").string()));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Json::parse(run.out)["frame"], Json::parse("[0.0, 0.0, 1280.0, 800.0]")) << run.out;
    EXPECT_GT(std::filesystem::file_size(dir / "s.jpg"), 10000u);

    // In process: the switch to the new application is reported, and named by its app id.
    std::string error;
    auto desktop = openWlrootsDesktop(error);
    ASSERT_TRUE(desktop) << error;
    SwitchWatch watch(*desktop);
    auto factory = test::startWidgetFactory();
    ASSERT_TRUE(waitForFocus(factory->pid()));
    ASSERT_TRUE(watch.reported(1));
    auto front = desktop->workspace().frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->appId, "gtk3-widget-factory");
    EXPECT_EQ(front->pid, 0);  // the protocol names no process

    std::string seen;
    EXPECT_TRUE(test::waitUntil(
        [&] {
            run = cli("context");
            seen = run.out + run.err;
            return run.status == 0 && Json::parse(run.out, nullptr, false).value("bundle_id", "") ==
                                          "gtk3-widget-factory";
        },
        std::chrono::seconds(20)))
        << seen;
}

// The program itself: its panel on Qt's Wayland platform, the desktop opened on sway; the panel
// closes when another application takes the focus, and opens again on a second start.
TEST_F(WaylandDesktopLive, NuvrelShowsItsPanelAsANativeWindowAndQuits) {
    // Its log goes to standard error.
    test::ChildProcess nuvrel({"/bin/sh", "-c", "exec \"$0\" 2>&1", NUVREL_PROGRAM_PATH});
    ASSERT_TRUE(nuvrel.waitForLine(
        [](const std::string& line) { return line.find("sway on Wayland:") != std::string::npos; },
        0, std::chrono::seconds(20)));
    // No tray in a bare sway: the panel opens as a window, a Wayland one.
    auto panel = [&]() -> std::optional<SwayWindow> {
        for (const auto& w : ipc->tree().windows)
            if (w.pid == nuvrel.pid()) return w;
        return std::nullopt;
    };
    ASSERT_TRUE(test::waitUntil([&] { return panel().has_value(); }, std::chrono::seconds(20)));
    EXPECT_FALSE(panel()->xwayland);
    EXPECT_EQ(panel()->title, "Nuvrel");
    // Wayland shows no program the presses on other windows: the panel closes when another
    // application takes the focus.
    EXPECT_TRUE(panel()->focused);
    {
        auto other = test::startWidgetFactory();
        ASSERT_TRUE(waitForFocus(other->pid()));
        EXPECT_TRUE(test::waitUntil([&] { return !panel(); }, std::chrono::seconds(10)))
            << "the panel stayed open";
    }
    // A second start asks the running one to open its panel again.
    test::ChildProcess second({NUVREL_PROGRAM_PATH});
    EXPECT_TRUE(test::waitUntil([&] { return panel().has_value(); }, std::chrono::seconds(20)));
    ASSERT_EQ(::kill(nuvrel.pid(), SIGTERM), 0);
    EXPECT_TRUE(test::waitUntil([&] { return !panel(); }, std::chrono::seconds(10)));
}

}  // namespace
}  // namespace nuvrel::sway
