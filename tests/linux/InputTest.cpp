// Synthetic input through XTest, as the Qt probe receives it.

#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>

#include "LinuxTestSupport.h"
#include "support/TestSupport.h"

namespace nuvrel::test {
namespace {

using Kind = SyntheticEvent::Kind;

class InputTest : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (HasFatalFailure()) return;
        // A double-click interval no scheduling delay comes near: two clicks meant as one
        // double click stay one however late the second is delivered.
        probe = startProbe({"--double-click-ms", "10000"});
        ASSERT_TRUE(waitForFrontmost(*desktop, probe->pid()));
        ASSERT_TRUE(waitForSettledWindow(*desktop, probe->pid()));
        auto elements = waitForTree(*desktop, probe->pid(), [](auto& all) {
            auto* pad = findElement(all, "AXUnknown", "Probe pad");
            if (!pad) pad = findElement(all, "AXGroup", "Probe pad");
            return pad && pad->frame && findElement(all, "AXTextField", "Probe entry");
        });
        for (const auto& e : elements) {
            if (e.title == "Probe pad" && e.frame) pad = *e.frame;
            if (e.title == "Probe entry" && e.frame) entry = *e.frame;
        }
        ASSERT_GT(pad.width, 0);
        ASSERT_GT(entry.width, 0);
    }

    void post(Kind kind, Point at) { poster().post(*poster().createMouseEvent(kind, at)); }
    void key(std::uint16_t code, std::uint64_t flags) {
        for (bool down : {true, false}) {
            auto e = *poster().createKeyboardEvent(code, down);
            e.flags = flags;
            poster().post(e);
        }
    }
    // As the executor types: one key-down with the text, one key-up, for key code 0.
    void type(const std::u16string& cluster) {
        auto down = *poster().createKeyboardEvent(0, true);
        down.unicode = cluster;
        poster().post(down);
        poster().post(*poster().createKeyboardEvent(0, false));
    }
    void typeText(const std::u16string& text) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            std::size_t n = (text[i] >= 0xD800 && text[i] <= 0xDBFF) ? 2 : 1;
            type(text.substr(i, n));
            i += n - 1;
        }
    }
    bool focusEntry() {
        return waitUntil([&] {
            auto elements = flatten(desktop->accessibility(),
                                    desktop->accessibility().applicationElement(probe->pid()));
            auto* e = findElement(elements, "AXTextField", "Probe entry");
            if (e && e->focused) return true;
            if (e && e->frame) {
                post(Kind::leftMouseDown, e->frame->center());
                post(Kind::leftMouseUp, e->frame->center());
            }
            return false;
        });
    }
    EventPosterPort& poster() { return desktop->eventPoster(); }
    std::unique_ptr<ChildProcess> probe;
    Rect pad, entry;
};

std::string at(const char* what, Point p) {
    return std::string(what) + " " + std::to_string(static_cast<int>(p.x)) + " " +
           std::to_string(static_cast<int>(p.y));
}

TEST_F(InputTest, ClicksDoubleClicksRightClicksAndScrolls) {
    const Point c = pad.center();
    const Point p{std::floor(c.x), std::floor(c.y)};
    const Point r{p.x - 40, p.y - 20};
    const Point q{p.x + 20, p.y + 10};
    const auto from = probe->lineCount();
    // The window manager holds each press until it has focused the window (openbox's focus
    // binding grabs the buttons), so each step waits for its line before the pointer moves on.
    post(Kind::mouseMoved, p);
    post(Kind::leftMouseDown, p);
    post(Kind::leftMouseUp, p);
    ASSERT_TRUE(probe->waitForLine(at("press left", p), from));
    // Another button elsewhere is a single click. Coming between the two left clicks, it also
    // keeps the first left click from pairing with the double click's presses, whatever the
    // toolkit's double-click time: only presses of one button pair.
    post(Kind::rightMouseDown, r);
    post(Kind::rightMouseUp, r);
    ASSERT_TRUE(probe->waitForLine(at("press right", r), from));
    // A double click: two presses at one place. A press that comes while the window manager
    // still holds the one before is lost in the X server (seen with openbox), so the second
    // waits until the first has arrived; the long double-click time pairs them anyway.
    post(Kind::leftMouseDown, q);
    post(Kind::leftMouseUp, q);
    ASSERT_TRUE(probe->waitForLine(at("press left", q), from));
    post(Kind::leftMouseDown, q);
    post(Kind::leftMouseUp, q);
    ASSERT_TRUE(probe->waitForLine(at("double left", q), from));
    // Whole clicks of the wheel both ways; small scrolls add up to a whole click, and to nothing
    // more.
    for (int pixels : {120, -120, -80, -40}) poster().post(*poster().createScrollEvent(pixels));
    // The last event: everything above has arrived once it has.
    const Point m{p.x + 40, p.y - 20};
    post(Kind::rightMouseDown, m);
    post(Kind::rightMouseUp, m);
    ASSERT_TRUE(probe->waitForLine(at("press right", m), from));
    const auto all = probe->lines();
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(from), all.end()),
              (std::vector<std::string>{at("press left", p), at("press right", r),
                                        at("press left", q), at("double left", q), "wheel 120",
                                        "wheel -120", "wheel -120", at("press right", m)}));
}

TEST_F(InputTest, KeysWithModifiersArriveAtTheirPositions) {
    post(Kind::leftMouseDown, pad.center());
    post(Kind::leftMouseUp, pad.center());
    const struct {
        std::uint16_t code;
        std::uint64_t flags;
        const char* line;
    } cases[] = {
        {17, EventFlags::control | EventFlags::shift, "key ctrl+shift T"},  // cmd+shift+t's key
        {0, EventFlags::control, "key ctrl A"},
        {36, 0, "key - Return"},
        {53, 0, "key - Esc"},
        {126, EventFlags::shift, "key shift Up"},
        {18, EventFlags::option, "key alt 1"},
    };
    for (const auto& c : cases) {
        auto from = probe->lineCount();
        key(c.code, c.flags);
        EXPECT_TRUE(probe->waitForLine(c.line, from)) << c.line;
    }
    // No modifier is left held: a plain key arrives plain.
    auto from = probe->lineCount();
    key(11, 0);
    EXPECT_TRUE(probe->waitForLine("key - B", from));
}

TEST_F(InputTest, AsciiAndOtherTextArrivesWhole) {
    // The window manager may still be placing the window: click until the entry has focus.
    ASSERT_TRUE(focusEntry());
    // Typed once while the application keeps up, and once while it is stopped and reads every
    // key only later: a key must still mean its character however late it is read.
    const std::u16string text = u"Hi there! Grüße, ñ € ✓ 日本 😀";
    typeText(text);
    EXPECT_TRUE(probe->waitForLine("text Hi there! Grüße, ñ € ✓ 日本 😀"))
        << "last: " << (probe->lines().empty() ? "" : probe->lines().back());

    const auto from = probe->lineCount();
    ASSERT_EQ(kill(probe->pid(), SIGSTOP), 0);
    typeText(u" ß€本😀✓");
    ASSERT_EQ(kill(probe->pid(), SIGCONT), 0);
    EXPECT_TRUE(probe->waitForLine("text Hi there! Grüße, ñ € ✓ 日本 😀 ß€本😀✓", from))
        << "last: " << (probe->lines().empty() ? "" : probe->lines().back());
}

}  // namespace
}  // namespace nuvrel::test
