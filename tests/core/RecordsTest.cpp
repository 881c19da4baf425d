#include <gtest/gtest.h>

#include "core/Errors.h"
#include "core/records/AppContext.h"

using namespace nuvrel;

TEST(AppContextTest, DescribesItselfLineByLine) {
    struct Case {
        const char* name;
        AppContext context;
        const char* expected;
    };
    const Case cases[] = {
        {"minimal",
         {"org.gnome.Nautilus", "Files", {}, AppCategory::native, false, {}, {}},
         "App: Files (org.gnome.Nautilus)\nApp type: native"},
        {"empty title still shown",
         {"code", "Code", "", AppCategory::electron, false, {}, {}},
         "App: Code (code)\nWindow: \"\"\nApp type: electron"},
        {"modal without title",
         {"x", "X", {}, AppCategory::native, true, {}, {}},
         "App: X (x)\nApp type: native\nA dialog 'unnamed' is currently open. Focus on elements "
         "within this dialog."},
        {"everything",
         {"firefox", "Firefox", "Inbox", AppCategory::browser, true, "Save", "https://a.b/c"},
         "App: Firefox (firefox)\nWindow: \"Inbox\"\nApp type: browser\nA dialog 'Save' is "
         "currently open. Focus on elements within this dialog.\nBrowsing: https://a.b/c"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.context.promptDescription(), c.expected) << c.name;
}

TEST(AppCategoryTest, RawValuesRoundTripAndUnknownTextHasNoCase) {
    for (auto c : {AppCategory::native, AppCategory::electron, AppCategory::browser}) {
        EXPECT_EQ(appCategoryFromRaw(rawValue(c)), c);
    }
    EXPECT_FALSE(appCategoryFromRaw("Browser"));
    EXPECT_FALSE(appCategoryFromRaw(""));
}

TEST(NuvrelErrorTest, MessagesAreTheUserFacingTexts) {
    EXPECT_STREQ(NuvrelError::reasoningFailed("boom").what(), "AI reasoning failed: boom");
    EXPECT_STREQ(NuvrelError::sessionExpired("401").what(),
                 "Session expired \u2014 please sign in again (401)");
    EXPECT_STREQ(NuvrelError::sessionExpired("").what(),
                 "Session expired \u2014 please sign in again ()");
    EXPECT_STREQ(NuvrelError::transcriptionFailed().what(), "Voice transcription failed");
    EXPECT_STREQ(NuvrelError::invalidResponse().what(), "Could not parse AI response");
    EXPECT_STREQ(NuvrelError::noApiKey().what(),
                 "Not authenticated \u2014 sign in from the Nuvrel icon in the tray");
    EXPECT_EQ(NuvrelError::sessionExpired("x").kind(), NuvrelError::Kind::sessionExpired);
}
