#pragma once
// Audio as the speech engines want it: the recording (any WAV, usually mono float32 at the
// microphone's rate) read and mixed down to mono, then resampled to 16 kHz signed 16-bit.

#include <cstdint>
#include <string>
#include <vector>

namespace nuvrel {

struct MonoAudio {
    std::vector<float> samples;
    double sampleRate = 0;
};

inline constexpr int kSpeechSampleRate = 16000;

// Throws std::runtime_error when the file cannot be read as audio.
MonoAudio readMonoAudio(const std::string& path);

// Resamples to 16 kHz with a real (band-limited) resampler and converts to int16 with clipping.
std::vector<std::int16_t> toSpeechPcm(const MonoAudio& audio);

// 16 kHz mono signed 16-bit PCM as the bytes of a WAV file.
std::string encodeSpeechWav(const std::vector<std::int16_t>& pcm);
// Writes them to `path`. Throws std::runtime_error on failure.
void writeSpeechWav(const std::string& path, const std::vector<std::int16_t>& pcm);

}  // namespace nuvrel
