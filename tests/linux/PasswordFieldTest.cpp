// A real GTK password entry (zenity --password) holding a known text, in front while
// nuvrel-cli ask runs: the request to the model carries neither the text nor the field's
// pixels, which are painted over in the picture before it is encoded, also when the dialog's
// tree cannot be read whole.

#include <gtest/gtest.h>

#include <signal.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "LinuxTestSupport.h"
#include "core/Base64.h"
#include "platform/linux/atspi/AtspiAccessibility.h"
#include "screen/AccessibilityExtractor.h"
#include "screen/ImageCodec.h"
#include "screen/ScreenCapture.h"
#include "support/CliRun.h"
#include "support/HttpTestServer.h"
#include "support/TestSupport.h"

namespace nuvrel::test {
namespace {

using Json = nlohmann::json;

constexpr const char* kSecret = "Hunter2-nuvrel-secret";

// The spread of the brightness inside `r` (image pixels), a few pixels in from its edges: near
// 0 for a painted-over area, large where characters or bullets are drawn.
double spread(const Image& image, int x0, int y0, int x1, int y1) {
    double sum = 0, squares = 0;
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(image.height, y1); ++y) {
        for (int x = std::max(0, x0); x < std::min(image.width, x1); ++x) {
            const auto* p = image.pixel(x, y);
            const double v = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
            sum += v;
            squares += v * v;
            ++n;
        }
    }
    if (n == 0) return 0;
    const double mean = sum / n;
    return std::sqrt(std::max(0.0, squares / n - mean * mean));
}

// The field's inner area in the pixels of a picture of `frame` (global points) sized w x h.
struct Area {
    int x0, y0, x1, y1;
};
Area areaIn(const Rect& field, const Rect& frame, int w, int h) {
    const double sx = w / frame.width, sy = h / frame.height;
    constexpr double inset = 4;  // points: leaves the field's border and the paint's edge out
    return {static_cast<int>(std::ceil((field.x + inset - frame.x) * sx)),
            static_cast<int>(std::ceil((field.y + inset - frame.y) * sy)),
            static_cast<int>(std::floor((field.x + field.width - inset - frame.x) * sx)),
            static_cast<int>(std::floor((field.y + field.height - inset - frame.y) * sy))};
}

// A zenity password dialog in front with kSecret typed and its bullets on the screen.
class PasswordFieldTest : public DesktopTest {
  protected:
    // zenity loads a web engine at start: on a busy machine its accessible tree comes late.
    static constexpr auto slowStart = std::chrono::seconds(45);

    void SetUp() override {
        DesktopTest::SetUp();
        app = std::make_unique<ChildProcess>(
            std::vector<std::string>{"zenity", "--password", "--title=Unlock"},
            std::vector<std::string>{"GDK_BACKEND=x11"});
        ASSERT_TRUE(waitForFrontmost(*desktop, app->pid(), slowStart));
        ASSERT_GT(findField().width, 8) << "no password field in the tree";

        // Type the secret and wait until its bullets show in an unmasked picture.
        ASSERT_EQ(runProgram({"xdotool", "type", "--delay", "15", kSecret}), 0);
        field = findField();
        ASSERT_TRUE(waitUntil([&] { return bulletsShow(); }))
            << "the field shows no bullets, spread " << drawn;
    }

    // Where the tree places the password field; read again after typing, by when the window
    // manager has long placed the dialog.
    Rect findField() {
        Rect found;
        waitForTree(
            *desktop, app->pid(),
            [&](const std::vector<FoundElement>& all) {
                for (const auto& e : all) {
                    if (e.subrole == ElementSubrole(SubroleKind::secureTextField).wireName() &&
                        e.frame)
                        found = *e.frame;
                }
                return found.width > 0;
            },
            slowStart);
        return found;
    }

    // nuvrel-cli ask against a loopback model: the request's body, user text and picture.
    struct Sent {
        std::string body;
        std::string userText;
        std::optional<Image> picture;
        std::string log;
    };
    Sent ask() {
        HttpTestServer server;
        server.onStream("POST", "/chat/completions", [](const RecordedRequest&, ChunkWriter& out) {
            out.write(
                "data: " +
                Json{{"choices", {{{"delta", {{"content", "Type it in the field.\n"}}}}}}}.dump() +
                "\n\n");
            out.write("data: [DONE]\n\n");
        });
        TempDir home;
        const std::string env = "-C " + shellQuoted(home.path().string()) +
                                " HOME=" + shellQuoted(home.path().string()) +
                                " XDG_CONFIG_HOME=" + shellQuoted((home / "config").string()) +
                                " XDG_DATA_HOME=" + shellQuoted((home / "data").string()) +
                                " NUVREL_ROUTER_BASE_URL=" + shellQuoted(server.baseUrl()) +
                                " NUVREL_VISION_MODEL=test-vision NUVREL_OPENROUTER_KEY=sk-test" +
                                " SUPABASE_URL= SUPABASE_ANON_KEY= NUVREL_PROXY_URL= ";
        const auto run = runProgram("/usr/bin/env", env + shellQuoted(NUVREL_CLI_PATH) +
                                                        " ask 'where do I type the password?'");
        Sent sent;
        sent.log = run.err;
        const auto requests = server.requestsTo("/chat/completions");
        EXPECT_EQ(requests.size(), 1u) << run.err;
        if (requests.empty()) return sent;
        sent.body = requests[0].body;
        const auto body = Json::parse(sent.body);
        for (const auto& part : body["messages"][1]["content"]) {
            if (part["type"] == "text") sent.userText = part["text"];
            if (part["type"] != "image_url") continue;
            const std::string url = part["image_url"]["url"];
            const auto bytes = base64Decode(url.substr(url.find(',') + 1));
            if (bytes) sent.picture = ImageCodec::decode(Bytes(bytes->begin(), bytes->end()));
        }
        return sent;
    }

    // Where the bullets were, the picture holds one flat colour (JPEG noise aside).
    void expectFieldHidden(const Sent& sent) {
        ASSERT_TRUE(sent.picture);
        const auto a =
            areaIn(field, original->screenFrame, sent.picture->width, sent.picture->height);
        ASSERT_LT(a.x0, a.x1);
        EXPECT_LT(spread(*sent.picture, a.x0, a.y0, a.x1, a.y1), 4) << "unmasked spread " << drawn;
    }

    // Whether the field's bullets show in an unmasked picture of the display.
    bool bulletsShow() {
        original = ScreenCapture::captureMainDisplay(desktop->windowSystem(), {});
        if (!original) return false;
        const auto a =
            areaIn(field, original->screenFrame, original->image->width, original->image->height);
        drawn = spread(*original->image, a.x0, a.y0, a.x1, a.y1);
        return drawn > 20;
    }

    std::optional<WindowInfo> windowOf(pid_t pid) {
        for (const auto& w :
             desktop->windowSystem().onScreenWindows().value_or(std::vector<WindowInfo>{})) {
            if (w.ownerPid == pid && w.bounds && w.windowId) return w;
        }
        return std::nullopt;
    }

    std::unique_ptr<ChildProcess> app;
    Rect field;
    std::optional<CapturedScreen> original;
    double drawn = 0;
};

TEST_F(PasswordFieldTest, TheRequestCarriesNeitherThePasswordNorItsPixels) {
    const Sent sent = ask();
    EXPECT_EQ(sent.body.find(kSecret), std::string::npos);
    // Whether the field is listed depends on its label (zenity gives it none); its text never.
    EXPECT_FALSE(sent.userText.empty());
    EXPECT_EQ(sent.userText.find(kSecret), std::string::npos);
    expectFieldHidden(sent);
    EXPECT_EQ(sent.log.find("could not be read whole"), std::string::npos) << sent.log;
}

// A read cut short may have missed the field: the dialog's whole window is painted instead,
// and the log says why. A read that stops at a depth above the field, and the dialog stopped
// (SIGSTOP) so that it answers nothing while its bullets stay on the screen.
TEST_F(PasswordFieldTest, AnIncompleteReadHidesTheWholeWindow) {
    std::string error;
    auto whole = atspi::AtspiAccessibility::connect(error);
    ASSERT_TRUE(whole) << error;
    EXPECT_EQ(whole->readApplication(app->pid()).incomplete, std::nullopt);
    atspi::TreeLimits shallow;
    shallow.maxDepth = 2;
    auto cut = atspi::AtspiAccessibility::connect(error, {}, shallow);
    ASSERT_TRUE(cut) << error;
    const auto read = cut->readApplication(app->pid());
    EXPECT_TRUE(read.application.valid());
    EXPECT_EQ(read.incomplete, "a password field lies under a hidden parent or past a limit");
    EXPECT_TRUE(AccessibilityExtractor::secureFields(*cut, app->pid()).frames.empty());

    ASSERT_EQ(::kill(app->pid(), SIGSTOP), 0);
    const Sent sent = ask();
    expectFieldHidden(sent);
    EXPECT_NE(sent.log.find("[Nuvrel] Capture: "), std::string::npos) << sent.log;
    EXPECT_NE(sent.log.find(" could not be read whole (the application is not answering); its "
                            "windows are painted over"),
              std::string::npos)
        << sent.log;
}

// The request sends the whole display, so the dialog's field is hidden while another
// application is in front and the dialog shows beside it, with a log line that says why; and
// once the dialog stops answering (SIGSTOP), its whole window is.
TEST_F(PasswordFieldTest, ADialogBesideTheFrontApplicationIsHiddenToo) {
    auto probe = startProbe();
    ASSERT_TRUE(waitForFrontmost(*desktop, probe->pid()));
    const auto probeWindow = windowOf(probe->pid());
    ASSERT_TRUE(probeWindow);
    // Beside the dialog rather than over it.
    ASSERT_EQ(
        runProgram({"xdotool", "windowmove", std::to_string(*probeWindow->windowId), "0", "0"}), 0);
    ASSERT_TRUE(waitUntil([&] { return bulletsShow(); }))
        << "the dialog's bullets are covered, spread " << drawn;
    ASSERT_TRUE(waitForFrontmost(*desktop, probe->pid()));

    Sent sent = ask();
    EXPECT_EQ(sent.body.find(kSecret), std::string::npos);
    expectFieldHidden(sent);
    EXPECT_NE(sent.log.find(" shows 1 password field(s) outside the front window; painted over"),
              std::string::npos)
        << sent.log;

    const auto dialog = windowOf(app->pid());
    ASSERT_TRUE(dialog);
    ASSERT_EQ(::kill(app->pid(), SIGSTOP), 0);
    sent = ask();
    expectFieldHidden(sent);
    ASSERT_TRUE(sent.picture);
    const auto whole =
        areaIn(*dialog->bounds, original->screenFrame, sent.picture->width, sent.picture->height);
    EXPECT_LT(spread(*sent.picture, whole.x0, whole.y0, whole.x1, whole.y1), 4)
        << "the dialog's window is not hidden whole";
    EXPECT_NE(sent.log.find(" could not be read whole (the application stopped answering during "
                            "the read); its windows are painted over"),
              std::string::npos)
        << sent.log;
}

}  // namespace
}  // namespace nuvrel::test
