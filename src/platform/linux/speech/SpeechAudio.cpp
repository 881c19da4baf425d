#include "platform/linux/speech/SpeechAudio.h"

#include <sndfile.h>
#include <soxr.h>

#include <cmath>
#include <fstream>
#include <stdexcept>

namespace nuvrel {
namespace {

struct SndFile {
    SNDFILE* file = nullptr;
    ~SndFile() {
        if (file) sf_close(file);
    }
};

}  // namespace

MonoAudio readMonoAudio(const std::string& path) {
    SF_INFO info{};
    SndFile in;
    in.file = sf_open(path.c_str(), SFM_READ, &info);
    if (!in.file) {
        throw std::runtime_error("The recording could not be read: " +
                                 std::string(sf_strerror(nullptr)));
    }
    if (info.channels <= 0 || info.samplerate <= 0) {
        throw std::runtime_error("The recording has no audio format");
    }
    // The header's frame count and channel count are only claims: read block by block so a
    // file that promises more than it holds costs no more memory than what it really has.
    const auto channels = static_cast<std::size_t>(info.channels);
    constexpr sf_count_t kBlockFrames = 4096;
    std::vector<float> interleaved(static_cast<std::size_t>(kBlockFrames) * channels);
    MonoAudio out;
    out.sampleRate = info.samplerate;
    for (;;) {
        const sf_count_t got = sf_readf_float(in.file, interleaved.data(), kBlockFrames);
        if (got <= 0) break;
        for (std::size_t i = 0; i < static_cast<std::size_t>(got); ++i) {
            float sum = 0;
            for (std::size_t c = 0; c < channels; ++c) sum += interleaved[i * channels + c];
            out.samples.push_back(sum / static_cast<float>(channels));
        }
        if (got < kBlockFrames) break;
    }
    return out;
}

std::vector<std::int16_t> toSpeechPcm(const MonoAudio& audio) {
    if (audio.samples.empty()) return {};
    const double ratio = kSpeechSampleRate / audio.sampleRate;
    std::vector<std::int16_t> out(
        static_cast<std::size_t>(std::ceil(static_cast<double>(audio.samples.size()) * ratio)) +
        16);
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_INT16_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    std::size_t used = 0;
    std::size_t made = 0;
    const soxr_error_t err = soxr_oneshot(audio.sampleRate, kSpeechSampleRate, 1,
                                          audio.samples.data(), audio.samples.size(), &used,
                                          out.data(), out.size(), &made, &io, &quality, nullptr);
    if (err) throw std::runtime_error(std::string("The recording could not be resampled: ") + err);
    out.resize(made);
    return out;
}

std::string encodeSpeechWav(const std::vector<std::int16_t>& pcm) {
    auto le = [](std::string& s, std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
    };
    const auto dataBytes = static_cast<std::uint32_t>(pcm.size() * 2);
    std::string s = "RIFF";
    s.reserve(44 + dataBytes);
    le(s, 36 + dataBytes, 4);
    s += "WAVEfmt ";
    le(s, 16, 4);
    le(s, 1, 2);  // integer PCM
    le(s, 1, 2);  // mono
    le(s, kSpeechSampleRate, 4);
    le(s, kSpeechSampleRate * 2, 4);
    le(s, 2, 2);
    le(s, 16, 2);
    s += "data";
    le(s, dataBytes, 4);
    for (std::int16_t v : pcm) le(s, static_cast<std::uint16_t>(v), 2);
    return s;
}

void writeSpeechWav(const std::string& path, const std::vector<std::int16_t>& pcm) {
    const std::string bytes = encodeSpeechWav(pcm);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("The audio file could not be written: " + path);
}

}  // namespace nuvrel
