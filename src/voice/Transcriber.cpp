#include "voice/Transcriber.h"

#include <cstdio>
#include <mutex>

#include "core/Errors.h"
#include "core/Log.h"
#include "core/TemporaryFiles.h"
#include "core/text/Trim.h"

namespace nuvrel {

struct Transcriber::Core : std::enable_shared_from_this<Transcriber::Core> {
    Core(SpeechEngineProvider& p, MainQueue& q, std::filesystem::path folder)
        : provider(p), mainQueue(q), temporaryFolder(std::move(folder)) {}

    SpeechEngineProvider& provider;
    MainQueue& mainQueue;
    std::filesystem::path temporaryFolder;
    Observable<ModelState> modelState{ModelStates::NotLoaded{}};

    // Set once by the warm-up, before the state becomes ready.
    std::mutex engineMutex;
    std::shared_ptr<SpeechEngine> engine;
    // Engines are not promised to be reentrant, and a newer question may start while an older
    // one still transcribes, so one transcription runs at a time.
    std::mutex transcribeMutex;

    void publish(ModelState state) {
        mainQueue.post([weak = weak_from_this(), state = std::move(state)] {
            if (auto core = weak.lock()) core->modelState.set(state);
        });
    }

    // A progress report only moves a download along; a late one never undoes loading or ready.
    void publishProgress(double fraction) {
        mainQueue.post([weak = weak_from_this(), fraction] {
            auto core = weak.lock();
            if (core && std::holds_alternative<ModelStates::Downloading>(core->modelState.get())) {
                core->modelState.set(ModelStates::Downloading{fraction});
            }
        });
    }

    // Steps 1-4 of a warm-up attempt; false with `error` set when download or load failed.
    bool attempt(bool isRetry, std::string& error);
    void runWarmup(const CancelToken& token);
};

bool Transcriber::Core::attempt(bool isRetry, std::string& error) {
    publish(ModelStates::Downloading{0.0});
    nvLog(isRetry ? "[Nuvrel] Retrying speech model download (%s)..."
                  : "[Nuvrel] Starting speech model download (%s)...",
          modelVariant);
    try {
        const std::string folder =
            provider.downloadModel(modelVariant, [weak = weak_from_this()](double fraction) {
                // Reports may come from the engine's thread, even after it returned.
                if (auto core = weak.lock()) core->publishProgress(fraction);
            });
        nvLog(isRetry ? "[Nuvrel] Speech model downloaded (retry), loading models..."
                      : "[Nuvrel] Speech model downloaded, loading models...");
        publish(ModelStates::Loading{});

        std::unique_ptr<SpeechEngine> created = provider.createEngine(folder);
        if (!created) throw std::runtime_error("The speech engine could not be created");
        {
            std::lock_guard lock(engineMutex);
            engine = std::move(created);
        }
        publish(ModelStates::Ready{});
        nvLog(isRetry ? "[Nuvrel] Speech model ready (retry)" : "[Nuvrel] Speech model ready");
        return true;
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "Unknown error";
    }
    return false;
}

void Transcriber::Core::runWarmup(const CancelToken& token) {
    std::string error;
    if (attempt(false, error)) return;

    nvLog(LogLevel::warning, LogCategory::speech,
          "Speech model failed: %s \u2014 retrying in 2 seconds", error.c_str());
    publish(ModelStates::Error{error});
    if (!token.sleepFor(fromSeconds(retryDelaySeconds)) || token.isCancelled()) return;

    if (attempt(true, error)) return;
    publish(ModelStates::Error{error});
    nvLog(LogLevel::warning, LogCategory::speech, "Speech model retry failed: %s", error.c_str());
}

Transcriber::Transcriber(SpeechEngineProvider& provider, MainQueue& mainQueue, const Clock& clock,
                         std::filesystem::path temporaryFolder)
    : core_(std::make_shared<Core>(provider, mainQueue, std::move(temporaryFolder))),
      clock_(clock) {}

Transcriber::Transcriber(SpeechEngineProvider& provider, MainQueue& mainQueue, const Clock& clock)
    : Transcriber(provider, mainQueue, clock, nuvrel::temporaryFolder()) {}

Transcriber::~Transcriber() {
    warmupTask_.cancel();
}

TaskHandle Transcriber::warmup() {
    warmupTask_ =
        spawnTask(clock_, [core = core_](const CancelToken& token) { core->runWarmup(token); });
    return warmupTask_;
}

std::string Transcriber::transcribe(const Bytes& audioData) {
    std::shared_ptr<SpeechEngine> engine;
    {
        std::lock_guard lock(core_->engineMutex);
        engine = core_->engine;
    }
    if (!engine) throw NuvrelError::transcriptionFailed();

    const auto path = uniqueTemporaryPath(core_->temporaryFolder, "nuvrel_", ".wav");
    struct RemoveOnExit {
        const std::filesystem::path& path;
        ~RemoveOnExit() { removeFileQuietly(path); }
    } removeOnExit{path};  // a partly written file goes too

    writePrivateFile(path, audioData);
    std::vector<TranscriptionResult> results;
    {
        std::lock_guard lock(core_->transcribeMutex);
        results = engine->transcribe(path.string());
    }
    if (results.empty()) return {};
    return std::string(text::trimmed(results.front().text));
}

std::shared_ptr<SpeechStream> Transcriber::startStream() {
    std::shared_ptr<SpeechEngine> engine;
    {
        std::lock_guard lock(core_->engineMutex);
        engine = core_->engine;
    }
    if (!engine) return nullptr;
    auto stream = engine->startStream();
    if (!stream) return nullptr;
    // The stream uses the engine's decoder: it keeps the engine alive as long as it lives.
    auto* raw = stream.release();
    return std::shared_ptr<SpeechStream>(raw, [engine](SpeechStream* s) { delete s; });
}

std::string Transcriber::finishStream(SpeechStream& stream) {
    const auto results = stream.finish();
    if (results.empty()) return {};
    return std::string(text::trimmed(results.front().text));
}

Observable<Transcriber::ModelState>& Transcriber::modelState() {
    return core_->modelState;
}

std::string describe(const Transcriber::ModelState& state) {
    struct Visitor {
        std::string operator()(const ModelStates::NotLoaded&) const { return "notLoaded"; }
        std::string operator()(const ModelStates::Downloading& d) const {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "downloading(%.2f)", d.progress);
            return buffer;
        }
        std::string operator()(const ModelStates::Loading&) const { return "loading"; }
        std::string operator()(const ModelStates::Ready&) const { return "ready"; }
        std::string operator()(const ModelStates::Error& e) const {
            return "error(" + e.message + ")";
        }
    };
    return std::visit(Visitor{}, state);
}

}  // namespace nuvrel
