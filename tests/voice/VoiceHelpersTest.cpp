#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "core/Uuid.h"

namespace nuvrel {
namespace {

TEST(Uuid, RandomVersionFourInBothCases) {
    const std::regex upper("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    const std::regex lower("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const Uuid uuid = Uuid::random();
        EXPECT_TRUE(std::regex_match(uuid.uuidString(), upper)) << uuid.uuidString();
        EXPECT_TRUE(std::regex_match(uuid.lowercaseString(), lower)) << uuid.lowercaseString();
        seen.insert(uuid.uuidString());
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(Uuid, FormatsBytesInOrder) {
    Uuid uuid;
    for (std::size_t i = 0; i < 16; ++i) uuid.bytes[i] = std::uint8_t(i * 17);
    EXPECT_EQ(uuid.uuidString(), "00112233-4455-6677-8899-AABBCCDDEEFF");
    EXPECT_EQ(uuid.lowercaseString(), "00112233-4455-6677-8899-aabbccddeeff");
}

}  // namespace
}  // namespace nuvrel
