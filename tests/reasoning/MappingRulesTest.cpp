#include <gtest/gtest.h>

#include "reasoning/MappingStore.h"

using namespace nuvrel;

TEST(MappingRulesTest, NormalizeQuery) {
    struct Case {
        std::string query;
        std::string pattern;
    };
    for (const auto& c : std::vector<Case>{{"where is the Save button?", "button save"},
                                           {"save button", "button save"},
                                           {"where is it", "it"},
                                           {"please click", ""},
                                           {"Save As", "as save"},
                                           {"as save", "as save"},
                                           {"tap save, then SAVE", "save save then"},
                                           {"Öffne die Datei", "datei die öffne"}}) {
        EXPECT_EQ(MappingStore::normalizeQuery(c.query), c.pattern) << c.query;
    }
}

TEST(MappingRulesTest, LabelAdmission) {
    struct Case {
        std::string label;
        std::optional<std::string> role;
        bool valid;
    };
    for (const auto& c : std::vector<Case>{{"OK", std::nullopt, false},
                                           {"  OK \n", std::nullopt, false},
                                           {"Button", std::nullopt, false},
                                           {" axStaticText ", std::nullopt, false},
                                           {"2024", std::nullopt, false},
                                           {"\u0663\u0664\u0665", std::nullopt, false},
                                           {"AXToolbar", "AXToolbar", false},
                                           {"axtoolbar", "AXToolbar", false},
                                           {"Toolbar", "AXToolbar", true},
                                           {"Save", std::nullopt, true},
                                           {"Save", "AXButton", true},
                                           {"v2.0", std::nullopt, true},
                                           {"e\u0301e\u0301", std::nullopt, false},
                                           {"\u00e9t\u00e9", std::nullopt, true}}) {
        std::optional<std::string_view> role;
        if (c.role) role = *c.role;
        EXPECT_EQ(MappingStore::isValidLabel(c.label, role), c.valid) << c.label;
    }
}

TEST(MappingRulesTest, VoteAdmission) {
    EXPECT_EQ(MappingStore::admissionScore(3, 2), 0.6);
    EXPECT_EQ(MappingStore::admissionScore(3, 0), 1.0);
    EXPECT_EQ(MappingStore::admissionScore(2, 0), std::nullopt);
    EXPECT_EQ(MappingStore::admissionScore(3, 3), std::nullopt);
    EXPECT_EQ(MappingStore::admissionScore(0, 0), std::nullopt);
}
