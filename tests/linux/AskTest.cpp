// nuvrel-cli ask on the private desktop: gtk3-widget-factory (and gtk4-widget-factory where the
// toolkit matters) in front, the model played by a loopback server that streams scripted
// replies computed from the request it receives.

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <nlohmann/json.hpp>

#include "LinuxTestSupport.h"
#include "core/Base64.h"
#include "screen/ImageCodec.h"
#include "screen/ScreenCapture.h"
#include "support/ChatEvents.h"
#include "support/CliRun.h"
#include "support/HttpTestServer.h"
#include "support/TestSupport.h"

namespace nuvrel::test {
namespace {

using Json = nlohmann::json;

const auto sse = contentEvent;

// The picture a request carries: its pixel size, and its user text.
struct SentRequest {
    int width = 0, height = 0;
    std::string userText;
};

SentRequest readRequest(const RecordedRequest& r) {
    SentRequest out;
    const auto body = Json::parse(r.body);
    for (const auto& part : body["messages"][1]["content"]) {
        if (part["type"] == "text") out.userText = part["text"];
        if (part["type"] != "image_url") continue;
        const std::string url = part["image_url"]["url"];
        const auto bytes = base64Decode(url.substr(url.find(',') + 1));
        if (!bytes) continue;
        if (auto image = ImageCodec::decode(Bytes(bytes->begin(), bytes->end()))) {
            out.width = image->width;
            out.height = image->height;
        }
    }
    return out;
}

class AskTest : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (HasFatalFailure()) return;
        app = startApplication();
        ASSERT_TRUE(waitForFrontmost(*desktop, app->pid()));
        ASSERT_TRUE(waitForSettledWindow(*desktop, app->pid()));
        auto elements = waitForTree(*desktop, app->pid(), [](auto& all) {
            return findElement(all, "AXCheckBox", "checkbutton") != nullptr;
        });
        for (const auto& e : elements) {
            if (e.role == "AXCheckBox" && e.title == "checkbutton" && e.enabled && e.frame &&
                numericValue(e.value) == 0.0) {
                checkBox = *e.frame;
                break;
            }
        }
        ASSERT_GT(checkBox.width, 0);
        // The client sends a fresh picture of the whole display.
        auto display = ScreenCapture::captureMainDisplay(*desktop);
        ASSERT_TRUE(display);
        imageFrame = display->screenFrame;
    }

    // The application in front; both widget factories have check buttons named "checkbutton".
    virtual std::unique_ptr<ChildProcess> startApplication() { return startWidgetFactory(); }

    // The reply's point for a screen point, in the pixels of the image `request` carries.
    std::string pointLines(const RecordedRequest& request, Point p) const {
        const SentRequest sent = readRequest(request);
        const auto px =
            std::lround((p.x - imageFrame.x) * sent.width / std::trunc(imageFrame.width));
        const auto py =
            std::lround((p.y - imageFrame.y) * sent.height / std::trunc(imageFrame.height));
        return "x=" + std::to_string(px) + "\ny=" + std::to_string(py) + "\n";
    }

    // Streams the replies in turn, one per request (the last one repeats).
    void modelReplies(std::vector<std::function<std::string(const RecordedRequest&)>> replies) {
        server.onStream("POST", "/chat/completions",
                        [this, replies](const RecordedRequest& r, ChunkWriter& out) {
                            std::size_t n;
                            {
                                std::lock_guard lock(mutex);
                                n = std::min(served++, replies.size() - 1);
                            }
                            const std::string text = replies[n](r);
                            // Two deltas, so the caption streams before the block arrives.
                            const auto cut = text.find('\n');
                            out.write(sse(text.substr(0, cut)));
                            if (cut != std::string::npos) out.write(sse(text.substr(cut)));
                            out.write("data: [DONE]\n\n");
                        });
    }

    CliRun ask(const std::string& arguments, bool withKey = true) {
        return cli("ask " + arguments, withKey);
    }
    // Any subcommand with the same private home, model and no backend.
    CliRun cli(const std::string& arguments, bool withKey = true) {
        std::string env =
            "-C " + shellQuoted(home.path().string()) +
            " HOME=" + shellQuoted(home.path().string()) +
            " XDG_CONFIG_HOME=" + shellQuoted((home / "config").string()) +
            " XDG_DATA_HOME=" + shellQuoted((home / "data").string()) +
            // Without a key: the router's own address, which needs one.
            " NUVREL_ROUTER_BASE_URL=" + (withKey ? shellQuoted(server.baseUrl()) : "") +
            " NUVREL_VISION_MODEL=test-vision" +
            " NUVREL_OPENROUTER_KEY=" + (withKey ? "sk-test" : "") +
            " SUPABASE_URL= SUPABASE_ANON_KEY= NUVREL_PROXY_URL= ";
        return runProgram("/usr/bin/env", env + shellQuoted(NUVREL_CLI_PATH) + " " + arguments);
    }
    std::unique_ptr<ChildProcess> app;
    Rect checkBox;
    Rect imageFrame;
    TempDir home;
    HttpTestServer server;
    std::mutex mutex;
    std::size_t served = 0;
};

// The tests where the toolkit's tree matters run with GTK 3 and GTK 4.
class AskEachToolkitTest : public AskTest, public ::testing::WithParamInterface<std::string> {
  protected:
    std::unique_ptr<ChildProcess> startApplication() override {
        return GetParam() == "gtk4" ? startGtk4WidgetFactory() : startWidgetFactory();
    }
};
INSTANTIATE_TEST_SUITE_P(WidgetFactories, AskEachToolkitTest, ::testing::Values("gtk3", "gtk4"),
                         [](const auto& info) { return info.param; });

TEST_P(AskEachToolkitTest, AnswersWithTheWidgetTheModelPointsAt) {
    modelReplies({[this](const RecordedRequest& r) {
        return "Tick this one.\n---ACTION---\n" + pointLines(r, checkBox.center()) +
               "action=click\nis_final_step=true\n";
    }});
    const auto run = ask("'where is the check button?'");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto out = Json::parse(run.out);
    EXPECT_EQ(out["tier"], 3);
    EXPECT_EQ(out["resolved_element_label"], "checkbutton");
    EXPECT_EQ(out["resolved_element_role"], "AXCheckBox");
    EXPECT_EQ(out["screen_rect"], Json({checkBox.x, checkBox.y, checkBox.width, checkBox.height}));
    EXPECT_EQ(out["caption"], "Tick this one.");
    EXPECT_EQ(out["is_final_step"], true);
    EXPECT_TRUE(out["guidance_text"].is_null());
    // The caption streamed to stderr, one line per update.
    EXPECT_NE(run.err.find("Tick this one.\n"), std::string::npos) << run.err;

    ASSERT_EQ(server.requestsTo("/chat/completions").size(), 1u);
    const auto request = server.requestsTo("/chat/completions")[0];
    // NUVREL_OPENROUTER_KEY is the router's: a server of the user's own never receives it.
    EXPECT_FALSE(request.header("Authorization"));
    EXPECT_EQ(Json::parse(request.body)["model"], "test-vision");
    const SentRequest sent = readRequest(request);
    EXPECT_GT(sent.width, 0);
    EXPECT_NE(sent.userText.find("AXCheckBox \"checkbutton\""), std::string::npos) << sent.userText;
    EXPECT_NE(sent.userText.find("where is the check button?"), std::string::npos);
}

TEST_F(AskTest, ConfirmedAnswerComesBackFromMemoryWithoutTheModel) {
    modelReplies({[this](const RecordedRequest& r) {
        return "Tick this one.\n---ACTION---\n" + pointLines(r, checkBox.center()) +
               "action=click\nis_final_step=true\n";
    }});
    const auto first = ask("'where is the check button?'");
    ASSERT_EQ(first.status, 0) << first.err;
    const auto answered = Json::parse(first.out);
    ASSERT_EQ(answered["tier"], 3);
    ASSERT_TRUE(answered["interaction_id"].is_string()) << first.out;
    const std::string firstId = answered["interaction_id"];

    const auto feedback = cli("feedback good");
    ASSERT_EQ(feedback.status, 0) << feedback.err;
    EXPECT_EQ(Json::parse(feedback.out),
              Json({{"interaction_id", firstId}, {"feedback", "good"}, {"mapping", "saved"}}));

    server.clearRequests();
    const auto second = ask("'Where is the check button'");
    ASSERT_EQ(second.status, 0) << second.err;
    const auto remembered = Json::parse(second.out);
    EXPECT_EQ(remembered["tier"], 0);
    EXPECT_EQ(remembered["resolved_element_label"], "checkbutton");
    EXPECT_EQ(server.requestsTo("/chat/completions").size(), 0u);

    const auto history = cli("history");
    ASSERT_EQ(history.status, 0) << history.err;
    const auto rows = Json::parse(history.out);
    ASSERT_EQ(rows.size(), 2u) << history.out;
    EXPECT_EQ(rows[0]["id"], remembered["interaction_id"]);
    EXPECT_EQ(rows[0]["tier"], 0);
    EXPECT_TRUE(rows[0]["feedback"].is_null());
    EXPECT_EQ(rows[1]["id"], firstId);
    EXPECT_EQ(rows[1]["tier"], 3);
    EXPECT_EQ(rows[1]["feedback"], "good");
    EXPECT_EQ(rows[1]["question"], "where is the check button?");
    EXPECT_TRUE(rows[1]["app_bundle_id"].is_string());
}

TEST_F(AskTest, GreetingIsAnsweredWithoutTheModel) {
    const auto run = ask("'Hello Nuvrel!'");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto out = Json::parse(run.out);
    EXPECT_EQ(out["tier"], -1);
    EXPECT_FALSE(out["caption"].get<std::string>().empty());
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(AskTest, FailuresPrintTheMessageAndExitOne) {
    server.on("POST", "/chat/completions", [](const RecordedRequest&) {
        return HttpTestServer::Reply{500, "model overloaded"};
    });
    auto run = ask("'where is the check button?'");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("AI reasoning failed: OpenRouter error 500: model overloaded"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.out, "");

    server.clearRequests();
    // The router without a key: refused before anything is sent (this machine has no route
    // to the router, so an attempt would end in another message).
    run = ask("'where is the check button?'", false);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("Not authenticated \u2014 sign in from the Nuvrel icon in the tray"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(AskTest, NoAnswerPrintsNullAndExitsThree) {
    modelReplies({[](const RecordedRequest&) { return std::string(); }});
    const auto run = ask("'where is the check button?'");
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_EQ(run.out, "null\n");
}

TEST_P(AskEachToolkitTest, ActClicksTheCheckBoxThenEndsWithTheCaption) {
    modelReplies({[this](const RecordedRequest& r) {
                      return "Ticking the box.\n---ACTION---\n" + pointLines(r, checkBox.center()) +
                             "action=click\n";
                  },
                  [](const RecordedRequest&) { return std::string("The box is ticked."); }});
    const auto run = ask("--act 'tick the check button'");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Json::parse(run.out), Json({{"steps", 2}, {"message", "The box is ticked."}}));
    EXPECT_NE(run.err.find("Clicking...\n"), std::string::npos) << run.err;
    EXPECT_EQ(server.requestsTo("/chat/completions").size(), 2u);

    const auto after = waitForTree(*desktop, app->pid(), [&](auto& all) {
        for (const auto& e : all) {
            if (e.role == "AXCheckBox" && e.frame == checkBox) return numericValue(e.value) == 1.0;
        }
        return false;
    });
    bool checked = false;
    for (const auto& e : after)
        checked = checked || (e.frame == checkBox && numericValue(e.value) == 1.0);
    EXPECT_TRUE(checked);
}

TEST_F(AskTest, BadArgumentsAreUsageErrors) {
    for (const std::string args : {"", "--act", "--bogus question"}) {
        const auto run = ask(args);
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_NE(run.err.find("usage: nuvrel-cli ask [--act] QUESTION"), std::string::npos);
    }
}

}  // namespace
}  // namespace nuvrel::test
