#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "core/Errors.h"
#include "core/Log.h"
#include "core/runtime/ManualMainQueue.h"
#include "platform/sim/SimSpeech.h"
#include "support/TestSupport.h"
#include "voice/Transcriber.h"

namespace nuvrel {
namespace ModelStates {
// Readable failures for the state lists below.
void PrintTo(const Transcriber::ModelState& state, std::ostream* os) {
    *os << describe(state);
}
}  // namespace ModelStates

namespace {

namespace fs = std::filesystem;
using State = Transcriber::ModelState;
using namespace ModelStates;

bool isEmptyFolder(const fs::path& folder) {
    return fs::is_empty(folder);
}

class TranscriberTest : public ::testing::Test {
  protected:
    ManualClock clock;
    ManualMainQueue queue{clock};
    SimSpeechProvider speech;
    test::TempDir temp;

    // Every published state, in order, as the main thread saw them.
    struct Recorder {
        std::vector<State> states;
        Subscription subscription;
        explicit Recorder(Transcriber& t)
            : subscription(
                  t.modelState().observe([this](const State& s) { states.push_back(s); })) {}
    };

    template <class Case>
    bool pumpUntil(Transcriber& transcriber) {
        return queue.runUntil(
            [&] { return std::holds_alternative<Case>(transcriber.modelState().get()); });
    }

    void warmUp(Transcriber& transcriber) {
        TaskHandle task = transcriber.warmup();
        ASSERT_TRUE(pumpUntil<Ready>(transcriber));
        task.wait();
    }
};

TEST_F(TranscriberTest, WarmupReportsProgressThenLoadsTheBaseModel) {
    LogCapture log;
    speech.setDownloadProgress({0.42, 1.0});
    Transcriber transcriber(speech, queue, clock, temp.path());
    Recorder recorder(transcriber);
    EXPECT_EQ(transcriber.modelState().get(), State{NotLoaded{}});

    TaskHandle task = transcriber.warmup();
    ASSERT_TRUE(pumpUntil<Ready>(transcriber));
    task.get();

    EXPECT_EQ(recorder.states, (std::vector<State>{Downloading{0.0}, Downloading{0.42},
                                                   Downloading{1.0}, Loading{}, Ready{}}));
    EXPECT_EQ(speech.downloadedVariants(), (std::vector<std::string>{"base"}));
    EXPECT_EQ(speech.engineFolders(), (std::vector<std::string>{"/sim/models/base"}));
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"[Nuvrel] Starting speech model download (base)...",
                                        "[Nuvrel] Speech model downloaded, loading models...",
                                        "[Nuvrel] Speech model ready"}));
}

TEST_F(TranscriberTest, FirstFailureIsRetriedOnceAfterTwoSeconds) {
    LogCapture log;
    speech.setDownloadProgress({});
    speech.failNextDownloads({"The network connection was lost."});
    Transcriber transcriber(speech, queue, clock, temp.path());
    Recorder recorder(transcriber);

    TaskHandle task = transcriber.warmup();
    ASSERT_TRUE(pumpUntil<Error>(transcriber));
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(fromSeconds(1.9));
    EXPECT_EQ(clock.sleepers(), 1u);  // still waiting
    EXPECT_EQ(speech.downloadCount(), 1);

    clock.advance(fromSeconds(0.1));
    ASSERT_TRUE(pumpUntil<Ready>(transcriber));
    task.get();

    EXPECT_EQ(recorder.states,
              (std::vector<State>{Downloading{0.0}, Error{"The network connection was lost."},
                                  Downloading{0.0}, Loading{}, Ready{}}));
    EXPECT_EQ(speech.downloadCount(), 2);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "[Nuvrel] Starting speech model download (base)...",
                  "[Nuvrel] Speech model failed: The network connection was lost. \u2014 retrying "
                  "in 2 seconds",
                  "[Nuvrel] Retrying speech model download (base)...",
                  "[Nuvrel] Speech model downloaded (retry), loading models...",
                  "[Nuvrel] Speech model ready (retry)"}));
}

TEST_F(TranscriberTest, SecondFailureIsPermanent) {
    LogCapture log;
    speech.setDownloadProgress({});
    speech.failNextDownloads({"Download failed"});
    speech.failNextEngineCreations({"Model files are damaged"});
    Transcriber transcriber(speech, queue, clock, temp.path());
    Recorder recorder(transcriber);

    TaskHandle task = transcriber.warmup();
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(fromSeconds(2.0));
    task.get();
    queue.runUntilIdle();

    EXPECT_EQ(recorder.states,
              (std::vector<State>{Downloading{0.0}, Error{"Download failed"}, Downloading{0.0},
                                  Loading{}, Error{"Model files are damaged"}}));
    EXPECT_EQ(log.lines().back(), "[Nuvrel] Speech model retry failed: Model files are damaged");
    // No third attempt, however long the run goes on.
    clock.advance(fromSeconds(60));
    queue.runUntilIdle();
    EXPECT_EQ(clock.sleepers(), 0u);
    EXPECT_EQ(speech.downloadCount(), 2);
    EXPECT_EQ(transcriber.modelState().get(), State{Error{"Model files are damaged"}});
    EXPECT_THROW(transcriber.transcribe({1, 2, 3}), NuvrelError);
}

TEST_F(TranscriberTest, CancelledWarmupDoesNotRetry) {
    speech.failNextDownloads({"offline"});
    Transcriber transcriber(speech, queue, clock, temp.path());
    TaskHandle task = transcriber.warmup();
    ASSERT_TRUE(clock.waitForSleepers(1));
    task.cancel();
    task.get();
    queue.runUntilIdle();
    EXPECT_EQ(speech.downloadCount(), 1);
    EXPECT_EQ(transcriber.modelState().get(), State{Error{"offline"}});
}

TEST_F(TranscriberTest, LateProgressNeverUndoesReady) {
    // A provider whose progress reports arrive after it returned.
    struct LateProvider final : SpeechEngineProvider {
        SimSpeechProvider inner;
        std::function<void(double)> progress;
        std::string name() const override { return "late"; }
        std::string downloadModel(const std::string& v,
                                  const std::function<void(double)>& p) override {
            progress = p;
            return inner.downloadModel(v, nullptr);
        }
        std::unique_ptr<SpeechEngine> createEngine(const std::string& f) override {
            return inner.createEngine(f);
        }
    } provider;
    Transcriber transcriber(provider, queue, clock, temp.path());
    TaskHandle task = transcriber.warmup();
    ASSERT_TRUE(pumpUntil<Ready>(transcriber));
    task.get();
    provider.progress(0.9);
    queue.runUntilIdle();
    EXPECT_EQ(transcriber.modelState().get(), State{Ready{}});
}

TEST_F(TranscriberTest, WithoutAnEngineTranscriptionFails) {
    Transcriber transcriber(speech, queue, clock, temp.path());
    try {
        transcriber.transcribe({1, 2, 3});
        FAIL() << "expected transcriptionFailed";
    } catch (const NuvrelError& e) {
        EXPECT_EQ(e.kind(), NuvrelError::Kind::transcriptionFailed);
        EXPECT_STREQ(e.what(), "Voice transcription failed");
    }
    EXPECT_TRUE(speech.transcriptions().empty());
    EXPECT_TRUE(isEmptyFolder(temp.path()));
}

TEST_F(TranscriberTest, TranscribesTheBytesAndTakesTheFirstResultTrimmed) {
    Transcriber transcriber(speech, queue, clock, temp.path());
    warmUp(transcriber);
    speech.setResults({{" \t Open the settings\n\n"}, {"ignored second result"}});
    const Bytes audio{'R', 'I', 'F', 'F', 0, 1, 2, 3};

    EXPECT_EQ(transcriber.transcribe(audio), "Open the settings");

    const auto calls = speech.transcriptions();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].fileExisted);
    EXPECT_EQ(calls[0].content, audio);
    const fs::path path = calls[0].wavPath;
    EXPECT_EQ(path.parent_path(), temp.path());
    EXPECT_TRUE(std::regex_match(
        path.filename().string(),
        std::regex("nuvrel_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.wav")));
    EXPECT_TRUE(isEmptyFolder(temp.path()));
}

// An engine that decodes as it goes: its streams hear the number of samples fed.
struct StreamingProvider : SpeechEngineProvider {
    struct Stream : SpeechStream {
        std::size_t fed = 0;
        void feed(const float*, std::size_t count, double) override { fed += count; }
        std::vector<TranscriptionResult> finish() override {
            if (fed == 0) throw std::runtime_error("nothing heard");
            return {{"  " + std::to_string(fed) + " samples \n"}, {"second"}};
        }
    };
    struct Engine : SpeechEngine {
        std::vector<TranscriptionResult> transcribe(const std::string&) override { return {}; }
        std::unique_ptr<SpeechStream> startStream() override { return std::make_unique<Stream>(); }
    };
    std::string name() const override { return "streaming"; }
    std::string downloadModel(const std::string&, const std::function<void(double)>&) override {
        return "/model";
    }
    std::unique_ptr<SpeechEngine> createEngine(const std::string&) override {
        return std::make_unique<Engine>();
    }
};

TEST_F(TranscriberTest, StreamsOnlyWhereTheEngineDecodesAsItGoes) {
    {
        Transcriber transcriber(speech, queue, clock, temp.path());
        EXPECT_EQ(transcriber.startStream(), nullptr);  // no engine yet
        warmUp(transcriber);
        EXPECT_EQ(transcriber.startStream(), nullptr);  // whole files only
    }
    StreamingProvider streaming;
    {
        Transcriber transcriber(streaming, queue, clock, temp.path());
        warmUp(transcriber);
        auto stream = transcriber.startStream();
        ASSERT_NE(stream, nullptr);
        const float samples[3] = {};
        stream->feed(samples, 3, 16000);
        EXPECT_EQ(transcriber.finishStream(*stream), "3 samples");
        auto silent = transcriber.startStream();
        EXPECT_THROW(transcriber.finishStream(*silent), std::runtime_error);
    }
}

TEST_F(TranscriberTest, EmptyResultsAndFailuresLeaveNoFile) {
    Transcriber transcriber(speech, queue, clock, temp.path());
    warmUp(transcriber);

    speech.setResults({});
    EXPECT_EQ(transcriber.transcribe({0}), "");  // silence
    EXPECT_TRUE(isEmptyFolder(temp.path()));

    speech.setResults({{"  \n "}});
    EXPECT_EQ(transcriber.transcribe({0}), "");
    EXPECT_TRUE(isEmptyFolder(temp.path()));

    speech.setTranscriptionFailure("The decoder gave up");
    try {
        transcriber.transcribe({0});
        FAIL() << "expected the engine's error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "The decoder gave up");  // passed on unchanged
    }
    EXPECT_TRUE(isEmptyFolder(temp.path()));
    EXPECT_EQ(speech.transcriptions().size(), 3u);
}

TEST_F(TranscriberTest, UnwritableFolderPassesOnTheWriteError) {
    Transcriber transcriber(speech, queue, clock, temp / "missing");
    warmUp(transcriber);
    EXPECT_THROW(transcriber.transcribe({1, 2}), std::runtime_error);
    EXPECT_TRUE(speech.transcriptions().empty());
    EXPECT_TRUE(isEmptyFolder(temp.path()));
}

}  // namespace
}  // namespace nuvrel
