// The Linux adapters' pure parts: no display and no bus needed.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "platform/linux/atspi/AtspiAttributes.h"
#include "platform/linux/atspi/AtspiConstants.h"
#include "platform/linux/atspi/AtspiRoleMap.h"
#include "platform/linux/x11/AppIdentity.h"
#include "platform/linux/x11/HeldKeys.h"
#include "platform/linux/x11/KeyPositions.h"
#include "platform/linux/x11/ScreenLayout.h"
#include "platform/linux/x11/WheelSteps.h"
#include "platform/linux/x11/X11Workspace.h"
#include "platform/linux/x11/XTestEventPoster.h"
#include "support/TestSupport.h"

namespace nuvrel {
namespace {

using namespace atspi;

std::uint64_t states(std::initializer_list<int> bits) {
    std::uint64_t s = 0;
    for (int b : bits) s |= std::uint64_t(1) << b;
    return s;
}

// app -> window -> the given nodes as children of the window (or of node `parent`).
struct TreeBuilder {
    std::shared_ptr<AtspiSnapshot> s = std::make_shared<AtspiSnapshot>();
    TreeBuilder() { s->nodes.push_back({}); }
    int add(int parent, std::uint32_t role, std::string name = "", std::uint64_t st = 0) {
        AtspiNode n;
        n.parent = parent;
        n.role = role;
        n.name = std::move(name);
        n.states = st | states({State::showing});
        s->nodes.push_back(n);
        int index = static_cast<int>(s->nodes.size()) - 1;
        if (parent >= 0) s->nodes[parent].children.push_back(index);
        return index;
    }
};

TEST(AtspiRoleMapTest, ContextDecidesMenusComboBoxesTextAndWindows) {
    TreeBuilder t;
    int window = t.add(0, Role::frame, "Main");
    int dialog = t.add(0, Role::dialog, "Save");
    int bar = t.add(window, Role::menuBar);
    int barMenu = t.add(bar, Role::menu, "File");
    int subMenu = t.add(barMenu, Role::menu, "Recent");
    int plainCombo = t.add(window, Role::comboBox, "Left");
    int editableCombo = t.add(window, Role::comboBox);
    t.add(editableCombo, Role::entry);
    int multi = t.add(window, Role::text, "", states({State::multiLine}));
    int single = t.add(window, Role::text);
    int password = t.add(window, Role::passwordText);
    int firefox = t.add(window, Role::entry, "Search or enter address");
    int chromium = t.add(window, Role::entry, "Address and search bar");
    int chooser = t.add(window, Role::fileChooser);
    int unknown = t.add(window, 999);
    const struct {
        int node;
        const char* role;
        const char* subrole;
    } cases[] = {
        {0, "AXApplication", ""},
        {window, "AXWindow", "AXStandardWindow"},
        {dialog, "AXWindow", "AXDialog"},
        {barMenu, "AXMenuBarItem", ""},
        {subMenu, "AXMenu", ""},
        {plainCombo, "AXPopUpButton", ""},
        {editableCombo, "AXComboBox", ""},
        {multi, "AXTextArea", ""},
        {single, "AXTextField", ""},
        {password, "AXTextField", "AXSecureTextField"},
        {firefox, "AXTextField", "AXURLField"},
        {chromium, "AXTextField", "AXURLField"},
        {chooser, "AXGroup", ""},  // a chooser inside a window is no window
        {unknown, "AXUnknown", ""},
    };
    for (const auto& c : cases) {
        auto info = roleOf(*t.s, c.node);
        EXPECT_EQ(info.role.wireName(), c.role) << c.node;
        EXPECT_EQ(info.subrole.wireName(), c.subrole) << c.node;
    }
    EXPECT_EQ(roleOf(*t.s, firefox).roleDescription, "text field");
}

TEST(AtspiRoleMapTest, PlaceholderExtentsCountAsMissing) {
    const struct {
        std::int32_t x, y, w, h;
        bool usable;
    } cases[] = {
        {INT32_MIN, INT32_MIN, 1, 1, false},  // GTK, hidden
        {0, 0, 0, 0, false},                  // Qt
        {-1, -1, -1, -1, false},              // Firefox containers
        {10, 20, 0, 5, false},
        {-50, 10, 30, 40, true},  // partly off-screen is still a frame
        {10, 20, 30, 40, true},
    };
    for (const auto& c : cases) {
        AtspiNode n;
        n.x = c.x;
        n.y = c.y;
        n.width = c.w;
        n.height = c.h;
        auto r = usableExtents(n);
        EXPECT_EQ(r.has_value(), c.usable) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
    EXPECT_FALSE(usableExtents(AtspiNode{}));
}

TEST(AtspiAttributesTest, WindowsActiveFirstModalityFromStatesOrWindowManager) {
    TreeBuilder t;
    int main = t.add(0, Role::frame, "Main");
    int dialog = t.add(0, Role::dialog, "", states({State::active}));
    int button = t.add(main, Role::checkBox, "Wrap", states({State::checked, State::enabled}));
    t.s->nodes[button].x = 5;
    t.s->nodes[button].y = 6;
    t.s->nodes[button].width = 70;
    t.s->nodes[button].height = 20;
    t.s->activeWindow = ActiveWindowHints{42, true, true, std::string("Really quit?")};
    SnapshotRef s = t.s;
    auto app = elementOf(s, 0);

    auto windows = readNode(s, 0)->children;
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0].id, static_cast<std::uint64_t>(dialog) + 1);
    EXPECT_EQ(windows[1].id, static_cast<std::uint64_t>(main) + 1);
    // The window manager's modal state and title stand in where AT-SPI has none.
    const auto dialogNode = *readNode(s, dialog);
    const auto mainNode = *readNode(s, main);
    EXPECT_TRUE(dialogNode.modal);
    EXPECT_FALSE(mainNode.modal);
    EXPECT_EQ(dialogNode.title, "Really quit?");
    EXPECT_EQ(mainNode.title, "Main");
    EXPECT_EQ(dialogNode.role, RoleKind::window);
    EXPECT_EQ(dialogNode.subrole, SubroleKind::dialog);
    EXPECT_TRUE(dialogNode.active);
    EXPECT_FALSE(mainNode.active);

    const auto box = *readNode(s, button);
    EXPECT_EQ(box.role, RoleKind::checkBox);
    EXPECT_TRUE(box.checked);
    EXPECT_TRUE(box.enabled);
    EXPECT_FALSE(box.modal);  // only windows block their application
    EXPECT_EQ(box.frame, (Rect{5, 6, 70, 20}));
    EXPECT_EQ(box.description, "");
    EXPECT_FALSE(mainNode.frame);  // never read: missing, not zero
    EXPECT_FALSE(readNode(s, 99));
    EXPECT_FALSE(readNode(nullptr, 0));

    int index = -1;
    EXPECT_EQ(snapshotOf(app, index), t.s.get());
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(snapshotOf(AXElement{}, index));
}

// LibreOffice Writer 7.4 (gtk3) as it shows over AT-SPI: the document frame is listed first and
// loses ACTIVE to its dialog. "Tip of the Day" sets neither MODAL nor the window manager's modal
// state, only the dialog window type; the print dialog sets MODAL, which must do without a window
// manager.
TEST(AtspiAttributesTest, LibreOfficeDialogsInFrontAreModalAndFirst) {
    const ActiveWindowHints tipHints{7, false, true, std::string("Tip of the Day: 1/225")};
    const ActiveWindowHints frameHints{7, false, false,
                                       std::string("Untitled 1 - LibreOffice Writer")};
    const struct {
        const char* name;
        bool dialogShown;
        std::uint64_t dialogStates;
        std::optional<ActiveWindowHints> hints;
        bool frontModal;
    } cases[] = {
        {"tip of the day", true, states({State::active, State::enabled}), tipHints, true},
        {"print, no window manager", true, states({State::active, State::enabled, State::modal}),
         std::nullopt, true},
        {"dialog closed", false, 0, frameHints, false},
    };
    for (const auto& c : cases) {
        TreeBuilder t;
        const std::uint64_t frameStates =
            states({State::enabled, State::sensitive}) |
            (c.dialogShown && State::has(c.dialogStates, State::active) ? 0
                                                                        : states({State::active}));
        int frame = t.add(0, Role::frame, "Untitled 1 - LibreOffice Writer", frameStates);
        int dialog = c.dialogShown ? t.add(0, Role::dialog, "", c.dialogStates) : -1;
        t.s->activeWindow = c.hints;
        SnapshotRef s = t.s;
        auto windows = readNode(s, 0)->children;
        ASSERT_FALSE(windows.empty()) << c.name;
        const int front = static_cast<int>(windows[0].id) - 1;
        EXPECT_EQ(front, State::has(c.dialogStates, State::active) ? dialog : frame) << c.name;
        EXPECT_EQ(readNode(s, front)->modal, c.frontModal) << c.name;
        EXPECT_FALSE(readNode(s, frame)->modal) << c.name;
    }
}

TEST(ScreenLayoutTest, MonitorsBecomeScreensInRootCoordinatesPrimaryFirst) {
    using x11::MonitorRect;
    struct Case {
        const char* layout;
        std::vector<MonitorRect> monitors;  // as XRandR lists them
        std::optional<Rect> workArea;
        std::vector<ScreenInfo> screens;
    };
    const Rect primaryRight{1280, 0, 1920, 1080}, leftLower{0, 56, 1280, 1024};
    const Rect upper{0, 0, 2560, 1440}, primaryBelow{320, 1440, 1920, 1080};
    const Case cases[] = {
        // A panel 30 px high across the top of the root: it trims the visible frames.
        {"a monitor left of the primary, lower",
         {{leftLower, false}, {primaryRight, true}},
         Rect{0, 30, 3200, 1050},
         {{primaryRight, {1280, 30, 1920, 1050}, 2.0}, {leftLower, {0, 56, 1280, 1024}, 2.0}}},
        {"a monitor above the primary",
         {{upper, false}, {primaryBelow, true}},
         std::nullopt,
         {{primaryBelow, primaryBelow, 2.0}, {upper, upper, 2.0}}},
        // A work area that misses a monitor leaves its visible frame whole.
        {"no primary marked: the first listed",
         {{upper, false}, {primaryBelow, false}},
         Rect{320, 1440, 1920, 1040},
         {{upper, upper, 2.0}, {primaryBelow, {320, 1440, 1920, 1040}, 2.0}}},
        {"no monitor", {}, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(x11::screensFromMonitors(c.monitors, c.workArea, 2.0), c.screens) << c.layout;
    }
}

TEST(HeldKeysTest, DoubledReleasesAndRepeatsAreAbsorbed) {
    using namespace x11;
    HeldKeys held;
    const KeyPosition* ctrl = keyPositionForCode(59);
    const KeyPosition* alt = keyPositionForCode(58);
    const KeyPosition* a = keyPositionForCode(0);
    auto e = held.press(37, ctrl);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->type, TapEvent::flagsChanged);
    EXPECT_EQ(e->flags, EventFlags::control);
    EXPECT_FALSE(held.press(37, ctrl));  // repeat of a held modifier
    e = held.press(64, alt);
    EXPECT_EQ(e->flags, EventFlags::control | EventFlags::option);
    EXPECT_EQ(e->keyCode, 58);
    e = held.press(38, a);
    EXPECT_EQ(e->type, TapEvent::keyDown);
    EXPECT_EQ(e->keyCode, 0);
    EXPECT_FALSE(held.release(38, a));  // key-ups of ordinary keys are not reported
    e = held.release(64, alt);
    EXPECT_EQ(e->flags, EventFlags::control);
    EXPECT_FALSE(held.release(64, alt));                       // the second release xdotool sends
    EXPECT_EQ(held.press(200, nullptr)->keyCode, kNoKeyCode);  // no ANSI position: never "A"
}

TEST(WheelStepsTest, RemaindersCarryOver) {
    x11::WheelSteps wheel;
    EXPECT_EQ(wheel.clicksFor(120), 1);
    EXPECT_EQ(wheel.clicksFor(-360), -3);
    EXPECT_EQ(wheel.clicksFor(50), 0);
    EXPECT_EQ(wheel.clicksFor(70), 1);
    EXPECT_EQ(wheel.clicksFor(-40), 0);
    EXPECT_EQ(wheel.remainder(), -40);
}

TEST(KeyPositionsTest, VirtualKeyCodesRoundTripThroughXkbNames) {
    for (std::uint16_t code : {0, 1, 11, 17, 36, 48, 49, 51, 53, 55, 117, 122, 126}) {
        const auto* p = x11::keyPositionForCode(code);
        ASSERT_TRUE(p) << code;
        EXPECT_EQ(x11::keyPositionForXkbName(p->xkbName), p);
    }
    EXPECT_FALSE(x11::keyPositionForCode(10));  // no ANSI key there
    EXPECT_EQ(x11::keyPositionForKeysym('A')->code, 0);
    EXPECT_EQ(x11::keyPositionForKeysym(0xffe7 /* Meta_L */)->code, 58);
}

TEST(TextInputTest, Keysyms) {
    EXPECT_EQ(x11::keysymForCodePoint(U'a'), 'a');
    EXPECT_EQ(x11::keysymForCodePoint(0xE9), 0xE9ul);
    EXPECT_EQ(x11::keysymForCodePoint(0x20AC), 0x010020ACul);
    EXPECT_EQ(x11::keysymForCodePoint(U'\n'), 0xff0dul);
}

TEST(AppIdentityTest, IdentityFromTheBestSourceAvailable) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "apps/org.example");
    test::writeFile(dir / "apps/org.gnome.Calculator.desktop",
                    "[Desktop Entry]\nType=Application\nName=Calculator\nName[de]=Rechner\n"
                    "Exec=gnome-calculator\n");
    test::writeFile(dir / "apps/firefox-esr.desktop",
                    "[Desktop Entry]\nName=Firefox ESR\nExec=/usr/lib/firefox-esr/firefox-esr %u\n"
                    "StartupWMClass=Firefox-esr\n");
    test::writeFile(dir / "apps/org.example/tool.desktop",
                    "[Desktop Entry]\nName=Tool\nExec=env GDK_BACKEND=x11 example-tool %F\n");
    test::writeFile(dir / "apps/link.desktop", "[Desktop Entry]\nType=Link\nName=Web\n");
    auto index = x11::DesktopIndex::scan({dir / "apps"});
    EXPECT_EQ(index.size(), 3u);

    using F = x11::WindowFacts;
    const struct {
        F facts;
        std::optional<std::string> id, name;
    } cases[] = {
        {F{std::string("org.gnome.Calculator"),
           {},
           "gnome-calculator",
           "Gnome-calculator",
           "x",
           "x"},
         "org.gnome.Calculator", "Rechner"},
        {F{{}, {}, "Navigator", "firefox-esr", "firefox-esr", "firefox-esr"}, "firefox-esr",
         "Firefox ESR"},
        {F{{}, {}, "example-tool", "Example-tool", "example-tool", "example-tool"},
         "org.example-tool", "Tool"},
        {F{{}, std::string("com.spotify.Client"), "spotify", "Spotify", "spotify", "spotify"},
         "com.spotify.Client", "Spotify"},
        {F{std::string("org.gtk.Demo"), {}, "demo", "Demo", "demo", "demo"}, "org.gtk.Demo",
         "Demo"},
        {F{{}, {}, "qtprobe", "QtProbe", "qtprobe", "qtprobe"}, "QtProbe", "QtProbe"},
    };
    for (const auto& c : cases) {
        auto identity = x11::resolveIdentity(c.facts, index, "de_DE.UTF-8");
        EXPECT_EQ(identity.appId, c.id);
        EXPECT_EQ(identity.displayName, c.name);
    }
    EXPECT_EQ(x11::flatpakIdFromInfo("[Application]\nname=org.x.Y\nruntime=z\n"), "org.x.Y");
    EXPECT_FALSE(x11::flatpakIdFromInfo("[Runtime]\nname=org.x.Y\n"));
}

TEST(OpenURLTest, OnlyRealURLsReachTheOpener) {
    EXPECT_TRUE(x11::isOpenableURL("https://example.com/a?b=c"));
    EXPECT_TRUE(x11::isOpenableURL("x-settings:privacy"));
    EXPECT_FALSE(x11::isOpenableURL("--help"));
    EXPECT_FALSE(x11::isOpenableURL("/etc/passwd"));
    EXPECT_FALSE(x11::isOpenableURL("https://a\nb"));
    EXPECT_FALSE(x11::isOpenableURL(""));
}

// A window's pid is anyone's to set; what lies under /proc/<pid>/root is theirs too.
TEST(ReadSmallFileTest, RefusesLinksFifosAndLargeFiles) {
    test::TempDir dir;
    test::writeFile(dir / "info", "[Application]\nname=org.example.App\n");
    test::writeFile(dir / "big", std::string(70 * 1024, 'x'));
    std::filesystem::create_symlink(dir / "info", dir / "link");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(x11::readSmallFile((dir / "info").string()), "[Application]\nname=org.example.App\n");
    EXPECT_EQ(x11::readSmallFile((dir / "link").string()), "");
    EXPECT_EQ(x11::readSmallFile((dir / "fifo").string()), "");  // returns at once
    EXPECT_EQ(x11::readSmallFile((dir / "big").string()), "");
    EXPECT_EQ(x11::readSmallFile((dir / "big").string(), 80 * 1024).size(), 70u * 1024);
    EXPECT_EQ(x11::readSmallFile((dir / "missing").string()), "");
    EXPECT_EQ(x11::readSmallFile("/proc/self/cmdline").empty(), false);
}

}  // namespace
}  // namespace nuvrel
