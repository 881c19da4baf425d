// The virtual keyboard's keymap (keys at the ANSI positions, characters the layout lacks put on
// empty keys and given back when unused) and the virtual pointer's absolute positions.

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon.h>

#include "platform/EventPosterPort.h"
#include "platform/linux/wayland/input/PointerExtent.h"
#include "platform/linux/wayland/input/VirtualKeymap.h"

namespace nuvrel::wl {
namespace {

using Stroke = VirtualKeymap::Stroke;

bool same(const std::optional<Stroke>& a, const std::optional<Stroke>& b) {
    return a.has_value() == b.has_value() && (!a || (a->key == b->key && a->shift == b->shift));
}

TEST(VirtualKeymap, KeysSitAtTheirAnsiPositionsAndTheLayoutTypesAscii) {
    VirtualKeymap keymap;
    EXPECT_EQ(keymap.keyFor(0), KEY_A);  // ANSI A
    EXPECT_EQ(keymap.keyFor(36), KEY_ENTER);
    EXPECT_EQ(keymap.keyFor(53), KEY_ESC);
    EXPECT_EQ(keymap.keyFor(10), std::nullopt);  // ISO section: no ANSI key
    EXPECT_EQ(keymap.modifierKey(EventFlags::control), KEY_LEFTCTRL);
    EXPECT_EQ(keymap.modifierKey(EventFlags::option), KEY_LEFTALT);
    EXPECT_EQ(keymap.modifierKey(EventFlags::shift), KEY_LEFTSHIFT);
    EXPECT_EQ(keymap.modifierKey(EventFlags::command), KEY_LEFTMETA);
    EXPECT_TRUE(same(keymap.strokeFor('a'), Stroke{KEY_A, false}));
    EXPECT_TRUE(same(keymap.strokeFor('A'), Stroke{KEY_A, true}));
    EXPECT_TRUE(same(keymap.strokeFor('~'), Stroke{KEY_GRAVE, true}));
    EXPECT_TRUE(same(keymap.strokeFor(XKB_KEY_Return), Stroke{KEY_ENTER, false}));
    EXPECT_FALSE(keymap.strokeFor(XKB_KEY_EuroSign));
    EXPECT_GE(keymap.spareKeys(), 8u);
    const std::string before = keymap.text();
    EXPECT_FALSE(keymap.ensure({'a', 'A', XKB_KEY_Return}));  // nothing new
    EXPECT_EQ(keymap.text(), before);
}

TEST(VirtualKeymap, MissingCharactersGoOnEmptyKeysAndTheOldestGiveWay) {
    VirtualKeymap keymap;
    const std::uint32_t euro = XKB_KEY_EuroSign, uuml = XKB_KEY_udiaeresis;
    const std::uint32_t han = 0x1000000 | 0x65e5;  // 日 as a Unicode keysym
    EXPECT_TRUE(keymap.ensure({uuml, euro, han, uuml}));
    for (std::uint32_t sym : {euro, uuml, han}) {
        auto stroke = keymap.strokeFor(sym);
        ASSERT_TRUE(stroke) << sym;
        EXPECT_FALSE(stroke->shift);
        EXPECT_GT(stroke->key + 8, 8u + KEY_KPDOT);  // not a key of the main block
        EXPECT_LE(stroke->key + 8, 255u);            // X clients see it too
    }
    EXPECT_NE(keymap.strokeFor(euro)->key, keymap.strokeFor(uuml)->key);
    EXPECT_NE(keymap.text().find("EuroSign"), std::string::npos);
    EXPECT_FALSE(keymap.ensure({euro}));

    // Filling every empty key with new characters pushes out those used longest ago.
    const std::size_t spares = keymap.spareKeys();
    std::vector<std::uint32_t> many;
    for (std::uint32_t i = 0; i < spares - 1; ++i) many.push_back(0x1000000 | (0x4e00 + i));
    EXPECT_TRUE(keymap.ensure(many));
    EXPECT_TRUE(keymap.strokeFor(euro));  // used last before these
    EXPECT_FALSE(keymap.strokeFor(uuml));
    EXPECT_FALSE(keymap.strokeFor(han));
    // More new ones than empty keys: as many as fit.
    std::vector<std::uint32_t> tooMany;
    for (std::uint32_t i = 0; i < spares + 3; ++i) tooMany.push_back(0x1000000 | (0x3040 + i));
    EXPECT_TRUE(keymap.ensure(tooMany));
    EXPECT_TRUE(keymap.strokeFor(tooMany.front()));
    EXPECT_FALSE(keymap.strokeFor(tooMany.back()));
    EXPECT_TRUE(keymap.strokeFor('a'));  // the layout itself stays
}

TEST(PointerExtent, GlobalPointsBecomeOffsetsInTheBoxAroundAllOutputs) {
    const std::vector<ScreenInfo> two = {{{0, 0, 1280, 800}, {0, 0, 1280, 800}, 1},
                                         {{-640, 100, 640, 400}, {-640, 100, 640, 400}, 2}};
    struct Case {
        Point at;
        AbsolutePosition expected;
    } cases[] = {
        {{640, 400}, {1280, 400, 1920, 800}},
        {{-640, 0}, {0, 0, 1920, 800}},
        {{0.7, 10.2}, {640, 10, 1920, 800}},
        {{1280, 800}, {1919, 799, 1920, 800}},  // the far edge stays inside
        {{-5000, 9000}, {0, 799, 1920, 800}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(absolutePosition(two, c.at), c.expected) << c.at.x << "," << c.at.y;
    }
    EXPECT_FALSE(absolutePosition({}, {1, 1}));
    EXPECT_FALSE(absolutePosition({{{0, 0, 0, 0}, {}, 1}}, {0, 0}));
}

}  // namespace
}  // namespace nuvrel::wl
