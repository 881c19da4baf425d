// The router end to end: a real vision client over libcurl against a loopback server that
// streams canned model replies, a real learned-mapping store over the REST client, and the
// simulated desktop whose tree the router reads again after each answer.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "backend/SettingsManager.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "core/text/Graphemes.h"
#include "platform/sim/SimDesktop.h"
#include "reasoning/APIClient.h"
#include "reasoning/LiveAPIAuthProvider.h"
#include "reasoning/MappingStore.h"
#include "reasoning/ReasoningRouter.h"
#include "reasoning/RequestTestImages.h"
#include "reasoning/RouterBackend.h"
#include "reasoning/RouterElements.h"
#include "support/ChatEvents.h"

using namespace nuvrel;
using nlohmann::json;
using test::element;

namespace {

constexpr const char* kChatPath = "/api/v1/chat/completions";
constexpr std::int64_t kPid = 42;

const auto event = nuvrel::test::contentEvent;

AppContext context(AppCategory category) {
    AppContext c;
    c.appId = "org.example.App";
    c.appName = "Example";
    c.category = category;
    return c;
}

class ReasoningRouterTest : public ::testing::Test {
  protected:
    ReasoningRouterTest() {
        rig.settings->setOpenrouterKey("sk-router");
        APIClient::Settings readers{
            [this] { return rig.settings->isAuthenticated(); },
            [this] { return rig.settings->accessToken(); },
            [this] { return rig.settings->openrouterKey(); },
            [] { return std::string("device-1"); },
            [] { return std::string("test/vision"); },
            [] { return std::string("https://nuvrel.test"); },
        };
        auto client = std::make_unique<APIClient>(
            *rig.transport, server.baseUrl() + "/api/v1", std::nullopt,
            std::make_shared<LiveAPIAuthProvider>([](const CancelToken&) {}), std::move(readers),
            [] { return std::optional<CapturedScreen>(); });
        store = std::make_shared<MappingStore>(rig.logger, clock);
        router = std::make_unique<ReasoningRouter>(std::move(client), store, desktop, clock);
        // 1280 x 800 points sent at 1280 x 800 pixels: model pixels are screen points.
        screenshot = test::capturedScreen(1280, 800, 1280, 800);
    }

    // The frontmost application's tree as the router will read it after the answer.
    void showOnScreen(const std::vector<AXElementInfo>& elements) {
        const AXElement app = ax.addApplication(kPid);
        const AXElement window = ax.addWindow(app, "Example", {0, 0, 1280, 800});
        for (const auto& e : elements) ax.addChild(window, e.role, e.label, e.frame);
        workspace.setFrontmost(RunningApplication{kPid, "org.example.App", "Example"});
    }

    // Streams `deltas` (one event each) as the model's reply to every chat request.
    void modelReplies(std::vector<std::string> deltas) {
        server.onStream("POST", kChatPath,
                        [deltas](const test::RecordedRequest&, test::ChunkWriter& out) {
                            for (const auto& d : deltas) out.write(event(d));
                            out.write("data: [DONE]\n\n");
                        });
    }

    std::size_t modelCalls() const { return server.requestsTo(kChatPath).size(); }

    std::optional<ResolvedHighlight> ask(const std::string& question,
                                         const std::vector<AXElementInfo>& elements,
                                         std::optional<AppContext> appContext = std::nullopt) {
        return router->resolve({
            .transcription = question,
            .elements = elements,
            .screenshot = screenshot,
            .sessionHistory = {},
            .appId = "org.example.App",
            .appContext = appContext,
            .workflowLog = std::nullopt,
            .onStreamingText = [this](const std::string& text) { streamed.push_back(text); },
            .onEarlyMatch = [this](const AXElementInfo& e) { earlyMatches.push_back(e); },
        });
    }

    std::optional<ResolvedHighlight> nextStep(const std::vector<AXElementInfo>& elements,
                                              std::optional<AppContext> appContext = std::nullopt) {
        return router->resolveNextStep(
            "export the report", 3, screenshot, elements, {}, "org.example.App", appContext,
            std::string("Step 1: Click 'File'"),
            [this](const std::string& text) { streamed.push_back(text); });
    }

    test::HttpTestServer server;
    test::MappingsBackend backend{server};
    ManualClock clock;
    test::LoggerRig rig{server, clock};
    SimDesktop desktop{clock};
    SimAccessibility& ax = desktop.accessibility();
    SimWorkspace& workspace = desktop.workspace();
    std::shared_ptr<MappingStore> store;
    std::unique_ptr<ReasoningRouter> router;
    CapturedScreen screenshot;
    std::vector<std::string> streamed;
    std::vector<AXElementInfo> earlyMatches;
};

}  // namespace

TEST_F(ReasoningRouterTest, GreetingIsAnsweredWithoutAnyNetworkCall) {
    LogCapture log;
    const auto h = ask("Hey Nuvrel!", {element(RoleKind::button, "Save", {600, 390, 80, 20})});
    ASSERT_TRUE(h);
    EXPECT_EQ(h->tier, Tier::greeting);
    EXPECT_EQ(h->confidence, 1.0);
    EXPECT_TRUE(h->screenRect.isZero());
    EXPECT_TRUE(h->isFinalStep);
    EXPECT_EQ(h->guidanceText, h->caption);
    EXPECT_FALSE(h->resolvedElementLabel);
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_TRUE(streamed.empty());
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"[Nuvrel][I] Greeting intercepted: <11c> \u2192 <" +
                                       std::to_string(text::characterCount(h->caption)) + "c>"});
}

TEST_F(ReasoningRouterTest, Tier0AnswersWithTheFirstMappingWhoseLabelIsOnScreen) {
    backend.setRows(json::array({
        test::mappingRow("Publish Online", "export options", 9, 0),
        test::mappingRow("Document Export Options", "export options", 4, 1),
    }));
    LogCapture log;
    const auto h =
        ask("show me the export options",
            {element(RoleKind::staticText, "Title", {10, 10, 200, 20}),
             element(RoleKind::button, "Export Document Options Panel", {500, 300, 120, 24})});
    ASSERT_TRUE(h);
    EXPECT_EQ(h->tier, Tier::learnedMapping);
    EXPECT_DOUBLE_EQ(h->confidence, 0.75);  // the matcher's score, not the votes
    EXPECT_EQ(h->screenRect, (Rect{500, 300, 120, 24}));
    EXPECT_EQ(h->caption, "Click 'Export Document Options Panel'");
    EXPECT_TRUE(h->isFinalStep);
    EXPECT_EQ(h->resolvedElementLabel, "Export Document Options Panel");
    EXPECT_EQ(h->resolvedElementRole, "AXButton");
    EXPECT_EQ(modelCalls(), 0u);
    EXPECT_TRUE(
        log.contains("[Nuvrel][I] Resolved via Tier 0 (learned mapping): <23c> \u2192 <29c>"));
}

TEST_F(ReasoningRouterTest, Tier3StreamsMatchesEarlyOnceAndSnapsToTheFreshTree) {
    backend.setRows(json::array({test::mappingRow("Keep", "save", 5, 0)}));  // not on screen
    // The tree changed while the model answered: the button moved next to the model's point.
    showOnScreen({element(RoleKind::button, "Save", {610, 390, 60, 20})});
    modelReplies({"Click the ", "Save butt", "on to store it.",
                  "\n---ACTION---\nx=640\ny=400\naction=click\nis_final_step=true\n"});
    LogCapture log;
    const auto h = ask("how do I save",
                       {element(RoleKind::staticText, "Document", {0, 0, 400, 20}),
                        element(RoleKind::button, "Save", {100, 100, 60, 20})},
                       context(AppCategory::native));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->tier, Tier::vision);
    EXPECT_EQ(h->confidence, 0.9);
    EXPECT_EQ(h->caption, "Click the Save button to store it.");
    EXPECT_EQ(h->screenRect, (Rect{610, 390, 60, 20}));
    EXPECT_EQ(h->resolvedElementLabel, "Save");
    EXPECT_TRUE(h->isFinalStep);

    EXPECT_EQ(streamed, (std::vector<std::string>{"Click the ", "Click the Save butt",
                                                  "Click the Save button to store it.",
                                                  "Click the Save button to store it."}));
    // Fired at the second delta, from the interactive elements passed in, and only once.
    ASSERT_EQ(earlyMatches.size(), 1u);
    EXPECT_EQ(earlyMatches[0].frame, (Rect{100, 100, 60, 20}));
    EXPECT_EQ(modelCalls(), 1u);
    EXPECT_TRUE(
        log.contains("[Nuvrel] Trying Tier 3 streaming with 2 AX elements, category=native"));
    EXPECT_TRUE(
        log.contains("[Nuvrel][I] Resolved via Tier 3 streaming at (640, 400) caption=<34c> "
                     "isFinalStep=1"));
}

TEST_F(ReasoningRouterTest, TenCharacterCaptionNeverMatchesEarly) {
    modelReplies({"Click Save", "\n---ACTION---\nx=100\ny=100\naction=click\n"});
    const auto h = ask("save it", {element(RoleKind::button, "Save", {600, 600, 60, 20})});
    ASSERT_TRUE(h);
    EXPECT_TRUE(earlyMatches.empty());
    EXPECT_EQ(streamed, (std::vector<std::string>{"Click Save", "Click Save"}));
}

TEST_F(ReasoningRouterTest, PunctuationOnlyQuestionGoesOnAndAnAnswerWithoutPointIsGuidance) {
    modelReplies({"Could you say which document you mean?"});
    LogCapture log;
    const auto h = ask("?! ...", {element(RoleKind::button, "Save", {600, 600, 60, 20})});
    ASSERT_TRUE(h);
    EXPECT_EQ(h->tier, Tier::vision);
    EXPECT_EQ(h->confidence, 0.5);
    EXPECT_TRUE(h->isFinalStep);
    EXPECT_TRUE(h->screenRect.isZero());
    EXPECT_EQ(h->caption, "Could you say which document you mean?");
    EXPECT_EQ(h->guidanceText, h->caption);
    EXPECT_EQ(backend.reads(), 0u);  // no pattern, no mapping read
    EXPECT_TRUE(
        log.contains("[Nuvrel] Trying Tier 3 streaming with 1 AX elements, category=unknown"));
    EXPECT_TRUE(log.contains("[Nuvrel] Tier 3 streaming: guidance-only response"));
}

TEST_F(ReasoningRouterTest, PlacementByCategory) {
    struct Case {
        const char* name;
        std::optional<AppCategory> category;
        std::string action;
        Rect expectedRect;
        std::optional<std::string> expectedLabel;
        bool browserModeLogged;
    };
    // A button whose centre lies 70 points from the model's point (640, 400).
    const auto nearby = element(RoleKind::button, "Share", {662, 446, 40, 20});
    const std::vector<Case> cases = {
        {"browser with a box takes the box",
         AppCategory::browser,
         "x=640\ny=400\naction=click\nbbox=600,380,680,420",
         {600, 380, 80, 40},
         std::nullopt,
         false},
        {"browser without a box takes the raw point",
         AppCategory::browser,
         "x=640\ny=400\naction=click",
         {620, 390, 40, 20},
         std::nullopt,
         true},
        {"electron with a box takes the box",
         AppCategory::electron,
         "x=640\ny=400\naction=click\nbbox=600,380,680,420",
         {600, 380, 80, 40},
         std::nullopt,
         false},
        {"electron snaps within 80 points", AppCategory::electron, "x=640\ny=400\naction=click",
         nearby.frame, "Share", false},
        {"native snaps within 60 points only",
         AppCategory::native,
         "x=640\ny=400\naction=click",
         {620, 390, 40, 20},
         std::nullopt,
         false},
        {"native ignores a box and snaps", AppCategory::native,
         "x=690\ny=450\naction=click\nbbox=0,0,100,100", nearby.frame, "Share", false},
        {"no context snaps like native", std::nullopt,
         "x=690\ny=450\naction=click\nbbox=0,0,100,100", nearby.frame, "Share", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        modelReplies({"Press the button.\n---ACTION---\n" + c.action + "\n"});
        LogCapture log;
        std::optional<AppContext> ctx;
        if (c.category) ctx = context(*c.category);
        // No frontmost application: the re-read is empty and the elements passed in are used.
        const auto h = ask("how do I share this", {nearby}, ctx);
        ASSERT_TRUE(h);
        EXPECT_EQ(h->screenRect, c.expectedRect);
        EXPECT_EQ(h->resolvedElementLabel, c.expectedLabel);
        EXPECT_EQ(log.contains("[Nuvrel] Browser mode: using raw CU coordinates (no bbox)"),
                  c.browserModeLogged);
    }
}

// A browser whose page lists its own controls snaps a point without a box; one whose page
// shows too few of them (or none: only the browser's frame) keeps the raw point.
TEST_F(ReasoningRouterTest, BrowserSnapsOnlyOnARichPage) {
    const auto page = element(RoleKind::webArea, "Delivery", {0, 100, 1000, 800});
    const auto order = element(RoleKind::button, "Order", {650, 410, 40, 20});  // 36 points away
    const auto name = element(RoleKind::textField, "Name", {100, 200, 200, 24});
    const auto news = element(RoleKind::checkBox, "Send me news", {100, 300, 14, 14});
    const auto back = element(RoleKind::button, "Back", {20, 40, 30, 30});  // the browser's own
    struct Case {
        const char* name;
        std::vector<AXElementInfo> elements;
        Rect expectedRect;
    };
    const std::vector<Case> cases = {
        {"three controls in the page", {page, order, name, news, back}, order.frame},
        {"two in the page, one outside", {page, order, name, back}, {620, 390, 40, 20}},
        {"no web area", {order, name, news, back}, {620, 390, 40, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        modelReplies({"Press Order.\n---ACTION---\nx=640\ny=400\naction=click\n"});
        const auto h = ask("where do I order", c.elements, context(AppCategory::browser));
        ASSERT_TRUE(h);
        EXPECT_EQ(h->screenRect, c.expectedRect);
    }
}

TEST_F(ReasoningRouterTest, ModelErrorsPropagate) {
    server.on("POST", kChatPath, [](const test::RecordedRequest&) {
        return test::HttpTestServer::Reply{500, R"({"error":"overloaded"})"};
    });
    EXPECT_THROW(ask("how do I save", {}), NuvrelError);
}

TEST_F(ReasoningRouterTest, NextStepWithATargetIsNeverFinalAndShowsTheElementsCaption) {
    showOnScreen({element(RoleKind::textField, "File name", {560, 390, 200, 24})});
    modelReplies(
        {"Now name the file.\n---ACTION---\nx=640\ny=400\naction=click\nis_final_step=true\n"});
    LogCapture log;
    const auto h = nextStep({});
    ASSERT_TRUE(h);
    EXPECT_FALSE(h->isFinalStep);
    EXPECT_EQ(h->currentStep, 3);
    EXPECT_EQ(h->caption, "Type in 'File name'");  // rebuilt from the element, not the model's
    EXPECT_EQ(h->screenRect, (Rect{560, 390, 200, 24}));
    EXPECT_EQ(h->resolvedElementRole, "AXTextField");
    EXPECT_EQ(h->confidence, 0.9);
    EXPECT_FALSE(h->guidanceText);
    EXPECT_EQ(streamed.back(), "Now name the file.");
    EXPECT_TRUE(earlyMatches.empty());
    EXPECT_TRUE(
        log.contains("[Nuvrel] Resolving workflow step 3 via streaming with fresh screenshot"));
    // The request says it continues a workflow.
    const auto sent = json::parse(server.requestsTo(kChatPath).at(0).body);
    EXPECT_NE(
        sent["messages"][1]["content"][1]["text"].get<std::string>().find("Step 1: Click 'File'"),
        std::string::npos);
}

TEST_F(ReasoningRouterTest, NextStepEndsWithoutCoordinatesAndKeepsTheCaptionWithoutAnElement) {
    modelReplies({"All done: the report is exported."});
    auto h = nextStep({});
    ASSERT_TRUE(h);
    EXPECT_TRUE(h->isFinalStep);
    EXPECT_EQ(h->confidence, 0.5);
    EXPECT_EQ(h->currentStep, 3);
    EXPECT_EQ(h->guidanceText, "All done: the report is exported.");
    EXPECT_TRUE(h->screenRect.isZero());

    // A point that snaps to nothing keeps the model's caption and the raw rectangle; a browser
    // without a box says nothing about browser mode here.
    modelReplies({"Click Export.\n---ACTION---\nx=100\ny=100\naction=click\n"});
    LogCapture log;
    h = nextStep({element(RoleKind::button, "Far away", {900, 700, 40, 20})},
                 context(AppCategory::browser));
    ASSERT_TRUE(h);
    EXPECT_FALSE(h->isFinalStep);
    EXPECT_EQ(h->caption, "Click Export.");
    EXPECT_EQ(h->screenRect, (Rect{80, 90, 40, 20}));
    EXPECT_FALSE(h->resolvedElementLabel);
    EXPECT_FALSE(log.contains("[Nuvrel] Browser mode: using raw CU coordinates (no bbox)"));
}
