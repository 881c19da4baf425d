#pragma once
// Recordings as the microphone side writes them (mono float32 at the input's rate), and a look
// at what a speech program was handed.

#include <sndfile.h>

#include <cmath>
#include <string>
#include <vector>

namespace nuvrel::test {

inline void writeToneWav(const std::string& path, int rate, double seconds, double hz = 440) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    std::vector<float> samples(static_cast<std::size_t>(rate * seconds));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] =
            0.3f * static_cast<float>(std::sin(2 * M_PI * hz * static_cast<double>(i) / rate));
    }
    sf_writef_float(f, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(f);
}

struct WavShape {
    int rate = 0;
    int channels = 0;
    int format = 0;
    long frames = 0;
};

inline WavShape wavShape(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return {};
    sf_close(f);
    return {info.samplerate, info.channels, info.format, static_cast<long>(info.frames)};
}

}  // namespace nuvrel::test
