// PocketSphinx with Debian's installed model, on recordings shaped like the microphone's.
#include <gtest/gtest.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "platform/linux/speech/ChildProcess.h"
#include "platform/linux/speech/PocketSphinxProvider.h"
#include "platform/linux/speech/SpeechAudio.h"
#include "platform/linux/speech/SpeechResampler.h"
#include "platform/linux/speech/SpeechTestAudio.h"
#include "support/TestSupport.h"

namespace nuvrel {
namespace {

namespace fs = std::filesystem;

// flite's awb voice (16 kHz) lifted to 48 kHz float32, as a 48 kHz microphone would record it.
std::string spoken(const test::TempDir& dir, const std::string& text) {
    const std::string raw = (dir / "flite.wav").string();
    ChildProcess flite({"/usr/bin/flite", "-voice", "awb", "-t", text, "-o", raw}, true);
    const auto exit = flite.waitUntil(std::chrono::steady_clock::now() + std::chrono::seconds(20));
    EXPECT_TRUE(exit && exit->success()) << flite.stderrText();
    const MonoAudio voice = readMonoAudio(raw);
    std::vector<float> up(voice.samples.size() * 3 + 64);
    std::size_t made = 0;
    soxr_oneshot(voice.sampleRate, 48000, 1, voice.samples.data(), voice.samples.size(), nullptr,
                 up.data(), up.size(), &made, nullptr, nullptr, nullptr);
    up.resize(made);
    const std::string out = (dir / "recording.wav").string();
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(out.c_str(), SFM_WRITE, &info);
    sf_writef_float(f, up.data(), static_cast<sf_count_t>(up.size()));
    sf_close(f);
    return out;
}

TEST(PocketSphinxProviderTest, FindsTheInstalledModelAndTranscribesWholeRecordings) {
    PocketSphinxProvider provider;
    std::vector<double> progress;
    const std::string folder =
        provider.downloadModel("base", [&](double p) { progress.push_back(p); });
    EXPECT_EQ(folder, kPocketSphinxModelFolder);
    EXPECT_EQ(progress, (std::vector<double>{0.0, 1.0}));

    auto engine = provider.createEngine(folder);
    test::TempDir dir;
    EXPECT_EQ(engine->transcribe(spoken(dir, "where is the save button")).at(0).text,
              "where is the save button");

    const std::string silence = (dir / "silence.wav").string();
    test::writeToneWav(silence, 48000, 1.0, 0);
    const auto results = engine->transcribe(silence);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].text, "");
}

// Feeds a recording as the microphone hands it over, in buffers of `frames`.
std::vector<TranscriptionResult> streamed(SpeechEngine& engine, const std::string& path,
                                          std::size_t frames) {
    const MonoAudio audio = readMonoAudio(path);
    auto stream = engine.startStream();
    EXPECT_TRUE(stream);
    if (!stream) return {};
    for (std::size_t at = 0; at < audio.samples.size(); at += frames) {
        stream->feed(audio.samples.data() + at, std::min(frames, audio.samples.size() - at),
                     audio.sampleRate);
    }
    return stream->finish();
}

TEST(PocketSphinxProviderTest, StreamedRecordingsGiveTheWholeFileText) {
    PocketSphinxProvider provider;
    auto engine = provider.createEngine(provider.downloadModel("base", nullptr));
    test::TempDir dir;
    // Buffer sizes that do not divide the recording, and the microphone's own.
    const struct {
        const char* phrase;
        std::size_t frames;
    } cases[] = {{"where is the save button", 4096},
                 {"how do i change the font size", 1000},
                 {"open a new tab", 4096}};
    for (const auto& c : cases) {
        const std::string path = spoken(dir, c.phrase);
        const auto whole = engine->transcribe(path);
        const auto live = streamed(*engine, path, c.frames);
        ASSERT_EQ(live.size(), 1u) << c.phrase;
        EXPECT_EQ(live[0].text, whole.at(0).text) << c.phrase;
        EXPECT_EQ(live[0].text, c.phrase);
    }
    const std::string silence = (dir / "silence.wav").string();
    test::writeToneWav(silence, 48000, 1.0, 0);
    EXPECT_EQ(streamed(*engine, silence, 4096).at(0).text, "");
    // Nothing fed at all: an empty utterance, not an error.
    EXPECT_EQ(engine->startStream()->finish().at(0).text, "");
}

// The sound server hands over larger buffers when the machine is busy: the text must not
// depend on how the recording was cut, nor on being the engine's first utterance (its
// normalisation then still starts from the model's defaults: "check box" became "check dogs").
TEST(PocketSphinxProviderTest, StreamedTextIsTheSameFirstOrLaterAndForAnyBufferSizes) {
    PocketSphinxProvider provider;
    auto engine = provider.createEngine(provider.downloadModel("base", nullptr));
    test::TempDir dir;
    const std::string path = spoken(dir, "where is the check box");
    const std::string first = streamed(*engine, path, 4096).at(0).text;
    EXPECT_EQ(first, "where is the check box");
    for (std::size_t frames : {480u, 1024u, 4800u, 19200u}) {
        EXPECT_EQ(streamed(*engine, path, frames).at(0).text, first) << frames;
    }
}

TEST(PocketSphinxProviderTest, AbandonedOrBrokenStreamsLeaveTheEngineUsable) {
    PocketSphinxProvider provider;
    auto engine = provider.createEngine(provider.downloadModel("base", nullptr));
    test::TempDir dir;
    const std::string path = spoken(dir, "where is the save button");
    const MonoAudio audio = readMonoAudio(path);
    {
        // Dropped half way, as when the press is cancelled.
        auto stream = engine->startStream();
        stream->feed(audio.samples.data(), audio.samples.size() / 2, audio.sampleRate);
    }
    {
        auto stream = engine->startStream();
        stream->feed(audio.samples.data(), 4096, audio.sampleRate);
        stream->feed(audio.samples.data() + 4096, 4096, 44100);
        EXPECT_THROW(stream->finish(), std::runtime_error);
    }
    EXPECT_EQ(engine->transcribe(path).at(0).text, "where is the save button");
    EXPECT_EQ(streamed(*engine, path, 4096).at(0).text, "where is the save button");
}

TEST(PocketSphinxProviderTest, PiecewiseResamplingMatchesTheWholeRecording) {
    MonoAudio audio;
    audio.sampleRate = 44100;
    for (int i = 0; i < 44100; ++i)
        audio.samples.push_back(0.5f *
                                static_cast<float>(std::sin(i * 0.05) * std::cos(i * 0.0007)));
    const auto whole = toSpeechPcm(audio);
    for (std::size_t piece : {std::size_t{1}, std::size_t{333}, std::size_t{4096}}) {
        SpeechResampler resampler(audio.sampleRate);
        std::vector<std::int16_t> out;
        for (std::size_t at = 0; at < audio.samples.size(); at += piece) {
            const auto part = resampler.push(audio.samples.data() + at,
                                             std::min(piece, audio.samples.size() - at));
            out.insert(out.end(), part.begin(), part.end());
        }
        const auto tail = resampler.flush();
        out.insert(out.end(), tail.begin(), tail.end());
        // The same samples; soxr dithers its 16-bit output, so the last bit may differ.
        ASSERT_EQ(out.size(), whole.size()) << "pieces of " << piece;
        int worst = 0;
        for (std::size_t i = 0; i < out.size(); ++i)
            worst = std::max(worst, std::abs(out[i] - whole[i]));
        EXPECT_LE(worst, 2) << "pieces of " << piece;
    }
    EXPECT_THROW(SpeechResampler(0), std::runtime_error);
}

TEST(PocketSphinxProviderTest, MissingModelNamesThePackage) {
    test::TempDir dir;
    PocketSphinxProvider provider(dir.path().string());
    try {
        provider.downloadModel("base", nullptr);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("install the package pocketsphinx-en-us"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_THROW(provider.createEngine(dir.path().string()), std::runtime_error);
}

}  // namespace
}  // namespace nuvrel
