// The request's pieces: endpoint URLs, image size and preparation, Base64, prompt texts and
// the difficulty hints.

#include <gtest/gtest.h>

#include "core/Base64.h"
#include "reasoning/APIClient.h"
#include "reasoning/DifficultyScorer.h"
#include "reasoning/PromptBuilder.h"
#include "reasoning/RequestTestImages.h"
#include "reasoning/VisionImage.h"

namespace nuvrel {
namespace {

AXElementInfo element(ElementRole role, std::string label) {
    AXElementInfo e;
    e.role = std::move(role);
    e.label = std::move(label);
    return e;
}

SessionMessage message(std::string role, std::string content) {
    return SessionMessage{std::move(role), std::move(content), {}};
}

TEST(MakeURLs, TrimsSpacesAndSlashesAndRejectsNonURLs) {
    const APIClient::URLs expected{"https://router.example/api/v1/chat/completions",
                                   "https://router.example/api/v1"};
    for (const char* base : {"https://router.example/api/v1", "  https://router.example/api/v1/ \n",
                             "https://router.example/api/v1//"}) {
        EXPECT_EQ(APIClient::makeURLs(base), expected) << base;
    }
    EXPECT_EQ(APIClient::makeURLs("http://127.0.0.1:8080/v1")->chatCompletions,
              "http://127.0.0.1:8080/v1/chat/completions");
    for (const char* bad : {"", " / ", "router.example/api/v1", "ftp://x/api", "https://",
                            "https://exa mple/api", "https:///path"}) {
        EXPECT_FALSE(APIClient::makeURLs(bad).has_value()) << bad;
    }
}

TEST(VisionResolution, PicksTheNearestAspectRatioEarlierRowOnTies) {
    struct Case {
        int width, height, expectedWidth, expectedHeight;
    };
    for (const auto& c : std::vector<Case>{{1512, 982, 1280, 800},
                                           {2560, 1440, 1366, 768},
                                           {1024, 768, 1024, 768},
                                           {1100, 750, 1024, 768},
                                           {800, 1280, 1024, 768},
                                           {3840, 1080, 1366, 768},
                                           {1920, 1200, 1280, 800},
                                           {1, 0, 1024, 768},
                                           {3, 1, 1366, 768}}) {
        EXPECT_EQ(VisionImage::bestVisionResolution(c.width, c.height),
                  (VisionImage::PixelSize{c.expectedWidth, c.expectedHeight}))
            << c.width << "x" << c.height;
    }
}

TEST(ResizeForVision, StretchesToExactlyTheChosenSize) {
    const auto jpeg = VisionImage::resizeForVision(test::twoColourJpeg(1920, 1080), 1024, 768);
    ASSERT_TRUE(jpeg);
    const auto image = test::decodeJpeg(*jpeg);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 1024);
    EXPECT_EQ(image->height, 768);
    // Stretched, not cropped: the colour boundary stays in the middle.
    const auto* left = image->at(500, 384);
    const auto* right = image->at(524, 384);
    EXPECT_GT(left[0], 180);
    EXPECT_LT(left[2], 60);
    EXPECT_GT(right[2], 180);
    EXPECT_LT(right[0], 60);
    // Enlarging works as well.
    const auto up = VisionImage::resizeForVision(test::twoColourJpeg(640, 400), 1280, 800);
    ASSERT_TRUE(up);
    EXPECT_EQ(test::decodeJpeg(*up)->width, 1280);
}

TEST(ResizeForVision, UndecodableDataGivesNothing) {
    EXPECT_FALSE(VisionImage::resizeForVision({}, 1280, 800));
    EXPECT_FALSE(VisionImage::resizeForVision(Bytes{0xFF, 0xD8, 0x00, 0x01, 0x02}, 1280, 800));
    EXPECT_FALSE(VisionImage::resizeForVision(Bytes(100, 'x'), 1280, 800));
}

TEST(Base64, EncodesStandardAlphabetWithPaddingAndDecodesStrictly) {
    const std::vector<std::pair<std::string, std::string>> vectors = {{"", ""},
                                                                      {"f", "Zg=="},
                                                                      {"fo", "Zm8="},
                                                                      {"foo", "Zm9v"},
                                                                      {"foob", "Zm9vYg=="},
                                                                      {"fooba", "Zm9vYmE="},
                                                                      {"foobar", "Zm9vYmFy"},
                                                                      {"\xFB\xFF\xBF", "+/+/"}};
    for (const auto& [plain, encoded] : vectors) {
        const Bytes bytes(plain.begin(), plain.end());
        EXPECT_EQ(base64Encode(bytes), encoded);
        EXPECT_EQ(base64Decode(encoded), bytes);
    }
    for (const char* bad : {"Zg=", "Zg=a", "Z===", "Zm9v\n", "Zm-v", "=Zm9"}) {
        EXPECT_FALSE(base64Decode(bad)) << bad;
    }
}

TEST(SystemPrompt, NamesTheImageSizeTwiceAroundTheFixedPieces) {
    const std::string prompt = PromptBuilder::systemPrompt(1366, 768);
    const std::string head =
        "You are Nuvrel, a Linux desktop guide. A screenshot (1366x768px, top-left origin) "
        "is attached along with interactive UI elements from the accessibility tree.\n\n"
        "Help the user accomplish their goal by identifying the next action.\n\n";
    EXPECT_EQ(prompt.substr(0, head.size()), head);
    EXPECT_NE(prompt.find("1. Assess current screen state \u2014 what app, what's visible, what "
                          "context clues.\n"),
              std::string::npos);
    EXPECT_NE(prompt.find("\n---ACTION---\nx={px}\ny={py}\naction={click|double_click|right_click|"
                          "type|key|scroll|none}\n"),
              std::string::npos);
    EXPECT_NE(prompt.find(
                  "RULES:\n- Coordinates are pixels in the 1366x768 image, top-left origin.\n"
                  "- Prefer visible targets \u2014 panels, menus, the app launcher; key combos use "
                  "ctrl, alt, shift and super.\n"),
              std::string::npos);
    const std::string tail = "- Greetings/casual chat: respond conversationally, no ---ACTION---.";
    EXPECT_EQ(prompt.substr(prompt.size() - tail.size()), tail);
    // The image size is the only part that varies, and it is named exactly twice.
    std::size_t named = 0;
    std::string other = prompt;
    for (auto at = other.find("1366x768"); at != std::string::npos; at = other.find("1366x768")) {
        other.replace(at, 8, "1024x600");
        ++named;
    }
    EXPECT_EQ(named, 2u);
    EXPECT_EQ(PromptBuilder::systemPrompt(1024, 600), other);
}

TEST(UserText, BareQuestionIsQuotedUnchanged) {
    PromptBuilder::UserTextInput input;
    input.question = "Where is \"Save\"?";
    input.elements = {element(RoleKind::staticText, "Title")};  // not interactive
    EXPECT_EQ(PromptBuilder::userText(input), "The user asked: \"Where is \"Save\"?\"");
}

TEST(UserText, AllSectionsInOrder) {
    PromptBuilder::UserTextInput input;
    input.question = "open settings";
    for (int i = 1; i <= 6; ++i) {
        input.history.push_back(message(i % 2 ? "user" : "assistant", "m" + std::to_string(i)));
    }
    input.isWorkflowContinuation = true;
    input.workflowStepNumber = 2;
    AppContext context;
    context.appId = "org.gnome.TextEditor";
    context.appName = "Text Editor";
    input.appContext = context;
    input.workflowLog = "Goal: \"open settings\"\nStep 1: Click Menu (done)";
    input.elements = {element(RoleKind::staticText, "Heading"), element(RoleKind::button, "Menu"),
                      element(RoleKind::group, "Box"), element(RoleKind::textField, "Search")};
    EXPECT_EQ(PromptBuilder::userText(input),
              "Previous conversation:\nuser: m3\nassistant: m4\nuser: m5\nassistant: m6\n\n"
              "The user asked: \"open settings\" (This is step 2 of a multi-step workflow. Find "
              "the CURRENT step's target.)\n\nCONTEXT:\n" +
                  context.promptDescription() +
                  "\n\n\nPrevious steps in this workflow:\nGoal: \"open settings\"\nStep 1: Click "
                  "Menu (done)\n\n\nInteractive UI elements on screen:\n[0] AXButton "
                  "\"Menu\"\n[1] AXTextField \"Search\"");
}

TEST(UserText, StepNoteNeedsBothContinuationAndNumber) {
    PromptBuilder::UserTextInput input;
    input.question = "q";
    input.isWorkflowContinuation = true;
    EXPECT_EQ(PromptBuilder::userText(input), "The user asked: \"q\"");
    input.isWorkflowContinuation = false;
    input.workflowStepNumber = 3;
    EXPECT_EQ(PromptBuilder::userText(input), "The user asked: \"q\"");
}

TEST(DifficultyHints, KeywordsInKeywordOrderAndCountsOfEverything) {
    const std::vector<AXElementInfo> elements = {element(RoleKind::staticText, ""),
                                                 element(RoleKind::group, "")};
    auto hints = DifficultyScorer::score("How do I SAVE and close?", std::nullopt, elements, 6);
    EXPECT_EQ(hints.queryKeywords, (std::vector<std::string>{"close", "save", "how"}));
    EXPECT_EQ(DifficultyScorer::encodeHints(hints),
              nlohmann::json::parse(R"({"query_keywords":["close","save","how"],
                  "app_category":"unknown","element_count":2,"has_labels":false,
                  "session_depth":6})"));

    hints = DifficultyScorer::score("Switch to the multi-step workflow and type",
                                    AppCategory::browser, {element(RoleKind::button, "OK")}, 0);
    EXPECT_EQ(hints.queryKeywords,
              (std::vector<std::string>{"workflow", "multi-step", "type", "switch"}));
    EXPECT_EQ(hints.appCategory, "browser");
    EXPECT_TRUE(hints.hasLabels);
}

}  // namespace
}  // namespace nuvrel
