// The whole road of one question on the private desktop, driven only as a user drives it:
// Control+Alt held with XTest while flite speaks into the session's null sink, the real
// `nuvrel` signed in against a loopback backend, its model played by a loopback server that
// answers from the request it receives, and the answer read back from the screen by the brand
// colours. gtk3-widget-factory is the application in front.
#include <gtest/gtest.h>

#include <signal.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "EndToEndFixture.h"
#include "FakeBackend.h"
#include "LinuxTestSupport.h"
#include "ModelExchange.h"
#include "NuvrelProcess.h"
#include "ScreenImage.h"
#include "backend/BackendTestSupport.h"
#include "backend/SettingsManager.h"
#include "core/Base64.h"
#include "platform/linux/atspi/AtspiAccessibility.h"
#include "platform/linux/store/FilePreferencesStore.h"
#include "platform/linux/store/LibsecretSecretStore.h"
#include "platform/linux/store/Sqlite.h"
#include "reasoning/MappingStore.h"
#include "screen/ImageCodec.h"
#include "support/ChatEvents.h"
#include "support/CliRun.h"
#include "support/HttpTestServer.h"
#include "support/TestSupport.h"

namespace nuvrel::test {
namespace {

TEST_F(EndToEndTest, SpokenQuestionIsAnsweredByPointingAtTheWidget) {
    modelReplies({pointAtCheckBox("Tick this box to turn the option on.",
                                  "action=click\nis_final_step=true\n")});
    const auto from = ask(kQuestion);
    ASSERT_TRUE(loggedStartingWith("[Nuvrel][I] Result: tier=3 ", from)) << app().log();

    // One streamed request, carrying the widget in its element list and a JPEG of the screen.
    const auto requests = chatRequests();
    ASSERT_EQ(requests.size(), 1u);
    const Json body = Json::parse(requests[0].body, nullptr, false);
    EXPECT_EQ(body.value("stream", false), true);
    EXPECT_EQ(requests[0].header("Authorization").value_or("").rfind("Bearer ey", 0), 0u);
    const std::string text = userText(body);
    EXPECT_NE(text.find("AXCheckBox \"checkbutton\""), std::string::npos) << text;
    EXPECT_NE(text.find("check box"), std::string::npos) << "the question as heard: " << text;
    const auto image = sentImage(body);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->mediaType, "image/jpeg");
    ASSERT_GE(image->bytes.size(), 3u);
    EXPECT_EQ(image->bytes[0], 0xFF);
    EXPECT_EQ(image->bytes[1], 0xD8);
    const auto decoded = ImageCodec::decode(image->bytes);
    ASSERT_TRUE(decoded);
    EXPECT_NEAR(double(decoded->width) / decoded->height,
                desktop_->display.width / desktop_->display.height, 0.02);
    // Our own overlay (the listening companion) is never part of what the model sees.
    const auto orange = colourBlobs(*decoded, Brand::barOrange, 30, 30);
    EXPECT_TRUE(orange.empty()) << "an orange shape at " << orange[0].minX << "," << orange[0].minY;

    EXPECT_TRUE(pointsAtCheckBox()) << lastSeen();
    EXPECT_TRUE(overlaySays("Tick this box to turn the option on."));
}

TEST_F(EndToEndTest, ThumbsUpTeachesTheAnswerSoTheSameQuestionSkipsTheModel) {
    modelReplies({pointAtCheckBox("This box.", "action=click\nis_final_step=true\n")});
    auto from = ask(kQuestion);
    ASSERT_TRUE(loggedStartingWith("[Nuvrel][I] Result: tier=3 ", from)) << app().log();

    // The backend received the interaction.
    Json interaction;
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& row : backend().interactions()) {
            if (row.value("tier", 0) == 3 && row.value("caption", "") == "This box.")
                interaction = row;
        }
        return interaction.is_object();
    }));
    EXPECT_EQ(interaction["element_label"], "checkbutton");
    EXPECT_EQ(interaction["element_role"], "AXCheckBox");
    ASSERT_TRUE(interaction["app_bundle_id"].is_string());
    ASSERT_TRUE(interaction["question"].is_string());

    // Two other people have confirmed the same answer in the shared table: one confirmation
    // more makes it usable.
    const std::string appId = interaction["app_bundle_id"];
    const std::string pattern =
        MappingStore::normalizeQuery(interaction["question"].get<std::string>());
    backend().addMapping({{"app_bundle_id", appId},
                          {"query_pattern", pattern},
                          {"element_label", "checkbutton"},
                          {"element_role", "AXCheckBox"},
                          {"good_count", 2},
                          {"bad_count", 0}});

    std::optional<Point> thumbsUp;
    ASSERT_TRUE(waitUntil([&] { return (thumbsUp = thumbsUpOnScreen()).has_value(); }));
    runProgram({"xdotool", "mousemove", std::to_string(int(thumbsUp->x)),
                std::to_string(int(thumbsUp->y)), "click", "1"});
    ASSERT_TRUE(loggedStartingWith("[Nuvrel] Feedback: good for interaction", from, 10s));
    ASSERT_TRUE(waitUntil([&] {
        bool rated = false, counted = false;
        for (const auto& row : backend().interactions())
            rated =
                rated || (row["id"] == interaction["id"] && row.value("feedback", "") == "good");
        for (const auto& row : backend().mappings())
            counted = counted || (row["query_pattern"] == pattern && row["good_count"] == 3);
        return rated && counted;
    })) << backend().interactions().dump()
        << "\n"
        << backend().mappings().dump();

    model().clearRequests();
    from = ask(kQuestion);
    ASSERT_TRUE(loggedStartingWith("[Nuvrel][I] Result: tier=0 ", from)) << app().log();
    EXPECT_EQ(chatRequests().size(), 0u);
    // The mapping knows the name and role only: any enabled check box of that name answers.
    EXPECT_TRUE(pointsAtCheckBox(desktop_->namesakes)) << lastSeen();
}

TEST_F(EndToEndTest, ActModeClicksTheCheckBoxAndAPressCancelsTheLoop) {
    auto from = app().output().lineCount();
    pressActKey();
    ASSERT_TRUE(logged("[Nuvrel] Act mode toggled on", from, 10s));
    EXPECT_TRUE(overlaySays("Agentic mode on"));
    const auto off = actModeOffAtScopeEnd();

    // Step 2's request is sent while step 1's caption stands beside the check box it clicked:
    // the screen as another program reads it then, and the picture the model is given.
    struct StepTwo {
        std::mutex mutex;
        Image screen;
        std::optional<Image> sent;
    };
    auto stepTwo = std::make_shared<StepTwo>();
    const Reply finalReply = pointAtCheckBox("The box is ticked.", "");
    modelReplies({pointAtCheckBox("Ticking the box beside its label.", "action=click\n"),
                  [stepTwo, finalReply](const RecordedRequest& r, ChunkWriter& out) {
                      {
                          std::lock_guard lock(stepTwo->mutex);
                          // Our windows come back right after each capture: the screen is
                          // read until it shows the caption again (or the deadline passes).
                          waitUntil(
                              [&] {
                                  stepTwo->screen = grabScreen();
                                  return !bubblesWithin(stepTwo->screen, nearCheckBox()).empty();
                              },
                              5s);
                          const auto image = sentImage(Json::parse(r.body, nullptr, false));
                          if (image) stepTwo->sent = ImageCodec::decode(image->bytes);
                      }
                      finalReply(r, out);
                  }});
    from = ask(kGoal);
    EXPECT_TRUE(checkBoxChecked());
    // The second reply names no action: the loop ends and shows it.
    EXPECT_TRUE(logged("[Nuvrel] Act loop: no action returned at iteration 2", from));
    EXPECT_TRUE(overlaySays("The box is ticked."));
    EXPECT_EQ(chatRequests().size(), 2u);
    {
        std::lock_guard lock(stepTwo->mutex);
        const Rect onScreen = nearCheckBox();
        lastScreen_ = stepTwo->screen;
        EXPECT_FALSE(bubblesWithin(stepTwo->screen, onScreen).empty())
            << "the caption was not beside the check box while step 2 was asked";
        ASSERT_TRUE(stepTwo->sent);
        const double sx = stepTwo->sent->width / std::trunc(desktop_->display.width);
        const double sy = stepTwo->sent->height / std::trunc(desktop_->display.height);
        const Rect inPicture{onScreen.x * sx, onScreen.y * sy, onScreen.width * sx,
                             onScreen.height * sy};
        const auto seen = bubblesWithin(*stepTwo->sent, inPicture);
        EXPECT_TRUE(seen.empty()) << "the model was shown our caption at " << seen[0].minX << ","
                                  << seen[0].minY << " (" << seen[0].pixels << " pixels)";
    }

    // A goal whose model never answers: the loop waits on it until a press ends it.
    // Shared with the server's thread, which may still wait on it after a failed check here.
    auto released = std::make_shared<std::atomic<bool>>(false);
    modelReplies({[released](const RecordedRequest&, ChunkWriter& out) {
        out.waitUntil([&] { return released->load(); }, 60s);
    }});
    model().clearRequests();
    from = ask(kGoal);
    ASSERT_TRUE(waitUntil([&] { return chatRequests().size() == 1; }, 30s));
    const auto pressAt = app().output().lineCount();
    runProgram({"xdotool", "keydown", "ctrl", "keydown", "alt"});
    EXPECT_TRUE(logged("[Nuvrel] Act loop cancelled by user", pressAt, 10s)) << app().log();
    EXPECT_TRUE(overlaySays("Cancelled"));
    runProgram({"xdotool", "keyup", "alt", "keyup", "ctrl"});
    EXPECT_TRUE(logged("[Nuvrel] Hotkey RELEASED", pressAt, 10s));
    *released = true;
}

// Brings the suite's application back to the front after a case put another window there.
void bringFactoryToFront(DesktopPorts& ports, pid_t factory) {
    for (const auto& w :
         ports.windowSystem().onScreenWindows().value_or(std::vector<WindowInfo>{})) {
        if (w.ownerPid == factory && w.windowId) {
            runProgram({"xdotool", "windowactivate", "--sync", std::to_string(*w.windowId)});
            break;
        }
    }
    EXPECT_TRUE(waitForFrontmost(ports, factory));
}

TEST_F(EndToEndTest, ActLoopDoesNotTakeItsOwnCaptionsForAChangeOfTheScreen) {
    // A small window in front, its left edge under the pointer: the captions cover much of it,
    // so that counted in, they would change its fingerprint.
    auto probe = startProbe();
    std::shared_ptr<void> factoryBack(nullptr, [&probe](void*) {
        probe.reset();
        bringFactoryToFront(*desktop_->ports, desktop_->factory->pid());
    });
    ASSERT_TRUE(waitForFrontmost(*desktop_->ports, probe->pid()));
    ASSERT_TRUE(waitForSettledWindow(*desktop_->ports, probe->pid()));
    const auto windows = desktop_->ports->windowSystem().onScreenWindows();
    ASSERT_TRUE(windows && !windows->empty() && windows->front().bounds);
    ASSERT_EQ(windows->front().ownerPid, probe->pid());
    const Rect window = *windows->front().bounds;
    runProgram({"xdotool", "mousemove", std::to_string(int(window.x) + 10),
                std::to_string(int(window.y) + 30)});
    auto from = app().output().lineCount();
    pressActKey();
    ASSERT_TRUE(logged("[Nuvrel] Act mode toggled on", from, 10s));
    const auto off = actModeOffAtScopeEnd();

    // Step 1 streams a long caption, then presses a key the application ignores; step 2 ends.
    struct StepTwo {
        std::mutex mutex;
        bool captionShown = false;
        std::optional<Image> sent;
    };
    auto stepTwo = std::make_shared<StepTwo>();
    modelReplies({[](const RecordedRequest&, ChunkWriter& out) {
                      out.write(
                          sse("Nothing needs to change here. I am only checking that the "
                              "window is ready. This caption is long on purpose."));
                      out.write(sse("\n---ACTION---\naction=key\ntext=escape\n"));
                      out.write("data: [DONE]\n\n");
                  },
                  [stepTwo, window](const RecordedRequest& r, ChunkWriter& out) {
                      {
                          std::lock_guard lock(stepTwo->mutex);
                          // Our windows come back right after each capture: the screen is read
                          // until it shows the caption over the window again.
                          const Rect inWindow{window.x - desktop_->display.x,
                                              window.y - desktop_->display.y, window.width,
                                              window.height};
                          stepTwo->captionShown = waitUntil(
                              [&] { return !bubblesWithin(grabScreen(), inWindow).empty(); }, 5s);
                          const auto image = sentImage(Json::parse(r.body, nullptr, false));
                          if (image) stepTwo->sent = ImageCodec::decode(image->bytes);
                      }
                      pointAtCheckBox("All done.", "")(r, out);
                  }});
    from = ask(kGoal);
    const auto observation =
        loggedStartingWith("[Nuvrel] Act loop: Observation: screen_changed=", from);
    ASSERT_TRUE(observation) << app().log();
    EXPECT_EQ(observation->rfind("[Nuvrel] Act loop: Observation: screen_changed=false,", 0), 0u)
        << *observation;
    EXPECT_TRUE(logged("[Nuvrel] Act loop: no action returned at iteration 2", from));
    // The picture step 2 looks at, the one the change was judged by, holds none of step 1's
    // caption, which stood over the window meanwhile.
    {
        std::lock_guard lock(stepTwo->mutex);
        EXPECT_TRUE(stepTwo->captionShown) << "the caption was not over the window at step 2";
        ASSERT_TRUE(stepTwo->sent && !stepTwo->sent->empty());
        const auto seen = bubblesWithin(
            *stepTwo->sent, {0, 0, double(stepTwo->sent->width), double(stepTwo->sent->height)});
        EXPECT_TRUE(seen.empty()) << "the window's picture holds our caption (" << seen[0].pixels
                                  << " pixels)";
    }
    // Step 2 was told the same.
    const auto requests = chatRequests();
    ASSERT_EQ(requests.size(), 2u);
    const std::string sent = requests[1].body;
    EXPECT_NE(sent.find("Observation: screen_changed=false"), std::string::npos);
}

TEST_F(EndToEndTest, ModelFaultsShowTheirMessageAndTheNextQuestionStillWorks) {
    struct Fault {
        const char* name;
        std::function<void()> arrange;
        std::string
            description;  // of the error, as logged and shown after "Something went wrong: "
    };
    auto released = std::make_shared<std::atomic<bool>>(false);
    const Fault faults[] = {
        {"status 500",
         [] {
             model().on("POST", kChatPath, [](const RecordedRequest&) {
                 return HttpTestServer::Reply{500, "model overloaded", "text/plain"};
             });
         },
         "AI reasoning failed: OpenRouter error 500: model overloaded"},
        {"stream dropped halfway",
         [this] {
             modelReplies({[](const RecordedRequest&, ChunkWriter& out) {
                 out.write(sse("The check box is"));
                 out.drop();
             }});
         },
         "The network connection was lost."},
        {"stream stalled past the timeout",
         [this, released] {
             modelReplies({[released](const RecordedRequest&, ChunkWriter& out) {
                 out.write(sse("The check box is"));
                 out.waitUntil([&] { return released->load(); }, 60s);
             }});
         },
         "The request timed out."},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.name);
        fault.arrange();
        model().clearRequests();
        const auto from = ask(kOtherQuestion);
        EXPECT_TRUE(waitUntil([&] { return chatRequests().size() == 1; }, 30s));
        const auto error = loggedStartingWith("[Nuvrel] ERROR: ", from);
        ASSERT_TRUE(error) << app().log();
        EXPECT_EQ(*error, "[Nuvrel] ERROR: " + fault.description);
        EXPECT_TRUE(overlaySays("Something went wrong: " + fault.description));
        EXPECT_TRUE(errorShown());
    }
    *released = true;

    modelReplies({pointAtCheckBox("Here it is.", "action=click\nis_final_step=true\n")});
    const auto from = ask(kOtherQuestion);
    ASSERT_TRUE(loggedStartingWith("[Nuvrel][I] Result: tier=3 ", from)) << app().log();
    EXPECT_TRUE(pointsAtCheckBox()) << lastSeen();
}

// The model server gone for one question (refused connections: the error is shown) and back on
// its port for the next, which is answered as if nothing had happened.
TEST_F(EndToEndTest, ModelServerDownForOneQuestionAndBackForTheNext) {
    const int port = model().port();
    desktop_->model.reset();
    auto from = ask(kOtherQuestion);
    const auto error = loggedStartingWith("[Nuvrel] ERROR: ", from);
    ASSERT_TRUE(error) << app().log();
    EXPECT_EQ(*error, "[Nuvrel] ERROR: Could not connect to the server.");
    EXPECT_TRUE(overlaySays("Something went wrong: Could not connect to the server."));
    EXPECT_TRUE(errorShown());

    desktop_->model.emplace(std::nullopt, port);
    serveUpdateFeed(*desktop_->model);
    modelReplies({pointAtCheckBox("Back again.", "action=click\nis_final_step=true\n")});
    from = ask(kOtherQuestion);
    ASSERT_TRUE(loggedStartingWith("[Nuvrel][I] Result: tier=3 ", from)) << app().log();
    EXPECT_TRUE(pointsAtCheckBox()) << lastSeen();
}

// Killed outright in the middle of an answer, with a write the backend could not take queued:
// the database opens intact, still holds the write, and the next start sends it.
TEST_F(EndToEndTest, SigkillDuringAnAnswerKeepsTheDatabaseAndItsOutbox) {
    backend().setInteractionWritesFailing(true);
    std::shared_ptr<void> backUp(nullptr,
                                 [](void*) { backend().setInteractionWritesFailing(false); });
    modelReplies({pointAtCheckBox("Queued answer.", "action=click\nis_final_step=true\n")});
    auto from = ask(kOtherQuestion);
    ASSERT_TRUE(loggedStartingWith("[Nuvrel][I] Result: tier=3 ", from)) << app().log();
    ASSERT_TRUE(loggedStartingWith("[Nuvrel] Outbox: queued POST /rest/v1/interactions", from))
        << app().log();

    // The next answer streams its first words and then waits: the app is killed meanwhile.
    auto released = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<void> release(nullptr, [released](void*) { *released = true; });
    modelReplies({[released](const RecordedRequest&, ChunkWriter& out) {
        out.write(sse("The check box is"));
        out.waitUntil([&] { return released->load(); }, 60s);
    }});
    model().clearRequests();
    from = ask(kOtherQuestion);
    ASSERT_TRUE(waitUntil([&] { return chatRequests().size() == 1; }, 30s));
    ASSERT_EQ(kill(app().pid(), SIGKILL), 0);
    ASSERT_TRUE(app().waitForExit());
    *released = true;

    const fs::path file = desktop_->folder / "data" / "nuvrel" / "nuvrel.db";
    {
        sqlite::Database db(file.string());
        EXPECT_EQ(db.textOf("PRAGMA integrity_check"), "ok");
        const auto queued = db.textOf(
            "SELECT count(*) FROM outbox WHERE method = 'POST' AND path LIKE "
            "'/rest/v1/interactions%'");
        EXPECT_NE(queued.value_or("0"), "0");
    }

    backend().setInteractionWritesFailing(false);
    const auto before = backend().interactions().size();
    desktop_->setupError = launch(*desktop_);
    ASSERT_EQ(desktop_->setupError, "");
    EXPECT_TRUE(waitUntil([&] {
        for (const auto& row : backend().interactions())
            if (row.value("caption", "") == "Queued answer.") return true;
        return false;
    })) << "before restart "
        << before << " rows; now " << backend().interactions().dump();
}

// Any desktop's shortcut settings start a question through the control command: held-key
// verbs and the toggle each give one question, answered as the keys' would be.
TEST_F(EndToEndTest, ControlCommandAsksAsTheHeldKeysDo) {
    modelReplies({pointAtCheckBox("Here it is.", "action=click\nis_final_step=true\n")});
    const std::pair<const char*, const char*> ways[] = {{"listen-press", "listen-release"},
                                                        {"listen-toggle", "listen-toggle"}};
    for (const auto& [start, stop] : ways) {
        SCOPED_TRACE(start);
        model().clearRequests();
        const auto from = askByControl(kOtherQuestion, start, stop);
        ASSERT_TRUE(loggedStartingWith("[Nuvrel][I] Result: tier=3 ", from)) << app().log();
        EXPECT_TRUE(pointsAtCheckBox()) << lastSeen();
        EXPECT_EQ(chatRequests().size(), 1u);
        EXPECT_EQ(countStartingWith("[Nuvrel][I] Result: ", from), 1u) << app().log();
    }
}

TEST_F(EndToEndTest, ControlCancelWhileListeningAsksNothing) {
    modelReplies({pointAtCheckBox("Here it is.", "action=click\nis_final_step=true\n")});
    const auto wav = spokenWav(desktop_->folder.path(), kOtherQuestion);
    const auto from = app().output().lineCount();
    control("listen-toggle");
    ASSERT_TRUE(loggedStartingWith("[Nuvrel] Recording started", from, 10s)) << app().log();
    EXPECT_EQ(runProgram({"paplay", wav.string()}), 0);
    control("cancel");
    EXPECT_TRUE(logged("[Nuvrel] Hotkey CANCELLED (toggle override)", from, 10s));
    // The next question is the only one that reaches the model.
    const auto next = askByControl(kOtherQuestion, "listen-press", "listen-release");
    ASSERT_TRUE(loggedStartingWith("[Nuvrel][I] Result: tier=3 ", next)) << app().log();
    EXPECT_EQ(countStartingWith("[Nuvrel][I] Transcription: ", from), 1u) << app().log();
    EXPECT_EQ(chatRequests().size(), 1u);
}

TEST_F(EndToEndTest, ControlCommandRefusesBadVerbsAndSaysWhenNoNuvrelRuns) {
    const auto from = app().output().lineCount();
    const auto bad = test::runProgram(NUVREL_CLI_PATH, "control reboot");
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_NE(bad.err.find("unknown verb: reboot"), std::string::npos) << bad.err;

    TempDir elsewhere;
    const auto none =
        test::runProgram("env", "XDG_RUNTIME_DIR=" + shellQuoted(elsewhere.path().string()) + " " +
                                    shellQuoted(NUVREL_CLI_PATH) + " control listen-press");
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(std::count(none.err.begin(), none.err.end(), '\n'), 1) << none.err;
    EXPECT_EQ(countStartingWith("[Nuvrel] Control: ", from), 0u);
}

// A process of another user that reaches the app's socket is turned away before it is read.
TEST_F(EndToEndTest, AnotherUsersControlRequestIsRefused) {
    ASSERT_EQ(geteuid(), 0u) << "the suite acts as another user through root";
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(runtime);
    const std::string socketPath = std::string(runtime) + "/nuvrel.sock";
    const auto from = app().output().lineCount();
    const pid_t child = forkForeignSocketRequest(socketPath, "control listen-press\n");
    ASSERT_GE(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no uid change, 11: no connection, 12: answered";
    EXPECT_TRUE(logged("[Nuvrel] Refused a connection from another user (uid 65534)", from, 10s))
        << app().log();
    // Nothing started: a later request of our own is the first the app hears.
    control("cancel");
    ASSERT_TRUE(logged("[Nuvrel] Control: cancel", from, 10s));
    EXPECT_EQ(countStartingWith("[Nuvrel] Control: ", from), 1u);
    EXPECT_EQ(countStartingWith("[Nuvrel] Recording started", from), 0u);
}

// The mean grey difference between `a` and `b` over `area` (screen pixels on the display),
// read from each at its own scale: `b` may be the smaller picture a request carried.
double meanGreyDifference(const Image& a, const Image& b, const Rect& area, const Rect& display) {
    auto grey = [](const Image& image, double x, double y) {
        const int px = std::clamp(int(x), 0, image.width - 1);
        const int py = std::clamp(int(y), 0, image.height - 1);
        const std::uint8_t* p = image.pixel(px, py);
        return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
    };
    const double ax = a.width / std::trunc(display.width),
                 ay = a.height / std::trunc(display.height);
    const double bx = b.width / std::trunc(display.width),
                 by = b.height / std::trunc(display.height);
    double sum = 0;
    int samples = 0;
    for (double y = area.minY(); y < area.maxY(); y += 3) {
        for (double x = area.minX(); x < area.maxX(); x += 3) {
            sum += std::abs(grey(a, x * ax, y * ay) - grey(b, x * bx, y * by));
            ++samples;
        }
    }
    return samples ? sum / samples : 0;
}

// Next to last, as it leaves the panel open.
TEST_F(EndToEndTest, OpenPanelIsLeftOutOfThePictureTheModelIsShown) {
    const Rect& display = desktop_->display;
    // The panel opens below the pointer; the screen there as it is without it.
    runProgram({"xdotool", "mousemove", std::to_string(int(display.midX())),
                std::to_string(int(display.y) + 60)});
    ASSERT_FALSE(windowTitled("Nuvrel"));
    const Image without = grabScreen();

    // A second start of the program opens the running one's panel; the application takes the
    // focus back without a click (which would close the panel) and without being raised.
    ASSERT_EQ(runProgram({NUVREL_PROGRAM_PATH}), 0);
    std::optional<Rect> panel;
    ASSERT_TRUE(waitUntil([&] { return (panel = windowTitled("Nuvrel")).has_value(); }, 15s));
    const Rect area{panel->x - display.x + 4, panel->y - display.y + 4, panel->width - 8,
                    panel->height - 8};
    std::optional<std::uint32_t> factoryWindow;
    for (const auto& w :
         desktop_->ports->windowSystem().onScreenWindows().value_or(std::vector<WindowInfo>{})) {
        if (w.ownerPid == desktop_->factory->pid() && w.windowId) factoryWindow = w.windowId;
    }
    ASSERT_TRUE(factoryWindow);
    // The pointer leaves for a corner where nothing shows hover: the companion stays by it.
    runProgram({"xdotool", "mousemove", std::to_string(int(display.x) + 5),
                std::to_string(int(display.maxY()) - 5)});
    runProgram({"xdotool", "windowfocus", "--sync", std::to_string(*factoryWindow)});
    ASSERT_TRUE(waitForFrontmost(*desktop_->ports, desktop_->factory->pid()));
    // Painted and still (elsewhere spinners turn): two grabs in a row agree there and differ
    // from the screen without it.
    Image with, previous;
    ASSERT_TRUE(waitUntil(
        [&] {
            previous = std::move(with);
            with = grabScreen();
            return !previous.empty() && meanGreyDifference(previous, with, area, display) == 0 &&
                   meanGreyDifference(without, with, area, display) > 20;
        },
        15s));
    lastScreen_ = with;

    // Shared with the server's thread, which keeps the handler after this case.
    struct Sent {
        std::mutex mutex;
        std::optional<Image> image;
    };
    auto sent = std::make_shared<Sent>();
    const Reply answer = pointAtCheckBox("Tick this box to turn the option on.",
                                         "action=click\nis_final_step=true\n");
    modelReplies({[sent, answer](const RecordedRequest& r, ChunkWriter& out) {
        if (const auto image = sentImage(Json::parse(r.body, nullptr, false))) {
            std::lock_guard lock(sent->mutex);
            sent->image = ImageCodec::decode(image->bytes);
        }
        answer(r, out);
    }});
    // Not the question a mapping was learned for: the model is asked.
    const auto from = ask(kOtherQuestion);
    ASSERT_TRUE(loggedStartingWith("[Nuvrel][I] Result: tier=", from)) << app().log();
    std::lock_guard lock(sent->mutex);
    ASSERT_TRUE(sent->image && !sent->image->empty());
    // Another program's screenshot shows the panel; the model's picture what lies below it.
    const double toWithout = meanGreyDifference(without, *sent->image, area, display);
    const double toWith = meanGreyDifference(with, *sent->image, area, display);
    EXPECT_LT(toWithout, 8) << "the model's picture differs from the screen below the panel";
    EXPECT_GT(toWith, 3 * toWithout) << "the model was shown our panel";
    EXPECT_TRUE(windowTitled("Nuvrel")) << "the panel closed";
}

// Last: the panel it opens takes the front from the application the other cases ask about.
TEST_F(EndToEndTest, CheckForUpdatesReadsTheFeedAndOffersTheNewerRelease) {
    auto& ax = *desktop_->anyApplication;
    // The first element of the app's tree that `match` accepts, once there is one.
    auto waitForElement = [&](const std::function<bool(const FoundElement&)>& match) {
        std::optional<FoundElement> found;
        waitUntil(
            [&] {
                for (const auto& e : flatten(ax, ax.applicationElement(app().pid()))) {
                    if (e.frame && match(e)) {
                        found = e;
                        return true;
                    }
                }
                return false;
            },
            15s);
        return found;
    };
    auto click = [](const Rect& frame) {
        const Point c = frame.center();
        runProgram({"xdotool", "mousemove", std::to_string(int(c.x)), std::to_string(int(c.y)),
                    "click", "1"});
    };
    // A second start of the program opens the running one's panel.
    ASSERT_EQ(runProgram({NUVREL_PROGRAM_PATH}), 0);
    const auto link =
        waitForElement([](const FoundElement& e) { return e.title == "Check for Updates"; });
    ASSERT_TRUE(link) << app().log();
    click(*link->frame);
    ASSERT_TRUE(waitUntil([&] { return !model().requestsTo(kFeedPath).empty(); }, 15s));

    const auto offer = waitForElement([](const FoundElement& e) {
        return e.title.rfind("Nuvrel " + std::string(kNewerVersion) + " is available", 0) == 0;
    });
    ASSERT_TRUE(offer) << app().log();
    EXPECT_TRUE(waitForElement(
        [](const FoundElement& e) { return e.role == "AXButton" && e.title == "Download"; }));
    const auto later = waitForElement(
        [](const FoundElement& e) { return e.role == "AXButton" && e.title == "Later"; });
    ASSERT_TRUE(later);
    click(*later->frame);

    // A later press asks the feed again.
    click(*link->frame);
    ASSERT_TRUE(waitUntil([&] { return model().requestsTo(kFeedPath).size() == 2; }, 15s));
    const auto again = waitForElement(
        [](const FoundElement& e) { return e.role == "AXButton" && e.title == "Later"; });
    ASSERT_TRUE(again);
    click(*again->frame);
}

}  // namespace
}  // namespace nuvrel::test
