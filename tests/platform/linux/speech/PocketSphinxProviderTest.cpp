// PocketSphinx with Debian's installed model, on recordings shaped like the microphone's.
#include <gtest/gtest.h>
#include <soxr.h>

#include <filesystem>

#include "platform/linux/speech/ChildProcess.h"
#include "platform/linux/speech/PocketSphinxProvider.h"
#include "platform/linux/speech/SpeechAudio.h"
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
