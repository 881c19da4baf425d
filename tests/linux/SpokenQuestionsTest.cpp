// End to end without a person: questions spoken by flite's awb voice are played into the
// session's null sink while AudioCapture records the default source through the real
// PulseAudio port, and the Transcriber turns each recording into text with PocketSphinx.
#include <gtest/gtest.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <atomic>
#include <sstream>
#include <variant>

#include "core/runtime/Clock.h"
#include "core/runtime/ManualMainQueue.h"
#include "platform/linux/audio/PulseAudioInput.h"
#include "platform/linux/speech/ChildProcess.h"
#include "platform/linux/speech/PocketSphinxProvider.h"
#include "platform/linux/speech/SpeechAudio.h"
#include "support/TestSupport.h"
#include "voice/AudioCapture.h"
#include "voice/Transcriber.h"

namespace nuvrel {
namespace {

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Word-level edit distance (substitutions, insertions, deletions).
std::size_t wordErrors(const std::vector<std::string>& ref, const std::vector<std::string>& hyp) {
    std::vector<std::size_t> row(hyp.size() + 1);
    for (std::size_t j = 0; j <= hyp.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= ref.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= hyp.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min(
                {row[j] + 1, row[j - 1] + 1, diagonal + (ref[i - 1] == hyp[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[hyp.size()];
}

// flite's awb voice as 16 kHz samples.
std::vector<std::int16_t> speak(const test::TempDir& dir, const std::string& text) {
    const std::string path = (dir / "phrase.wav").string();
    ChildProcess flite({"/usr/bin/flite", "-voice", "awb", "-t", text, "-o", path}, true);
    const auto exit = flite.waitUntil(std::chrono::steady_clock::now() + std::chrono::seconds(20));
    EXPECT_TRUE(exit && exit->success()) << flite.stderrText();
    return toSpeechPcm(readMonoAudio(path));
}

// Plays into the default sink (the session's null sink, whose monitor is the microphone).
class Speaker {
  public:
    Speaker() {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, kSpeechSampleRate, 1};
        int error = 0;
        stream_ = pa_simple_new(nullptr, "nuvrel-test", PA_STREAM_PLAYBACK, nullptr, "question",
                                &spec, nullptr, nullptr, &error);
        EXPECT_NE(stream_, nullptr) << pa_strerror(error);
    }
    ~Speaker() {
        if (stream_) pa_simple_free(stream_);
    }
    // Returns once everything has been played.
    void play(const std::vector<std::int16_t>& samples) {
        int error = 0;
        ASSERT_EQ(pa_simple_write(stream_, samples.data(), samples.size() * 2, &error), 0)
            << pa_strerror(error);
        ASSERT_EQ(pa_simple_drain(stream_, &error), 0) << pa_strerror(error);
    }

  private:
    pa_simple* stream_ = nullptr;
};

// Counts the frames the real microphone has handed to the capture since it started.
class CountingInput final : public AudioInputPort {
  public:
    explicit CountingInput(AudioInputPort& input) : input_(input) {}
    std::optional<double> inputSampleRate(std::string& error) override {
        return input_.inputSampleRate(error);
    }
    bool start(std::size_t framesPerBuffer, BufferHandler onBuffer, std::string& error) override {
        frames_ = 0;
        return input_.start(
            framesPerBuffer,
            [this, onBuffer = std::move(onBuffer)](const float* samples, std::size_t n) {
                onBuffer(samples, n);
                frames_ += n;
            },
            error);
    }
    void stop() override { input_.stop(); }
    void setLostHandler(LostHandler onLost) override { input_.setLostHandler(std::move(onLost)); }
    std::size_t frames() const { return frames_; }

  private:
    AudioInputPort& input_;
    std::atomic<std::size_t> frames_{0};
};

TEST(SpokenQuestionsTest, QuestionsSpokenIntoTheMicrophoneAreTranscribed) {
    const std::vector<std::string> questions = {
        "how do i open the settings", "where is the save button", "how do i change the font size",
        "close this window", "where do i click to print"};

    test::TempDir dir;
    ManualClock clock;
    ManualMainQueue mainQueue(clock);
    PulseAudioInput pulse;
    CountingInput microphone(pulse);
    PocketSphinxProvider provider;
    Transcriber transcriber(provider, mainQueue, clock, dir.path());
    transcriber.warmup();
    ASSERT_TRUE(mainQueue.runUntil(
        [&] { return std::holds_alternative<ModelStates::Ready>(transcriber.modelState().get()); },
        std::chrono::seconds(60)))
        << describe(transcriber.modelState().get());

    Speaker speaker;
    const std::vector<std::int16_t> pause(kSpeechSampleRate / 4, 0);
    std::size_t errors = 0, total = 0;
    std::string heard;
    for (const auto& question : questions) {
        auto speech = speak(dir, question);
        speech.insert(speech.begin(), pause.begin(), pause.end());
        speech.insert(speech.end(), pause.begin(), pause.end());

        AudioCapture capture(microphone, mainQueue, dir.path());
        double loudest = 0;
        auto subscription = capture.currentPowerLevel().observe(
            [&](const double& level) { loudest = std::max(loudest, level); });
        capture.startRecording();
        ASSERT_TRUE(capture.isRecording());
        speaker.play(speech);
        // Everything played has been rendered once play() returns; what the capture had then
        // plus a few more whole buffers covers what was still on its way from the server.
        const std::size_t atDrain = microphone.frames();
        EXPECT_TRUE(test::waitUntil(
            [&] { return microphone.frames() >= atDrain + 3 * AudioCapture::framesPerBuffer; }));
        const auto bytes = capture.stopRecording();
        mainQueue.runUntilIdle();
        ASSERT_TRUE(bytes);
        EXPECT_GT(loudest, 0.1) << question;

        const std::string text = transcriber.transcribe(*bytes);
        errors += wordErrors(words(question), words(text));
        total += words(question).size();
        heard += "\n  \"" + question + "\" -> \"" + text + "\"";
    }
    const double wordErrorRate = static_cast<double>(errors) / static_cast<double>(total);
    EXPECT_LE(wordErrorRate, 0.2) << "heard:" << heard;
    std::printf("word error rate %.3f over %zu words:%s\n", wordErrorRate, total, heard.c_str());
}

}  // namespace
}  // namespace nuvrel
