// Measures the PocketSphinx engine as the Transcriber uses it: model load once, then whole
// 3-second recordings (mono float32 at 48 kHz, as the microphone writes them) read, resampled
// and decoded. Prints the figures; the goal for decoding is at most 0.3x real time.
#include <sndfile.h>
#include <soxr.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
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
bool makeUtterance(const std::string& path, const std::string& scratchWav, double seconds) {
    nuvrel::ChildProcess flite({"/usr/bin/flite", "-voice", "awb", "-t",
                                "how do i change the font size", "-o", scratchWav},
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
    return 0;
}
