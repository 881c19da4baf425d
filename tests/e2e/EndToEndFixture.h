#pragma once
// The end-to-end suites' desktop: the application in front, a loopback backend and model
// server, the real `nuvrel` signed in against them, and the ways a test drives it (the hotkey
// with speech, the control command) and reads it back (its log, the screen, its accessible
// tree). Started once per suite and shared by its cases.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "FakeBackend.h"
#include "LinuxTestSupport.h"
#include "ModelExchange.h"
#include "NuvrelProcess.h"
#include "ScreenImage.h"
#include "backend/BackendTestSupport.h"
#include "backend/SettingsManager.h"
#include "platform/linux/atspi/AtspiAccessibility.h"
#include "platform/linux/store/FilePreferencesStore.h"
#include "platform/linux/store/LibsecretSecretStore.h"
#include "support/ChatEvents.h"
#include "support/CliRun.h"
#include "support/HttpTestServer.h"
#include "support/TestSupport.h"

namespace nuvrel::test {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kChatPath = "/v1/chat/completions";
// The update feed the app is started with, served by the model's loopback server.
constexpr const char* kFeedPath = "/nuvrel/update.json";
constexpr const char* kNewerVersion = "99.1.0";
constexpr const char* kQuestion = "where is the check box";
constexpr const char* kGoal = "click the check box";
// A question no answer has been learned for (the thumbs-up case teaches the first one).
constexpr const char* kOtherQuestion = "where do i click to print";
// The idle time after which the app gives up on a silent model (NUVREL_REQUEST_TIMEOUT).
constexpr int kRequestTimeoutSeconds = 4;
// How far the arrow's tip may lie from the widget's centre, in pixels.
constexpr double kTipTolerance = 4;

const auto sse = contentEvent;

// The ports' key codes (ANSI positions) of the keys the suites press.
constexpr std::uint16_t kKeyA = 0;
constexpr std::uint16_t kKeyOption = 58;
constexpr std::uint16_t kKeyControl = 59;

// Where the companion stands on a screenshot: the arrow (the brand's orange, drawn upright
// once it has landed, so its tip is the top-left corner of its shape) and the cream caption
// bubble beside it.
struct Pointer {
    Point tip;
    std::optional<ColourBlob> bubble;
};

inline std::optional<Pointer> findPointer(const Image& screen) {
    std::optional<ColourBlob> arrow;
    for (const auto& blob : colourBlobs(screen, Brand::barOrange, 40, 40)) {
        // The arrow's fill is about 16 x 26; the thinking dot is 8 x 8.
        if (blob.width() >= 10 && blob.width() <= 30 && blob.height() >= 16 &&
            blob.height() <= 40) {
            arrow = blob;
            break;
        }
    }
    if (!arrow) return std::nullopt;
    Pointer found{{double(arrow->minX), double(arrow->minY)}, std::nullopt};
    for (const auto& blob : colourBlobs(screen, Brand::cream, 6, 300)) {
        const bool right = blob.minX >= found.tip.x + 5 && blob.minX <= found.tip.x + 90;
        const bool left = blob.maxX <= found.tip.x - 5 && blob.maxX >= found.tip.x - 260;
        const bool level = blob.minY >= found.tip.y - 80 && blob.minY <= found.tip.y + 50;
        if ((right || left) && level && blob.width() >= 40 && blob.height() >= 16) {
            found.bubble = blob;
            break;
        }
    }
    return found;
}

// Cream shapes the size of a caption bubble reaching into `area` of `image` (in its pixels).
inline std::vector<ColourBlob> bubblesWithin(const Image& image, const Rect& area) {
    std::vector<ColourBlob> found;
    // JPEG moves colours a little: a wider tolerance than on the screen itself.
    for (const auto& blob : colourBlobs(image, Brand::cream, 14, 200)) {
        if (blob.width() < 30 || blob.height() < 12) continue;
        if (blob.maxX < area.minX() || blob.minX > area.maxX() || blob.maxY < area.minY() ||
            blob.minY > area.maxY())
            continue;
        found.push_back(blob);
    }
    return found;
}

// The error pill: a cream capsule holding the system grey dot.
inline bool errorPillShown(const Image& screen) {
    const BrandColor systemGray{142 / 255.0, 142 / 255.0, 147 / 255.0};
    const auto pills = colourBlobs(screen, Brand::cream, 6, 200);
    for (const auto& dot : colourBlobs(screen, systemGray, 10, 30)) {
        if (dot.width() > 12 || dot.height() > 12) continue;
        for (const auto& pill : pills) {
            if (dot.minX > pill.minX && dot.maxX < pill.maxX && dot.minY > pill.minY &&
                dot.maxY < pill.maxY)
                return true;
        }
    }
    return false;
}

// The application a suite puts in front, and the name of the check box it asks about.
struct FrontApplication {
    std::function<std::unique_ptr<ChildProcess>()> start;
    std::string checkBoxTitle;
    std::string name;
};

inline FrontApplication gtkWidgetFactory() {
    return {startWidgetFactory, "checkbutton", "gtk3-widget-factory"};
}
inline FrontApplication qtProbe() {
    return {[] { return startProbe(); }, "Probe check", "the Qt probe"};
}

// Everything the suite starts once: the application in front, the two servers and the app.
struct Desktop {
    TempDir folder;
    FakeBackend backend;
    // Optional so that a test can take the model server down and bring it back on its port.
    std::optional<HttpTestServer> model{std::in_place};
    std::unique_ptr<DesktopPorts> ports;
    std::unique_ptr<atspi::AtspiAccessibility> anyApplication;
    std::unique_ptr<ChildProcess> factory;
    std::unique_ptr<NuvrelProcess> app;
    std::vector<std::string> appEnvironment;
    // The application in front and the name of its check boxes.
    FrontApplication front = gtkWidgetFactory();
    Rect checkBox;                // the one the model points at: enabled and unchecked
    std::vector<Rect> namesakes;  // every enabled check box with the same name
    Rect display;
    std::string setupError;
};

class EndToEndTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { desktop_ = start(gtkWidgetFactory()); }
    static void TearDownTestSuite() {
        if (!desktop_) return;
        desktop_->app.reset();
        // The tokens live in the session's keyring, which later suites share.
        auto preferences = std::make_shared<FilePreferencesStore>(desktop_->folder / "x.json");
        SettingsManager(preferences, std::make_shared<LibsecretSecretStore>()).signOut();
        desktop_.reset();
    }

    static std::unique_ptr<Desktop> start(FrontApplication front) {
        auto d = std::make_unique<Desktop>();
        d->front = std::move(front);
        if (!inDesktopSession()) {
            d->setupError = "run inside scripts/test-session";
            return d;
        }
        d->ports = openTestDesktop();
        if (!d->ports) {
            d->setupError = "cannot open the desktop";
            return d;
        }
        std::string error;
        d->anyApplication = atspi::AtspiAccessibility::connect(error);
        if (!d->anyApplication) {
            d->setupError = "no accessibility bus: " + error;
            return d;
        }
        d->factory = d->front.start();
        d->setupError = findCheckBox(*d);
        if (!d->setupError.empty()) return d;

        // Signed in as after the account screen, with a token that is not about to expire.
        const fs::path config = d->folder / "config";
        fs::create_directories(d->folder / "tmp");
        auto preferences =
            std::make_shared<FilePreferencesStore>(config / "nuvrel" / "preferences.json");
        SettingsManager settings(preferences, std::make_shared<LibsecretSecretStore>());
        settings.setUserEmail("user@example.com");
        settings.setAccessToken(tokenExpiringIn(std::chrono::system_clock::now(), 3600));
        settings.setRefreshToken("refresh-token");
        settings.setHasCompletedOnboarding(true);
        serveUpdateFeed(*d->model);

        // Held away from the check box, so that the companion has somewhere to fly from (on
        // Wayland no program moves or reads the pointer: the companion starts mid-screen).
        if (!inSwaySession())
            runProgram({"xdotool", "mousemove", std::to_string(int(d->display.maxX()) - 200),
                        std::to_string(int(d->display.maxY()) - 200)});
        d->appEnvironment = {
            "XDG_CONFIG_HOME=" + config.string(),
            "XDG_DATA_HOME=" + (d->folder / "data").string(),
            "XDG_CACHE_HOME=" + (d->folder / "cache").string(),
            "TMPDIR=" + (d->folder / "tmp").string(),
            "SUPABASE_URL=" + d->backend.baseUrl(),
            "SUPABASE_ANON_KEY=anon-key",
            "NUVREL_PROXY_URL=" + d->model->baseUrl() + kChatPath,
            "NUVREL_REQUEST_TIMEOUT=" + std::to_string(kRequestTimeoutSeconds),
            "NUVREL_UPDATE_FEED=" + d->model->baseUrl() + kFeedPath,
            "NUVREL_OPENROUTER_KEY=",
            "NUVREL_WHISPER_SERVER=",
            "NUVREL_WHISPER_CLI=",
        };
        d->setupError = launch(*d);
        return d;
    }

    // Waits for the application in front to settle and finds its check boxes and the screen
    // again (a case may have moved the window or started the application afresh); the empty
    // text when they were found.
    static std::string findCheckBox(Desktop& d) {
        if (!waitForFrontmost(*d.ports, d.factory->pid()) ||
            !waitForSettledWindow(*d.ports, d.factory->pid()))
            return d.front.name + " did not come to the front";
        const std::string& title = d.front.checkBoxTitle;
        const auto elements = waitForTree(*d.ports, d.factory->pid(), [&](auto& all) {
            return findElement(all, "AXCheckBox", title) != nullptr;
        });
        d.checkBox = {};
        d.namesakes.clear();
        for (const auto& e : elements) {
            if (e.role != "AXCheckBox" || e.title != title || !e.enabled || !e.frame) continue;
            d.namesakes.push_back(*e.frame);
            if (d.checkBox.width <= 0 && numericValue(e.value) == 0.0) d.checkBox = *e.frame;
        }
        const auto screens = d.ports->windowSystem().screens();
        if (d.checkBox.width <= 0 || screens.empty()) return "no unchecked check box on a screen";
        d.display = screens.front().frame;
        return "";
    }

    // Starts the app as the suite set it up; the empty text when it became ready.
    // The release feed the panel's "Check for Updates" reads, on the model's server.
    static void serveUpdateFeed(HttpTestServer& server) {
        server.on("GET", kFeedPath, [](const RecordedRequest&) {
            return HttpTestServer::Reply{200, Json{{"version", kNewerVersion},
                                                   {"url", "https://example.com/nuvrel/releases"},
                                                   {"notes", "Faster answers."}}
                                                  .dump()};
        });
    }

    static std::string launch(Desktop& d) {
        d.app = std::make_unique<NuvrelProcess>(NUVREL_PROGRAM_PATH, d.appEnvironment);
        if (!d.app->waitFor("[Nuvrel] Ready \u2014 authenticated + API configured") ||
            !d.app->waitFor("[Nuvrel] Speech model ready", 60s))
            return "nuvrel did not become ready:\n" + d.app->log();
        return "";
    }

    void SetUp() override {
        ASSERT_TRUE(desktop_);
        ASSERT_EQ(desktop_->setupError, "");
        ASSERT_EQ(kill(desktop_->app->pid(), 0), 0) << "nuvrel has ended:\n" << app().log();
        model().clearRequests();
    }

    // After a failure the screen as it is now, the last one looked at and the app's log are
    // kept in the test's output folder (or always with NUVREL_E2E_KEEP=1).
    void TearDown() override {
        const bool keep = std::getenv("NUVREL_E2E_KEEP") != nullptr;
        if (!HasFailure() && !keep) return;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // A suite run as the session's own user (sway's) may not write into the build folder.
        fs::path out = fs::current_path() / "e2e-output" / info->name();
        std::error_code failed;
        fs::create_directories(out, failed);
        if (failed) {
            out = fs::temp_directory_path() / "nuvrel-e2e-output" / info->name();
            fs::create_directories(out);
        }
        savePng(grabScreen(), out / "screen-at-end.png");
        if (!lastScreen_.empty()) savePng(lastScreen_, out / "screen-last-checked.png");
        if (desktop_ && desktop_->app) writeFile(out / "nuvrel.log", app().log());
        std::printf("kept screenshots and the app's log in %s\n", out.c_str());
    }

    static NuvrelProcess& app() { return *desktop_->app; }
    static HttpTestServer& model() { return *desktop_->model; }
    static FakeBackend& backend() { return desktop_->backend; }
    static const Rect& checkBox() { return desktop_->checkBox; }
    // Around the check box, in the screen's pixels: its row and the caption's places on
    // either side of it.
    static Rect nearCheckBox() {
        const Rect& box = checkBox();
        return {box.x - 280 - desktop_->display.x, box.y - 90 - desktop_->display.y,
                box.width + 560, box.height + 180};
    }

    std::vector<RecordedRequest> chatRequests() const { return model().requestsTo(kChatPath); }

    // Waits for a line of the app's log after line `from`, exact or by prefix.
    bool logged(const std::string& line, std::size_t from,
                std::chrono::milliseconds timeout = 30s) {
        return app().output().waitForLine(line, from, timeout).has_value();
    }
    std::optional<std::string> loggedStartingWith(const std::string& prefix, std::size_t from,
                                                  std::chrono::milliseconds timeout = 30s) {
        return app().output().waitForLine(
            [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }, from, timeout);
    }

    // The keys a user presses, sent as the session takes synthetic input: through XTest on
    // X11, through the compositor's virtual keyboard (our own event poster) on sway.
    static void postKey(std::uint16_t code, bool down, std::uint64_t flags) {
        auto& poster = desktop_->ports->eventPoster();
        auto event = poster.createKeyboardEvent(code, down);
        ASSERT_TRUE(event) << "no keyboard event";
        event->flags = flags;
        poster.post(*event);
    }
    static void holdHotkey() {
        if (!inSwaySession()) {
            runProgram({"xdotool", "keydown", "ctrl", "keydown", "alt"});
            return;
        }
        postKey(kKeyControl, true, EventFlags::control);
        postKey(kKeyOption, true, EventFlags::control | EventFlags::option);
    }
    static void releaseHotkey() {
        if (!inSwaySession()) {
            runProgram({"xdotool", "keyup", "alt", "keyup", "ctrl"});
            return;
        }
        postKey(kKeyOption, false, EventFlags::control);
        postKey(kKeyControl, false, 0);
    }
    // Alt+A, the act-mode key.
    static void pressActKey() {
        if (!inSwaySession()) {
            runProgram({"xdotool", "key", "alt+a"});
            return;
        }
        postKey(kKeyOption, true, EventFlags::option);
        postKey(kKeyA, true, EventFlags::option);
        postKey(kKeyA, false, EventFlags::option);
        postKey(kKeyOption, false, 0);
    }

    // Holds Control+Alt, speaks `phrase` into the microphone, lets go. Returns the log line
    // number from which the question's lines follow.
    std::size_t ask(const std::string& phrase) {
        const auto wav = spokenWav(desktop_->folder.path(), phrase);
        const std::size_t from = app().output().lineCount();
        holdHotkey();
        EXPECT_TRUE(loggedStartingWith("[Nuvrel] Recording started", from, 10s)) << app().log();
        EXPECT_EQ(runProgram({"paplay", wav.string()}), 0);
        releaseHotkey();
        EXPECT_TRUE(logged("[Nuvrel] Hotkey RELEASED", from, 10s));
        return from;
    }

    // `nuvrel-cli control VERB` as a desktop's shortcut runs it; expects the running app to
    // take the verb.
    void control(const std::string& verb) {
        const auto run = test::runProgram(NUVREL_CLI_PATH, "control " + verb);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "{\"verb\": \"" + verb + "\", \"accepted\": true}\n");
    }

    // As ask(), with the control command's `start` and `stop` verbs in place of the keys.
    std::size_t askByControl(const std::string& phrase, const std::string& start,
                             const std::string& stop) {
        const auto wav = spokenWav(desktop_->folder.path(), phrase);
        const std::size_t from = app().output().lineCount();
        control(start);
        EXPECT_TRUE(loggedStartingWith("[Nuvrel] Recording started", from, 10s)) << app().log();
        EXPECT_EQ(runProgram({"paplay", wav.string()}), 0);
        control(stop);
        EXPECT_TRUE(logged("[Nuvrel] Hotkey RELEASED", from, 10s));
        return from;
    }

    // Act mode, just turned on, goes off again at the end of the caller's scope even when a
    // check in between fails.
    [[nodiscard]] std::shared_ptr<void> actModeOffAtScopeEnd() {
        return std::shared_ptr<void>(nullptr, [this](void*) {
            const auto at = app().output().lineCount();
            pressActKey();
            EXPECT_TRUE(logged("[Nuvrel] Act mode toggled off", at, 10s));
        });
    }

    // Lines after `from` that start with `prefix`.
    std::size_t countStartingWith(const std::string& prefix, std::size_t from) {
        const auto lines = app().output().lines();
        std::size_t n = 0;
        for (std::size_t i = from; i < lines.size(); ++i) n += lines[i].rfind(prefix, 0) == 0;
        return n;
    }

    // The model's reply for one request, computed from it.
    using Reply = std::function<void(const RecordedRequest&, ChunkWriter&)>;

    // Streams the replies in turn, one per request (the last one repeats).
    void modelReplies(std::vector<Reply> replies) {
        auto served = std::make_shared<std::size_t>(0);
        auto mutex = std::make_shared<std::mutex>();
        model().onStream("POST", kChatPath,
                         [replies, served, mutex](const RecordedRequest& r, ChunkWriter& out) {
                             std::size_t n;
                             {
                                 std::lock_guard lock(*mutex);
                                 n = std::min((*served)++, replies.size() - 1);
                             }
                             replies[n](r, out);
                         });
    }

    // A caption, then (when `action` is given) the action block naming the check box's centre
    // in the pixels of the picture the request carried; the caption streams first.
    static Reply pointAtCheckBox(const std::string& caption, const std::string& action) {
        return [caption, action](const RecordedRequest& r, ChunkWriter& out) {
            out.write(sse(caption));
            if (!action.empty()) {
                const auto at = inSentPicture(Json::parse(r.body, nullptr, false),
                                              desktop_->display, checkBox().center());
                if (!at) return out.drop();
                out.write(sse("\n---ACTION---\nx=" + std::to_string(int(at->x)) +
                              "\ny=" + std::to_string(int(at->y)) + "\n" + action));
            }
            out.write("data: [DONE]\n\n");
        };
    }

    // Polls the screen until the arrow's tip lies on the centre of one of `targets` (the
    // check box by default) with the caption bubble beside it.
    bool pointsAtCheckBox(std::vector<Rect> targets = {}, std::chrono::milliseconds timeout = 15s) {
        if (targets.empty()) targets = {checkBox()};
        return waitUntil(
            [&] {
                lastScreen_ = grabScreen();
                lastPointer_ = findPointer(lastScreen_);
                if (!lastPointer_ || !lastPointer_->bubble) return false;
                for (const Rect& target : targets) {
                    const Point centre = target.center();
                    if (std::abs(lastPointer_->tip.x - centre.x) <= kTipTolerance &&
                        std::abs(lastPointer_->tip.y - centre.y) <= kTipTolerance)
                        return true;
                }
                return false;
            },
            timeout);
    }
    // Where the companion was last seen, for failure messages.
    std::string lastSeen() const {
        const Point centre = checkBox().center();
        std::string text = "check box centre " + std::to_string(int(centre.x)) + "," +
                           std::to_string(int(centre.y)) + "; ";
        if (!lastPointer_) return text + "no arrow on the screen";
        text += "arrow tip " + std::to_string(int(lastPointer_->tip.x)) + "," +
                std::to_string(int(lastPointer_->tip.y));
        if (!lastPointer_->bubble) return text + ", no bubble beside it";
        return text + ", bubble at " + std::to_string(lastPointer_->bubble->minX) + "," +
               std::to_string(lastPointer_->bubble->minY);
    }

    // Polls the app's accessibility tree until its overlay says `text` (the overlay window's
    // accessible description carries what it shows in words). The app is never in front, so it
    // is read by a reader that is not limited to the frontmost application.
    bool overlaySays(const std::string& text, std::chrono::milliseconds timeout = 10s) {
        auto& ax = *desktop_->anyApplication;
        return waitUntil(
            [&] {
                for (const auto& e : flatten(ax, ax.applicationElement(app().pid()))) {
                    if (e.description == text) return true;
                }
                return false;
            },
            timeout);
    }

    // The thumbs-up button where the screen shows it, as a user finds it: the feedback window's
    // cream 72 x 32 capsule, drawn inside the window of that title (not a closing one's place).
    std::optional<Point> thumbsUpOnScreen() {
        const auto window = windowTitled("Nuvrel feedback");
        if (!window) return std::nullopt;
        lastScreen_ = grabScreen();
        for (const auto& blob : colourBlobs(lastScreen_, Brand::cream, 6, 300)) {
            if (std::abs(blob.width() - 72) > 3 || std::abs(blob.height() - 32) > 3) continue;
            if (window->contains({double(blob.minX), double(blob.minY)}) &&
                window->contains({double(blob.maxX), double(blob.maxY)}))
                return Point{blob.minX + 20.0, blob.minY + 16.0};  // the left button's middle
        }
        return std::nullopt;
    }

    bool errorShown(std::chrono::milliseconds timeout = 10s) {
        return waitUntil(
            [&] {
                lastScreen_ = grabScreen();
                return errorPillShown(lastScreen_);
            },
            timeout);
    }

    bool checkBoxChecked() {
        auto& ports = *desktop_->ports;
        const auto elements = waitForTree(ports, desktop_->factory->pid(), [&](auto& all) {
            for (const auto& e : all) {
                if (e.role == "AXCheckBox" && e.frame == checkBox())
                    return numericValue(e.value) == 1.0;
            }
            return false;
        });
        for (const auto& e : elements) {
            if (e.role == "AXCheckBox" && e.frame == checkBox())
                return numericValue(e.value) == 1.0;
        }
        return false;
    }

    static inline std::unique_ptr<Desktop> desktop_;
    Image lastScreen_;
    std::optional<Pointer> lastPointer_;
};

}  // namespace nuvrel::test
