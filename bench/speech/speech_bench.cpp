// Measures the PocketSphinx engine as the Transcriber uses it: model load once, then whole
// 3-second recordings (mono float32 at 48 kHz, as the microphone writes them) read, resampled
// and decoded. Prints the figures; the goal for decoding is at most 0.3x real time.
// Then the same recordings fed as a stream at the microphone's pace (4096-frame buffers), and
// the time from the last buffer (the key release) to the text; and, for a set of phrases, the
// text of the stream against the text of the whole-file decode.
#include <sndfile.h>
#include <soxr.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/TemporaryFiles.h"
#include "platform/linux/speech/ChildProcess.h"
#include "platform/linux/speech/PocketSphinxProvider.h"
#include "platform/linux/speech/SpeechAudio.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// CPU time of this thread: on a shared, busy machine it is what the work itself costs, where
// wall time also counts the waiting for a core.
double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

long peakRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// A spoken question padded (or cut) to exactly `seconds`, at 48 kHz float32.
bool makeUtterance(const std::string& path, const std::string& scratchWav, double seconds,
                   const std::string& phrase = "how do i change the font size") {
    nuvrel::ChildProcess flite({"/usr/bin/flite", "-voice", "awb", "-t", phrase, "-o", scratchWav},
                               true);
    const auto exit = flite.waitUntil(Clock::now() + std::chrono::seconds(30));
    if (!exit || !exit->success()) return false;
    const auto voice = nuvrel::readMonoAudio(scratchWav);
    std::vector<float> out(static_cast<std::size_t>(48000 * seconds), 0.0f);
    std::vector<float> up(voice.samples.size() * 3 + 64);
    std::size_t made = 0;
    soxr_oneshot(voice.sampleRate, 48000, 1, voice.samples.data(), voice.samples.size(), nullptr,
                 up.data(), up.size(), &made, nullptr, nullptr, nullptr);
    std::copy_n(up.begin(), std::min(made, out.size()), out.begin());
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    sf_writef_float(f, out.data(), static_cast<sf_count_t>(out.size()));
    sf_close(f);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    constexpr double kSeconds = 3.0;
    nuvrel::ScratchFolder scratch("nuvrel-speech-bench");
    const std::string utterance = (scratch / "utterance.wav").string();
    if (!makeUtterance(utterance, (scratch / "flite.wav").string(), kSeconds)) {
        std::fprintf(stderr, "speech_bench: flite (awb voice) is needed\n");
        return 1;
    }
    const long rssBefore = peakRssKb();

    nuvrel::PocketSphinxProvider provider;
    auto t = Clock::now();
    double c = cpuMs();
    const std::string folder = provider.downloadModel("base", nullptr);
    auto engine = provider.createEngine(folder);
    const double loadMs = msSince(t);
    const double loadCpuMs = cpuMs() - c;
    const long rssLoaded = peakRssKb();

    std::vector<double> convertCpu, decodeWall, decodeCpu;
    std::string text;
    for (int i = 0; i < rounds; ++i) {
        c = cpuMs();
        const auto pcm = nuvrel::toSpeechPcm(nuvrel::readMonoAudio(utterance));
        convertCpu.push_back(cpuMs() - c);
        t = Clock::now();
        c = cpuMs();
        text = engine->transcribe(utterance).at(0).text;  // reads, resamples and decodes
        decodeCpu.push_back(cpuMs() - c);
        decodeWall.push_back(msSince(t));
    }
    const double decode = median(decodeCpu);

    std::printf("engine              PocketSphinx (Debian en-us model)\n");
    std::printf("utterance           %.1f s, 48 kHz float32 mono\n", kSeconds);
    std::printf("model load          %.0f ms CPU (%.0f ms wall)\n", loadCpuMs, loadMs);
    std::printf("read+resample       %.1f ms CPU (median of %d)\n", median(convertCpu), rounds);
    std::printf(
        "transcribe          %.0f ms CPU median, %.0f ms best (%.0f ms wall median), "
        "read+resample+decode\n",
        decode, *std::min_element(decodeCpu.begin(), decodeCpu.end()), median(decodeWall));
    std::printf("real-time factor    %.3f CPU, %.3f wall (goal <= 0.3)\n",
                decode / (kSeconds * 1000.0), median(decodeWall) / (kSeconds * 1000.0));
    std::printf("peak memory         %.1f MB (%.1f MB before the model)\n",
                static_cast<double>(std::max(peakRssKb(), rssLoaded)) / 1024.0,
                static_cast<double>(rssBefore) / 1024.0);
    std::printf("heard               \"%s\"\n", text.c_str());

    // The microphone's pace: one 4096-frame buffer every 85 ms; the release follows the last.
    constexpr std::size_t kBuffer = 4096;
    auto streamed = [&](const std::string& path, double& afterReleaseMs) {
        const auto audio = nuvrel::readMonoAudio(path);
        auto stream = engine->startStream();
        const auto period = std::chrono::duration<double>(kBuffer / audio.sampleRate);
        auto due = Clock::now();
        for (std::size_t at = 0; at < audio.samples.size(); at += kBuffer) {
            std::this_thread::sleep_until(due);
            stream->feed(audio.samples.data() + at, std::min(kBuffer, audio.samples.size() - at),
                         audio.sampleRate);
            due += std::chrono::duration_cast<Clock::duration>(period);
        }
        const auto release = Clock::now();
        const auto results = stream->finish();
        afterReleaseMs = msSince(release);
        return results.at(0).text;
    };
    std::vector<double> afterRelease;
    std::string streamText;
    for (int i = 0; i < rounds; ++i) {
        double ms = 0;
        streamText = streamed(utterance, ms);
        afterRelease.push_back(ms);
    }
    std::printf(
        "stream, at release  %.0f ms wall median, %.0f ms best (whole file: %.0f ms wall)\n",
        median(afterRelease), *std::min_element(afterRelease.begin(), afterRelease.end()),
        median(decodeWall));
    std::printf("stream heard        \"%s\"\n", streamText.c_str());

    const char* phrases[] = {"how do i change the font size",
                             "where is the save button",
                             "open a new tab",
                             "how do i print this page",
                             "show me the settings",
                             "where can i find the bookmarks"};
    int same = 0, total = 0;
    for (const char* phrase : phrases) {
        const std::string path = (scratch / "phrase.wav").string();
        if (!makeUtterance(path, (scratch / "flite.wav").string(), kSeconds, phrase)) return 1;
        const std::string whole = engine->transcribe(path).at(0).text;
        double ms = 0;
        const std::string live = streamed(path, ms);
        ++total;
        same += whole == live;
        std::printf("phrase              \"%s\": whole \"%s\", stream \"%s\"\n", phrase,
                    whole.c_str(), live.c_str());
    }
    std::printf("same text           %d of %d phrases\n", same, total);
    return 0;
}
