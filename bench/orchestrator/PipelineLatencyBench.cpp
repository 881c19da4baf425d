// Answer latency of the orchestrator on the simulated desktop against a loopback model server,
// in real time:
//
//   release -> request   from the hotkey release (the main thread starts handling it) to the
//                        model request arriving whole at the server; the press-time capture has
//                        finished and speech comes from a stream that is ready at release, so
//                        transcription is not part of it
//   reply end -> flight  from the server writing the last byte of the streamed reply to the
//                        companion's flight to the answer starting on the main thread
//
// Usage: nuvrel_pipeline_bench [RUNS] [--default-allocator]
// prints one line per figure with its median and range; --default-allocator leaves out the
// program's allocator settings (keepFreedMemoryForReuse), for the figures without them.
// A 1920 x 1080 display with busy content, a window of 60 elements, the direct model route.

#include <httplib.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/Orchestrator.h"
#include "core/Base64.h"
#include "core/Environment.h"
#include "core/Log.h"
#include "core/runtime/ThreadMainQueue.h"
#include "platform/linux/desktop/ProcessMemory.h"
#include "platform/linux/http/CurlHttpTransport.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimOverlayWindows.h"
#include "platform/sim/SimStores.h"
#include "reasoning/APIClient.h"
#include "reasoning/LiveAPIAuthProvider.h"
#include "reasoning/MappingStore.h"
#include "reasoning/ReasoningRouter.h"
#include "reasoning/VisionImage.h"
#include "screen/ScreenCapture.h"
#include "ui/OverlayManager.h"

using namespace nuvrel;
using SteadyTime = std::chrono::steady_clock::time_point;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr std::int64_t kPid = 4242;
const std::string kCaption = "Click 'Save' in the top right.";

class BenchAppInstallation final : public AppInstallation {
  public:
    std::string version() override { return "0.0.0-bench"; }
    std::string executableFolder() override { return "/nonexistent"; }
    std::string resourceFolder() override { return "/nonexistent"; }
    std::string osVersion() override { return "Bench Linux"; }
};

// A screen with the detail a real one has: a dark header bar, a sidebar, and lines of small
// glyphs from a made-up font on a light page, so that the JPEG work (and the request's size) is
// what it is on a desktop with text rather than on a flat colour.
ImageRef busyScreen() {
    auto image = std::make_shared<Image>();
    image->width = kWidth;
    image->height = kHeight;
    image->rgba.assign(static_cast<std::size_t>(kWidth) * kHeight * 4, 255);
    std::mt19937 random(7);
    std::vector<std::uint64_t> glyphs(40);  // 5 x 8 bits each
    for (auto& g : glyphs) g = random() | (std::uint64_t(random()) << 32);
    auto put = [&](int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        std::uint8_t* p = &image->rgba[(static_cast<std::size_t>(y) * kWidth + x) * 4];
        p[0] = r;
        p[1] = g;
        p[2] = b;
    };
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (y < 48)
                put(x, y, 48, 52, 60);
            else if (x < 280)
                put(x, y, 236, 238, 242);
            else
                put(x, y, 252, 252, 252);
        }
    }
    // Lines of text: glyph cells of 7 x 12 pixels, words of 2 to 9 glyphs.
    for (int line = 0; line < 60; ++line) {
        const int top = 70 + line * 16;
        if (top + 12 >= kHeight) break;
        const int left = line % 7 == 0 ? 20 : 300;
        const int right = line % 7 == 0 ? 260 : 300 + static_cast<int>(random() % 1500);
        int x = left;
        while (x + 7 < right) {
            const int word = 2 + static_cast<int>(random() % 8);
            for (int k = 0; k < word && x + 7 < right; ++k, x += 7) {
                const std::uint64_t glyph = glyphs[random() % glyphs.size()];
                for (int gy = 0; gy < 8; ++gy)
                    for (int gx = 0; gx < 5; ++gx)
                        if (glyph >> (gy * 5 + gx) & 1) put(x + gx, top + 2 + gy, 40, 40, 40);
            }
            x += 5;
        }
    }
    return image;
}

std::string sseEvent(const std::string& content) {
    std::string escaped;
    for (char c : content) {
        if (c == '"' || c == '\\') escaped += '\\';
        if (c == '\n') {
            escaped += "\\n";
            continue;
        }
        escaped += c;
    }
    return "data: {\"choices\":[{\"delta\":{\"content\":\"" + escaped + "\"}}]}\n\n";
}

// The model and the backend on one loopback server. Marks when a model request has arrived
// whole and when the last byte of its reply was handed to the socket.
class LoopbackServer {
  public:
    LoopbackServer() {
        server_.Post(
            "/api/v1/chat/completions", [this](const httplib::Request&, httplib::Response& res) {
                mark(requestAt_);
                res.set_chunked_content_provider(
                    "text/event-stream", [this](std::size_t, httplib::DataSink& sink) {
                        const std::vector<std::string> parts = {
                            "Click 'Save'", " in the top right.",
                            "\n---ACTION---\naction=click\nx=1130\ny=25\nis_final_step=true"};
                        for (const auto& part : parts) {
                            std::this_thread::sleep_for(std::chrono::milliseconds(30));
                            const std::string event = sseEvent(part);
                            sink.write(event.data(), event.size());
                        }
                        // The client may act on the last event before this thread runs again.
                        mark(replyEndAt_);
                        const std::string done = "data: [DONE]\n\n";
                        sink.write(done.data(), done.size());
                        sink.done();
                        return true;
                    });
            });
        // The warm-up HEAD is answered by the GET handler.
        server_.Get(".*", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("[]", "application/json");
        });
        server_.Post(".*", [](const httplib::Request&, httplib::Response& res) {
            res.status = 201;
            res.set_content("[]", "application/json");
        });
        server_.Patch(".*", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("[]", "application/json");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LoopbackServer() {
        server_.stop();
        thread_.join();
    }
    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

    void reset() {
        std::lock_guard lock(mutex_);
        requestAt_.reset();
        replyEndAt_.reset();
    }
    std::optional<SteadyTime> requestAt() {
        std::lock_guard lock(mutex_);
        return requestAt_;
    }
    std::optional<SteadyTime> replyEndAt() {
        std::lock_guard lock(mutex_);
        return replyEndAt_;
    }

  private:
    void mark(std::optional<SteadyTime>& slot) {
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard lock(mutex_);
        slot = now;
    }

    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::optional<SteadyTime> requestAt_;
    std::optional<SteadyTime> replyEndAt_;
};

struct Figures {
    std::vector<double> releaseToRequest;
    std::vector<double> replyEndToFlight;
};

// CPU time of this thread: on a shared, busy machine it is what the work itself costs, where
// wall time also counts the waiting for a core.
double cpuMilliseconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

template <class F>
double medianCpu(int runs, F&& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double start = cpuMilliseconds();
        work();
        times.push_back(cpuMilliseconds() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double milliseconds(SteadyTime from, SteadyTime to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void report(const char* name, std::vector<double> values, double goal) {
    std::sort(values.begin(), values.end());
    if (values.empty()) {
        std::printf("%s: no measurement\n", name);
        return;
    }
    std::printf("%s: median %.2f ms (min %.2f, max %.2f, %zu runs; goal <= %.0f ms)\n", name,
                values[values.size() / 2], values.front(), values.back(), values.size(), goal);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    // As the program does, unless asked for the allocator's defaults (the figures before).
    const bool defaultAllocator = argc > 2 && std::string(argv[2]) == "--default-allocator";
    if (!defaultAllocator) keepFreedMemoryForReuse();
    // NUVREL_BENCH_VERBOSE=1 prints each run's figures and the log lines as they come.
    const bool verbose = std::getenv("NUVREL_BENCH_VERBOSE") != nullptr;
    LogCapture quiet(verbose);

    LoopbackServer server;
    ThreadMainQueue queue;
    std::thread mainThread([&queue] { queue.run(); });
    const Clock& clock = SystemClock::shared();

    SimDesktop desktop(clock);
    auto& windows = desktop.windowSystem();
    auto& workspace = desktop.workspace();
    auto& ax = desktop.accessibility();
    const ImageRef screen = busyScreen();
    const Rect frame{0, 0, kWidth, kHeight};
    windows.setScreens({ScreenInfo{frame, frame, 1.0}});
    windows.setMainDisplay(screen, Size{kWidth, kHeight});
    windows.setPrimaryScreenScale(1.0);
    windows.setPointerLocation({400, 300});
    const RunningApplication app{kPid, std::string("org.gnome.TextEditor"),
                                 std::string("Text Editor")};
    workspace.setRunning({app});
    workspace.setFrontmost(app);
    windows.setWindows(std::vector<WindowInfo>{{kPid, frame, 1, std::string("notes.txt")}});
    windows.setWindowImage(1, screen);
    const AXElement application = ax.addApplication(kPid);
    const AXElement window = ax.addWindow(application, "notes.txt", frame);
    ax.addChild(window, RoleKind::button, "Save", {1100, 10, 60, 30});
    for (int i = 0; i < 59; ++i) {
        ax.addChild(window, i % 3 ? RoleKind::button : RoleKind::textField,
                    "Control " + std::to_string(i),
                    {20.0 + (i % 10) * 180, 80.0 + (i / 10) * 120, 120, 28});
    }

    auto& audio = desktop.audioInput();
    audio.setSampleRate(16000.0);
    auto& speech = desktop.speech();
    speech.setStreaming(true);
    speech.setResults({TranscriptionResult{"where do I save"}});

    MapEnvironment environment;
    environment.set("SUPABASE_URL", server.baseURL());
    environment.set("SUPABASE_ANON_KEY", "bench-anon-key");
    auto preferences = std::make_shared<SimPreferencesStore>();
    auto settings =
        std::make_shared<SettingsManager>(preferences, std::make_shared<SimSecretStore>());
    settings->setOpenrouterKey("sk-bench");
    settings->setCompanionEnabled(true);
    auto transport = std::make_shared<CurlHttpTransport>();
    auto logger =
        SupabaseLogger::create(transport, settings, queue, std::make_shared<BenchAppInstallation>(),
                               BackendDefaults{}, environment);
    auto transcriber = std::make_shared<Transcriber>(speech, queue, clock);
    SimOverlayWindows overlayWindows(clock);

    std::mutex flightMutex;
    std::condition_variable flown;
    std::optional<SteadyTime> flightAt;
    std::shared_ptr<ReasoningRouter> router;
    std::shared_ptr<OverlayManager> overlay;
    std::shared_ptr<Orchestrator> orchestrator;
    queue.invokeAndWait([&] {
        overlay = OverlayManager::create(queue, windows, workspace, overlayWindows);
        APIClient::Settings readers{[settings] { return settings->isAuthenticated(); },
                                    [settings] { return settings->accessToken(); },
                                    [settings] { return settings->openrouterKey(); },
                                    [] { return std::string("bench-device"); },
                                    [] { return std::string("bench/vision"); },
                                    [] { return std::string("https://nuvrel.bench"); }};
        auto client = std::make_unique<APIClient>(
            *transport, server.baseURL() + "/api/v1", std::nullopt,
            LiveAPIAuthProvider::forAuthClient(logger->authPointer()), std::move(readers),
            [&desktop] { return ScreenCapture::captureMainDisplay(desktop); });
        router = std::make_shared<ReasoningRouter>(
            std::move(client), std::make_shared<MappingStore>(logger, clock), desktop, clock);
        router->apiClient().warmup();
        Orchestrator::Services services{queue,
                                        ax,
                                        workspace,
                                        windows,
                                        audio,
                                        settings,
                                        transcriber,
                                        logger,
                                        overlay,
                                        [] { return true; },
                                        [&router] { return router; },
                                        [] { return std::string("bench/vision"); },
                                        {}};
        Orchestrator::Probe probe;
        probe.onFlight = [&](Point, const std::string& caption) {
            if (caption != kCaption) return;  // an early flight while the reply streams
            std::lock_guard lock(flightMutex);
            flightAt = std::chrono::steady_clock::now();
            flown.notify_all();
        };
        orchestrator = Orchestrator::create(std::move(services), std::move(probe));
        orchestrator->start();
        transcriber->warmup();
    });
    for (int i = 0; i < 500; ++i) {
        bool ready = false;
        queue.invokeAndWait([&] {
            ready = std::holds_alternative<ModelStates::Ready>(transcriber->modelState().get());
        });
        if (ready) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    std::vector<float> tone(1600);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.2f * std::sin(0.2f * i);

    Figures figures;
    for (int run = 0; run <= runs; ++run) {
        server.reset();
        {
            std::lock_guard lock(flightMutex);
            flightAt.reset();
        }
        queue.post([&] { orchestrator->handleHotkeyPressed(); });
        // A second of speech while the keys are held; the press-time capture ends meanwhile.
        for (int i = 0; i < 10; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            audio.push(tone);
        }
        SteadyTime releasedAt;
        queue.post([&] {
            releasedAt = std::chrono::steady_clock::now();
            orchestrator->handleHotkeyReleased();
        });
        bool answered = false;
        {
            std::unique_lock lock(flightMutex);
            answered = flown.wait_for(lock, std::chrono::seconds(10),
                                      [&] { return flightAt.has_value(); });
        }
        const auto requestAt = server.requestAt();
        const auto replyEndAt = server.replyEndAt();
        if (!answered || !requestAt || !replyEndAt) {
            std::fprintf(stderr, "run %d: no answer (flight %d, request %d, reply end %d)\n", run,
                         answered, requestAt.has_value(), replyEndAt.has_value());
            std::this_thread::sleep_for(std::chrono::milliseconds(3100));
            continue;
        }
        if (verbose) {
            std::lock_guard lock(flightMutex);
            std::fprintf(
                stderr, "run %d: release -> request %.2f ms, reply end -> flight %.2f ms\n", run,
                milliseconds(releasedAt, *requestAt), milliseconds(*replyEndAt, *flightAt));
        }
        if (run > 0) {  // the first run warms the caches and the connection
            figures.releaseToRequest.push_back(milliseconds(releasedAt, *requestAt));
            std::lock_guard lock(flightMutex);
            figures.replyEndToFlight.push_back(milliseconds(*replyEndAt, *flightAt));
        }
        // Past the implicit-feedback window of a repeated question, so each run is the same.
        std::this_thread::sleep_for(std::chrono::milliseconds(3100));
    }

    report("release -> model request on the wire", figures.releaseToRequest, 30);
    report("end of model reply -> companion flight", figures.replyEndToFlight, 50);

    // Where the release's share goes: the steps of building the request, in CPU time.
    std::optional<CapturedScreen> capture;
    const double captureMs =
        medianCpu(runs, [&] { capture = ScreenCapture::captureMainDisplay(desktop); });
    const auto size = VisionImage::bestVisionResolution(kWidth, kHeight);
    std::optional<Bytes> jpeg;
    const double imageMs = medianCpu(runs, [&] {
        jpeg = VisionImage::resizePixelsForVision(*capture->image, size.width, size.height);
    });
    std::string encoded;
    const double base64Ms = medianCpu(runs, [&] { encoded = base64Encode(*jpeg); });
    std::printf(
        "  CPU per request: display capture %.2f ms, vision image %.2f ms, Base64 %.2f ms "
        "(%zu KB image)\n",
        captureMs, imageMs, base64Ms, jpeg->size() / 1024);

    queue.invokeAndWait([&] { orchestrator->shutdown(); });
    transport->waitIdle();
    logger->waitIdle();
    queue.invokeAndWait([&] {
        orchestrator.reset();
        overlay.reset();
        router.reset();
    });
    queue.quit();
    mainThread.join();
    return 0;
}
