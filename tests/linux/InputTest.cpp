// Synthetic input through XTest, as the Qt probe receives it.

#include <gtest/gtest.h>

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
    auto from = probe->lineCount();
    post(Kind::mouseMoved, p);
    post(Kind::leftMouseDown, p);
    post(Kind::leftMouseUp, p);
    EXPECT_TRUE(probe->waitForLine(at("press left", p), from));

    // A double click: two presses at one place; the first is away from the earlier click.
    from = probe->lineCount();
    const Point q{p.x + 20, p.y + 10};
    post(Kind::leftMouseDown, q);
    post(Kind::leftMouseUp, q);
    post(Kind::leftMouseDown, q);
    post(Kind::leftMouseUp, q);
    EXPECT_TRUE(probe->waitForLine(at("double left", q), from));

    // Another button elsewhere is a single click.
    from = probe->lineCount();
    const Point r{p.x - 40, p.y - 20};
    post(Kind::rightMouseDown, r);
    post(Kind::rightMouseUp, r);
    EXPECT_TRUE(probe->waitForLine(at("press right", r), from));

    from = probe->lineCount();
    poster().post(*poster().createScrollEvent(120));
    EXPECT_TRUE(probe->waitForLine("wheel 120", from));
    from = probe->lineCount();
    poster().post(*poster().createScrollEvent(-120));
    EXPECT_TRUE(probe->waitForLine("wheel -120", from));
    // Small scrolls add up to a whole click, and to nothing more: the marker scroll after them
    // arrives only once anything they made would have.
    from = probe->lineCount();
    poster().post(*poster().createScrollEvent(-80));
    poster().post(*poster().createScrollEvent(-40));
    poster().post(*poster().createScrollEvent(120));
    ASSERT_TRUE(probe->waitForLine("wheel 120", from));
    const auto all = probe->lines();
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(from), all.end()),
              (std::vector<std::string>{"wheel -120", "wheel 120"}));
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
    ASSERT_TRUE(waitUntil([&] {
        auto elements = flatten(desktop->accessibility(),
                                desktop->accessibility().applicationElement(probe->pid()));
        auto* e = findElement(elements, "AXTextField", "Probe entry");
        if (e && e->focused) return true;
        if (e && e->frame) {
            post(Kind::leftMouseDown, e->frame->center());
            post(Kind::leftMouseUp, e->frame->center());
        }
        return false;
    }));
    const std::u16string text = u"Hi there! Grüße, ñ € ✓ 日本 😀";
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::size_t n = (text[i] >= 0xD800 && text[i] <= 0xDBFF) ? 2 : 1;
        type(text.substr(i, n));
        i += n - 1;
    }
    EXPECT_TRUE(probe->waitForLine("text Hi there! Grüße, ñ € ✓ 日本 😀"))
        << "last: " << (probe->lines().empty() ? "" : probe->lines().back());
}

}  // namespace
}  // namespace nuvrel::test
