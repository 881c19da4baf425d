// Repetition signatures of act-mode actions and the three-signature window.

#include <gtest/gtest.h>

#include "reasoning/ActionSignature.h"

namespace nuvrel {
namespace {

TEST(ActionSignatureTest, SnapsToTheTwentyPointGridWithHalvesAwayFromZero) {
    const struct {
        Point p;
        std::string text;
    } cases[] = {
        {{109, 111}, "100,120"},   {{101, 99}, "100,100"},  {{95, 104}, "100,100"},
        {{110, 90}, "120,100"},    {{-10, -30}, "-20,-40"}, {{-9.9, 9.9}, "0,0"},
        {{0.4, 2559.7}, "0,2560"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ActionSignature::snapCoords(c.p), c.text) << c.p.x << "," << c.p.y;
    }
}

TEST(ActionSignatureTest, KindsAndTargets) {
    const struct {
        CUAction action;
        ActionSignature signature;
    } cases[] = {
        {cu::Click{{101, 99}}, {"click", "100,100"}},
        {cu::DoubleClick{{101, 99}}, {"doubleClick", "100,100"}},
        {cu::RightClick{{101, 99}}, {"rightClick", "100,100"}},
        {cu::Type{"Hello World"}, {"type", "Hello World"}},
        {cu::Key{"Cmd + S"}, {"key", "Cmd + S"}},
        {cu::Scroll{{101, 99}, -3}, {"scroll", "100,100,down"}},
        {cu::Scroll{{101, 99}, 3}, {"scroll", "100,100,up"}},
        {cu::Scroll{{101, 99}, 0}, {"scroll", "100,100,down"}},
    };
    for (const auto& c : cases) {
        const ActionSignature s(c.action);
        EXPECT_EQ(s, c.signature) << c.signature.kind << " " << c.signature.target;
    }
}

TEST(ActionSignatureTest, WindowSpotsRepeatsAndAlternation) {
    const CUAction a = cu::Click{{101, 99}};
    const CUAction aNearby = cu::Click{{95, 104}};
    const CUAction b = cu::Click{{300, 99}};
    const CUAction c = cu::Key{"tab"};
    const struct {
        const char* name;
        std::vector<CUAction> actions;
        std::vector<bool> repeating;  // after each push
    } cases[] = {
        {"same click a few points apart", {a, aNearby}, {false, true}},
        {"alternation", {a, b, a}, {false, false, true}},
        {"click, key, other click", {a, c, b}, {false, false, false}},
        {"oldest dropped after three", {a, b, c, a}, {false, false, false, false}},
        {"alternation within the last three", {a, b, c, b}, {false, false, false, true}},
        {"scroll down then up",
         {cu::Scroll{{10, 10}, -3}, cu::Scroll{{10, 10}, 3}},
         {false, false}},
        {"same text twice", {cu::Type{"hi"}, cu::Type{"hi"}}, {false, true}},
        {"different texts", {cu::Type{"hi"}, cu::Type{"ho"}}, {false, false}},
        {"click and double click", {a, cu::DoubleClick{{101, 99}}}, {false, false}},
    };
    for (const auto& c : cases) {
        SignatureWindow window;
        for (std::size_t i = 0; i < c.actions.size(); ++i) {
            EXPECT_EQ(window.push(ActionSignature(c.actions[i])), c.repeating[i])
                << c.name << " #" << i;
        }
        EXPECT_LE(window.signatures().size(), SignatureWindow::capacity) << c.name;
    }
}

}  // namespace
}  // namespace nuvrel
