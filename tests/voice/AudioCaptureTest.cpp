#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <vector>

#include "core/Log.h"
#include "core/runtime/ManualMainQueue.h"
#include "platform/sim/SimAudioInput.h"
#include "support/TestSupport.h"
#include "voice/AudioCapture.h"
#include "voice/AudioLevel.h"
#include "voice/WavWriter.h"

namespace nuvrel {
namespace {

namespace fs = std::filesystem;

struct DecodedWav {
    SF_INFO info{};
    std::vector<float> samples;
};

// Reads recorded bytes back through libsndfile, as the speech engines will.
DecodedWav decode(const Bytes& bytes, const fs::path& scratch) {
    test::writeFile(scratch, std::string(bytes.begin(), bytes.end()));
    DecodedWav wav;
    SNDFILE* file = sf_open(scratch.c_str(), SFM_READ, &wav.info);
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    if (file == nullptr) return wav;
    wav.samples.resize(std::size_t(wav.info.frames * wav.info.channels));
    sf_readf_float(file, wav.samples.data(), wav.info.frames);
    sf_close(file);
    fs::remove(scratch);
    return wav;
}

std::vector<fs::path> filesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    return files;
}

class AudioCaptureTest : public ::testing::Test {
  protected:
    ManualClock clock;
    ManualMainQueue queue{clock};
    SimAudioInput input;
    test::TempDir temp;
    test::TempDir scratch;
};

TEST_F(AudioCaptureTest, RecordsMonoFloatAtTheInputRateAndRemovesTheFile) {
    LogCapture log;
    input.setSampleRate(44100.0);
    AudioCapture capture(input, queue, temp.path());
    capture.startRecording();

    EXPECT_TRUE(capture.isRecording());
    EXPECT_EQ(input.requestedFramesPerBuffer(), 4096u);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"[Nuvrel] Recording started (44100Hz mono)"}));
    ASSERT_TRUE(capture.tempFileURL());
    EXPECT_EQ(capture.tempFileURL()->parent_path(), temp.path());
    EXPECT_TRUE(std::regex_match(
        capture.tempFileURL()->filename().string(),
        std::regex("nuvrel_recording_[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-"
                   "[0-9A-F]{12}\\.wav")));
    EXPECT_TRUE(fs::exists(*capture.tempFileURL()));

    const std::vector<float> first{0.0f, 0.25f, -0.5f, 1.0f};
    const std::vector<float> second{-1.0f, 0.125f};
    ASSERT_TRUE(input.push(first));
    ASSERT_TRUE(input.push(second));

    const auto bytes = capture.stopRecording();
    EXPECT_FALSE(input.isRunning());
    EXPECT_FALSE(input.push(first));  // nothing is written after stop
    EXPECT_TRUE(filesIn(temp.path()).empty());
    ASSERT_TRUE(bytes);

    const DecodedWav wav = decode(*bytes, scratch / "readback.wav");
    EXPECT_EQ(wav.info.samplerate, 44100);
    EXPECT_EQ(wav.info.channels, 1);
    EXPECT_EQ(wav.info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_EQ(wav.samples, (std::vector<float>{0.0f, 0.25f, -0.5f, 1.0f, -1.0f, 0.125f}));
}

TEST_F(AudioCaptureTest, InputLostMidRecordingIsToldAndKeepsWhatWasRecorded) {
    AudioCapture capture(input, queue, temp.path());
    capture.startRecording();
    std::vector<std::string> told;
    auto sub = capture.interruption().observe([&](const std::string& r) { told.push_back(r); });
    ASSERT_TRUE(input.push({0.5f, -0.5f}));

    LogCapture log;
    ASSERT_TRUE(input.loseInput("the audio server went away (Connection terminated)"));
    EXPECT_TRUE(told.empty()) << "told on the main thread only";
    queue.runUntilIdle();
    EXPECT_EQ(told,
              (std::vector<std::string>{"the audio server went away (Connection terminated)"}));
    EXPECT_EQ(capture.interruption().get(), told.at(0));
    EXPECT_TRUE(log.contains(
        "[Nuvrel] Recording interrupted: the audio server went away (Connection terminated)"));

    const auto bytes = capture.stopRecording();
    ASSERT_TRUE(bytes);
    EXPECT_EQ(decode(*bytes, scratch / "readback.wav").samples, (std::vector<float>{0.5f, -0.5f}));
}

// What a speech engine's stream was fed.
struct RecordingStream : SpeechStream {
    std::vector<float> samples;
    std::vector<double> rates;
    void feed(const float* s, std::size_t count, double sampleRate) override {
        samples.insert(samples.end(), s, s + count);
        rates.push_back(sampleRate);
    }
    std::vector<TranscriptionResult> finish() override { return {}; }
};

TEST_F(AudioCaptureTest, FeedsTheStreamEveryBufferAndStillWritesTheFile) {
    input.setSampleRate(48000.0);
    auto stream = std::make_shared<RecordingStream>();
    AudioCapture capture(input, queue, temp.path());
    capture.startRecording(stream);
    ASSERT_TRUE(input.push({0.5f, -0.25f}));
    ASSERT_TRUE(input.push({0.125f}));
    const auto bytes = capture.stopRecording();
    EXPECT_FALSE(input.push({1.0f}));  // nothing after stop
    EXPECT_EQ(stream->samples, (std::vector<float>{0.5f, -0.25f, 0.125f}));
    EXPECT_EQ(stream->rates, (std::vector<double>{48000.0, 48000.0}));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(decode(*bytes, scratch / "readback.wav").samples, stream->samples);
}

// The recording is what the user said: only the user may read it while it exists, whatever
// the umask, and a name planted beforehand (a file or a link) is never written through.
TEST_F(AudioCaptureTest, TheRecordingIsPrivateAndNeverFollowsAPlantedName) {
    const mode_t oldMask = ::umask(0);
    AudioCapture capture(input, queue, temp.path());
    capture.startRecording();
    ::umask(oldMask);
    ASSERT_TRUE(capture.tempFileURL());
    struct stat info {};
    ASSERT_EQ(::stat(capture.tempFileURL()->c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    capture.stopRecording();

    test::writeFile(scratch / "victim", "precious");
    fs::create_symlink(scratch / "victim", temp / "link.wav");
    test::writeFile(temp / "planted.wav", "planted");
    for (const char* name : {"link.wav", "planted.wav"}) {
        std::string error;
        EXPECT_EQ(WavWriter::create(temp / name, 16000, error), nullptr) << name;
        EXPECT_FALSE(error.empty());
    }
    EXPECT_EQ(test::readFile(scratch / "victim"), "precious");
    EXPECT_EQ(test::readFile(temp / "planted.wav"), "planted");
}

TEST_F(AudioCaptureTest, PublishesRmsTimesFiveCappedAtOneOnTheMainQueue) {
    struct Case {
        std::vector<float> samples;
        double level;
    };
    // Alternating signs keep the RMS exact: the magnitude is the RMS.
    const std::vector<Case> cases{
        {std::vector<float>(4096, 0.0f), 0.0},
        {{0.1f, -0.1f, 0.1f, -0.1f}, 0.5},
        {{0.2f, -0.2f, 0.2f, -0.2f}, 1.0},
        {{0.9f, -0.9f}, 1.0},
        {{0.02f, -0.02f}, 0.1},
        {{0.1f}, 0.5},  // one frame divides by one
        {{}, 0.0},
    };
    AudioCapture capture(input, queue, temp.path());
    std::vector<double> seen;
    bool onMainThread = true;
    auto subscription = capture.currentPowerLevel().observe([&](const double& level) {
        onMainThread = onMainThread && queue.isMainThread();
        seen.push_back(level);
    });
    capture.startRecording();
    for (const Case& c : cases) {
        ASSERT_TRUE(input.push(c.samples));
        queue.runUntilIdle();
        ASSERT_FALSE(seen.empty());
        EXPECT_NEAR(seen.back(), c.level, 1e-6) << "case " << (&c - cases.data());
        EXPECT_NEAR(capture.currentPowerLevel().get(), c.level, 1e-6);
    }
    EXPECT_TRUE(onMainThread);
    capture.stopRecording();
}

TEST_F(AudioCaptureTest, LevelIsNotPublishedBeforeTheMainQueueRuns) {
    AudioCapture capture(input, queue, temp.path());
    capture.startRecording();
    input.push({0.5f, -0.5f});
    EXPECT_EQ(capture.currentPowerLevel().get(), 0.0);
    queue.runUntilIdle();
    EXPECT_EQ(capture.currentPowerLevel().get(), 1.0);
    capture.stopRecording();
}

TEST_F(AudioCaptureTest, NoInputFailsAtTheFormatAndTouchesNoFile) {
    for (const std::optional<double> rate : {std::optional<double>{}, std::optional<double>{0.0}}) {
        LogCapture log;
        input.setSampleRate(rate);
        AudioCapture capture(input, queue, temp.path());
        capture.startRecording();
        EXPECT_EQ(log.lines(),
                  (std::vector<std::string>{"[Nuvrel] Failed to create mono audio format"}));
        EXPECT_FALSE(capture.tempFileURL());
        EXPECT_FALSE(capture.stopRecording());
        EXPECT_EQ(input.startCount(), 0);
        EXPECT_TRUE(filesIn(temp.path()).empty());
    }
}

TEST_F(AudioCaptureTest, UnwritableFolderFailsAtTheFile) {
    LogCapture log;
    AudioCapture capture(input, queue, temp / "missing-folder");
    capture.startRecording();
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.countPrefix("[Nuvrel] Audio recording failed: "), 1u);
    EXPECT_GT(log.lines()[0].size(), std::string("[Nuvrel] Audio recording failed: ").size());
    EXPECT_TRUE(capture.tempFileURL());  // a location without a file
    EXPECT_EQ(input.startCount(), 0);
    EXPECT_FALSE(capture.stopRecording());
}

TEST_F(AudioCaptureTest, InputThatWillNotStartLeavesAHeaderOnlyRecording) {
    LogCapture log;
    input.setSampleRate(16000.0);
    input.setStartFailure("The input device is busy");
    AudioCapture capture(input, queue, temp.path());
    capture.startRecording();
    EXPECT_EQ(
        log.lines(),
        (std::vector<std::string>{"[Nuvrel] Audio recording failed: The input device is busy"}));
    EXPECT_FALSE(capture.isRecording());

    const auto bytes = capture.stopRecording();
    EXPECT_EQ(input.stopCount(), 0);  // no engine to stop
    EXPECT_TRUE(filesIn(temp.path()).empty());
    ASSERT_TRUE(bytes);
    const DecodedWav wav = decode(*bytes, scratch / "header.wav");
    EXPECT_EQ(wav.info.samplerate, 16000);
    EXPECT_EQ(wav.info.channels, 1);
    EXPECT_EQ(wav.info.frames, 0);
}

TEST_F(AudioCaptureTest, FileGoneBeforeStopGivesNothing) {
    AudioCapture capture(input, queue, temp.path());
    capture.startRecording();
    input.push({0.1f, 0.2f});
    fs::remove(*capture.tempFileURL());
    EXPECT_FALSE(capture.stopRecording());
    EXPECT_TRUE(filesIn(temp.path()).empty());
}

TEST_F(AudioCaptureTest, TwoInstancesWriteDifferentFiles) {
    AudioCapture first(input, queue, temp.path());
    first.startRecording();
    const fs::path firstPath = *first.tempFileURL();
    first.stopRecording();
    AudioCapture second(input, queue, temp.path());
    second.startRecording();
    const fs::path secondPath = *second.tempFileURL();
    EXPECT_NE(firstPath, secondPath);
    EXPECT_EQ(filesIn(temp.path()), (std::vector<fs::path>{secondPath}));
    second.stopRecording();
}

TEST_F(AudioCaptureTest, DroppingARunningRecorderStopsTheInputAndRemovesTheFile) {
    {
        AudioCapture capture(input, queue, temp.path());
        capture.startRecording();
        input.push({0.3f, -0.3f});  // its level is still queued when the recorder goes
    }
    EXPECT_FALSE(input.isRunning());
    EXPECT_TRUE(filesIn(temp.path()).empty());
    queue.runUntilIdle();  // the queued level finds no recorder and does nothing
}

TEST(AudioLevel, RmsOfKnownSignals) {
    EXPECT_EQ(rmsLevel(nullptr, 0), 0.0);
    std::vector<float> sine(48000);
    for (std::size_t i = 0; i < sine.size(); ++i) {
        sine[i] = float(0.1 * std::sqrt(2.0) * std::sin(2.0 * M_PI * 440.0 * double(i) / 48000.0));
    }
    EXPECT_NEAR(rmsLevel(sine.data(), sine.size()), 0.1, 1e-4);
    EXPECT_NEAR(audioPowerLevel(sine.data(), sine.size()), 0.5, 1e-3);
}

}  // namespace
}  // namespace nuvrel
