// A day of use in a few minutes: the real `nuvrel` in the private desktop session, signed in
// against a loopback backend, its model a loopback server that points at a check box of
// gtk3-widget-factory, asked N questions through the hotkey (Control+Alt held with XTest while
// flite speaks into the session's microphone). Mixed in, by the question's number:
//
//   n % 10 == 2   the answer is rated with the thumbs-up button on the screen
//   n % 10 == 4   an act run: act mode on, a goal of two steps (a click, then done), act mode off
//   n % 10 == 7   a cancellation: an act run whose model stalls, ended by a press of the hotkey
//   n % 10 == 9   the model fails (status 500): the error is shown
//   otherwise     a plain answer; every question comes within 3 s of the last answer, which
//                 the app counts as a dismissal of that answer
//
// Every BLOCK questions it prints one row: the app's resident memory, threads, open
// descriptors and X connections, the SQLite file's size, and the 50th/95th percentiles of
//   release -> request   from the keys going up (xdotool) to the model request arriving whole
//   answer end -> flight from the model's last byte to the app's "Result:" line, which it
//                        writes in the same main-thread step that starts the companion's flight
// over the block's plain answers.
//
// Usage (inside scripts/test-session): nuvrel_soak_bench [QUESTIONS] [BLOCK]; bench/soak/run.sh.

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FakeBackend.h"
#include "LinuxTestSupport.h"
#include "ModelExchange.h"
#include "NuvrelProcess.h"
#include "ScreenImage.h"
#include "backend/BackendTestSupport.h"
#include "backend/SettingsManager.h"
#include "platform/linux/store/FilePreferencesStore.h"
#include "platform/linux/store/LibsecretSecretStore.h"
#include "support/ChatEvents.h"
#include "support/CliRun.h"
#include "support/HttpTestServer.h"
#include "support/TestSupport.h"

using namespace nuvrel;
using namespace nuvrel::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Json = nlohmann::json;
using Steady = std::chrono::steady_clock;

namespace {

constexpr const char* kChatPath = "/v1/chat/completions";
const std::vector<std::string> kQuestions = {"where is the check box", "where do i click to print"};
constexpr const char* kGoal = "click the check box";

// What the model does with the next request.
enum class Mode { answer, actStep, actDone, stall, fail };

struct Sample {
    std::optional<double> releaseToRequest;  // ms
    std::optional<double> endToFlight;       // ms
};

struct Usage {
    long rssKiB = 0;
    int threads = 0;
    int fds = 0;
    int xConnections = 0;
    long sqliteBytes = 0;
};

long statusField(pid_t pid, const std::string& name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(name + ":", 0) == 0) return std::atol(line.c_str() + name.size() + 1);
    }
    return -1;
}

// The app's connections to the X server: its sockets whose peer is the server's end of a
// connection on the display's socket (`ss` names both ends of each Unix stream).
int xConnections(pid_t pid) {
    std::set<std::string> mine;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const auto target = fs::read_symlink(entry.path(), ec).string();
        if (target.rfind("socket:[", 0) == 0) mine.insert(target.substr(8, target.size() - 9));
    }
    const auto table = runProgram("ss", "-xaH");
    std::istringstream rows(table.out);
    int count = 0;
    for (std::string row; std::getline(rows, row);) {
        std::istringstream fields(row);
        std::string netid, state, recvq, sendq, local, localInode, peer, peerInode;
        fields >> netid >> state >> recvq >> sendq >> local >> localInode >> peer >> peerInode;
        if (local.find(".X11-unix/X") != std::string::npos && mine.contains(peerInode)) ++count;
    }
    return count;
}

Usage usage(pid_t pid, const fs::path& database) {
    Usage u;
    u.rssKiB = statusField(pid, "VmRSS");
    u.threads = static_cast<int>(statusField(pid, "Threads"));
    std::error_code ec;
    for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
         it != fs::directory_iterator(); ++it)
        ++u.fds;
    u.xConnections = xConnections(pid);
    for (const char* suffix : {"", "-wal", "-journal"}) {
        const auto size = fs::file_size(database.string() + suffix, ec);
        if (!ec) u.sqliteBytes += static_cast<long>(size);
    }
    return u;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * double(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

double ms(Steady::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int questions = argc > 1 ? std::atoi(argv[1]) : 300;
    const int block = argc > 2 ? std::atoi(argv[2]) : 50;
    if (!inDesktopSession()) {
        std::fprintf(stderr, "run inside scripts/test-session\n");
        return 2;
    }
    TempDir folder;
    FakeBackend backend;
    HttpTestServer model;
    auto ports = openTestDesktop();
    auto factory = startWidgetFactory();
    if (!ports || !waitForFrontmost(*ports, factory->pid()) ||
        !waitForSettledWindow(*ports, factory->pid())) {
        std::fprintf(stderr, "gtk3-widget-factory did not come to the front\n");
        return 1;
    }
    Rect checkBox;
    for (const auto& e : waitForTree(*ports, factory->pid(), [](auto& all) {
             return findElement(all, "AXCheckBox", "checkbutton") != nullptr;
         })) {
        if (e.role == "AXCheckBox" && e.title == "checkbutton" && e.enabled && e.frame &&
            checkBox.width <= 0 && numericValue(e.value) == 0.0)
            checkBox = *e.frame;
    }
    const auto screens = ports->windowSystem().screens();
    if (checkBox.width <= 0 || screens.empty()) {
        std::fprintf(stderr, "no unchecked check box on a screen\n");
        return 1;
    }
    const Rect display = screens.front().frame;

    const fs::path config = folder / "config";
    fs::create_directories(folder / "tmp");
    {
        auto preferences =
            std::make_shared<FilePreferencesStore>(config / "nuvrel" / "preferences.json");
        SettingsManager settings(preferences, std::make_shared<LibsecretSecretStore>());
        settings.setUserEmail("user@example.com");
        settings.setAccessToken(tokenExpiringIn(std::chrono::system_clock::now(), 3600 * 24));
        settings.setRefreshToken("refresh-token");
    }

    // The model: one reply per request as the current mode says; times kept for the figures.
    std::mutex timesMutex;
    std::optional<Steady::time_point> requestAt, answerEndAt;
    std::atomic<Mode> mode{Mode::answer};
    std::atomic<bool> released{false};
    model.onStream("POST", kChatPath, [&](const RecordedRequest& r, ChunkWriter& out) {
        {
            std::lock_guard lock(timesMutex);
            requestAt = Steady::now();
        }
        const Mode now = mode.load();
        if (now == Mode::stall) {
            out.write(contentEvent("Working on it"));
            out.waitUntil([&] { return released.load(); }, 60s);
            return;
        }
        if (now == Mode::fail) return out.drop();
        const Json body = Json::parse(r.body, nullptr, false);
        const auto at = inSentPicture(body, display, checkBox.center());
        if (!at) return out.drop();
        out.write(contentEvent(now == Mode::actDone ? "The box is ticked." : "This box."));
        if (now != Mode::actDone) {
            out.write(contentEvent("\n---ACTION---\nx=" + std::to_string(int(at->x)) +
                                   "\ny=" + std::to_string(int(at->y)) + "\naction=click\n" +
                                   (now == Mode::answer ? "is_final_step=true\n" : "")));
        }
        out.write("data: [DONE]\n\n");
        std::lock_guard lock(timesMutex);
        answerEndAt = Steady::now();
        // An act run's first step is followed by its last.
        if (now == Mode::actStep) mode = Mode::actDone;
    });

    const fs::path database = folder / "data" / "nuvrel" / "nuvrel.db";
    // Errors the model server makes are not this bench's business: keep them short.
    NuvrelProcess app(NUVREL_PROGRAM_PATH, {
                                               "XDG_CONFIG_HOME=" + config.string(),
                                               "XDG_DATA_HOME=" + (folder / "data").string(),
                                               "XDG_CACHE_HOME=" + (folder / "cache").string(),
                                               "XDG_STATE_HOME=" + (folder / "state").string(),
                                               "TMPDIR=" + (folder / "tmp").string(),
                                               "SUPABASE_URL=" + backend.baseUrl(),
                                               "SUPABASE_ANON_KEY=anon-key",
                                               "NUVREL_PROXY_URL=" + model.baseUrl() + kChatPath,
                                               "NUVREL_REQUEST_TIMEOUT=10",
                                               "NUVREL_OPENROUTER_KEY=",
                                               "NUVREL_WHISPER_SERVER=",
                                               "NUVREL_WHISPER_CLI=",
                                           });
    if (!app.waitFor("[Nuvrel] Ready \u2014 authenticated + API configured") ||
        !app.waitFor("[Nuvrel] Speech model ready", 120s)) {
        std::fprintf(stderr, "nuvrel did not become ready:\n%s", app.log().c_str());
        return 1;
    }
    auto& out = app.output();
    auto lineAfter = [&](const std::string& prefix, std::size_t from,
                         std::chrono::milliseconds timeout = 30s) {
        return out
            .waitForLine([&](const std::string& l) { return l.rfind(prefix, 0) == 0; }, from,
                         timeout)
            .has_value();
    };
    int faults = 0;
    auto fault = [&](int n, const char* what) {
        ++faults;
        std::fprintf(stderr, "question %d: %s\n", n, what);
    };
    // Holds the keys, speaks, lets go; returns the log line the question's lines follow and
    // the moment the keys went up.
    auto ask = [&](const std::string& phrase) {
        const auto wav = spokenWav(folder.path(), phrase);
        const std::size_t from = out.lineCount();
        runProgram({"xdotool", "keydown", "ctrl", "keydown", "alt"});
        lineAfter("[Nuvrel] Recording started", from, 10s);
        runProgram({"paplay", wav.string()});
        const auto releasedAt = Steady::now();
        runProgram({"xdotool", "keyup", "alt", "keyup", "ctrl"});
        return std::pair{from, releasedAt};
    };
    auto actMode = [&](bool on) {
        const std::size_t from = out.lineCount();
        runProgram({"xdotool", "key", "alt+a"});
        return lineAfter(on ? "[Nuvrel] Act mode toggled on" : "[Nuvrel] Act mode toggled off",
                         from, 10s);
    };
    auto thumbsUp = [&]() -> std::optional<Point> {
        const auto window = windowTitled("Nuvrel feedback");
        if (!window) return std::nullopt;
        const Image screen = grabScreen();
        for (const auto& blob : colourBlobs(screen, Brand::cream, 6, 300)) {
            if (std::abs(blob.width() - 72) > 3 || std::abs(blob.height() - 32) > 3) continue;
            if (window->contains({double(blob.minX), double(blob.minY)}))
                return Point{blob.minX + 20.0, blob.minY + 16.0};
        }
        return std::nullopt;
    };

    std::printf("load: ");
    std::fflush(stdout);
    runProgram({"uptime"});
    std::printf("%5s %9s %7s %5s %4s %9s %16s %16s %5s\n", "q", "RSS MiB", "threads", "fds", "X",
                "db KiB", "rel->req p50/95", "end->fly p50/95", "fault");
    const auto printRow = [&](int n, const std::vector<Sample>& samples) {
        const Usage u = usage(app.pid(), database);
        std::vector<double> a, b;
        for (const auto& s : samples) {
            if (s.releaseToRequest) a.push_back(*s.releaseToRequest);
            if (s.endToFlight) b.push_back(*s.endToFlight);
        }
        std::printf("%5d %9.1f %7d %5d %4d %9.1f %7.0f / %6.0f %7.0f / %6.0f %5d\n", n,
                    double(u.rssKiB) / 1024, u.threads, u.fds, u.xConnections,
                    double(u.sqliteBytes) / 1024, percentile(a, 0.5), percentile(a, 0.95),
                    percentile(b, 0.5), percentile(b, 0.95), faults);
        std::fflush(stdout);
    };
    printRow(0, {});

    std::vector<Sample> samples;
    for (int n = 1; n <= questions; ++n) {
        if (kill(app.pid(), 0) != 0) {
            std::fprintf(stderr, "nuvrel ended:\n%s", app.log().c_str());
            return 1;
        }
        {
            std::lock_guard lock(timesMutex);
            requestAt.reset();
            answerEndAt.reset();
        }
        const int kind = n % 10;
        if (kind == 4 || kind == 7) {
            if (!actMode(true)) fault(n, "act mode did not turn on");
            released = false;
            mode = kind == 4 ? Mode::actStep : Mode::stall;
            const std::size_t before = model.requestsTo(kChatPath).size();
            const auto [from, releasedAt] = ask(kGoal);
            if (kind == 4) {
                if (!lineAfter("[Nuvrel] Act loop: no action returned at iteration 2", from))
                    fault(n, "the act run did not end");
            } else {
                if (!waitUntil([&] { return model.requestsTo(kChatPath).size() > before; }, 30s))
                    fault(n, "the stalled act run sent no request");
                const std::size_t pressAt = out.lineCount();
                runProgram({"xdotool", "keydown", "ctrl", "keydown", "alt"});
                if (!lineAfter("[Nuvrel] Act loop cancelled by user", pressAt, 10s))
                    fault(n, "the press did not cancel the act run");
                runProgram({"xdotool", "keyup", "alt", "keyup", "ctrl"});
                lineAfter("[Nuvrel] Hotkey RELEASED", pressAt, 10s);
                released = true;
            }
            if (!actMode(false)) fault(n, "act mode did not turn off");
        } else {
            mode = kind == 9 ? Mode::fail : Mode::answer;
            const auto [from, releasedAt] = ask(kQuestions[n % kQuestions.size()]);
            if (kind == 9) {
                if (!lineAfter("[Nuvrel] ERROR: ", from)) fault(n, "no error shown");
            } else if (!lineAfter("[Nuvrel][I] Result: tier=", from)) {
                fault(n, "no answer");
            } else {
                const auto flightAt = Steady::now();
                Sample s;
                std::lock_guard lock(timesMutex);
                if (requestAt) s.releaseToRequest = ms(*requestAt - releasedAt);
                if (answerEndAt) s.endToFlight = ms(flightAt - *answerEndAt);
                samples.push_back(s);
            }
            if (kind == 2) {
                std::optional<Point> button;
                waitUntil([&] { return (button = thumbsUp()).has_value(); }, 10s);
                const std::size_t clickAt = out.lineCount();
                if (button) {
                    runProgram({"xdotool", "mousemove", std::to_string(int(button->x)),
                                std::to_string(int(button->y)), "click", "1"});
                }
                if (!button || !lineAfter("[Nuvrel] Feedback: good for interaction", clickAt, 10s))
                    fault(n, "the thumbs-up was not taken");
                // The pointer goes back out of the way of the next answer.
                runProgram({"xdotool", "mousemove", std::to_string(int(display.maxX()) - 200),
                            std::to_string(int(display.maxY()) - 200)});
            }
        }
        if (n % block == 0) {
            printRow(n, samples);
            samples.clear();
        }
    }
    std::printf("backend rows: %zu interactions\n", backend.interactions().size());
    return 0;
}
