// Feeds arbitrary bytes as the recording handed to the speech engines. Reading either fails
// with std::runtime_error or gives at most as many samples as the bytes could hold; the
// resampled audio is bounded by the length of the recording.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <stdexcept>

#include "FuzzCheck.h"
#include "core/TemporaryFiles.h"
#include "platform/linux/speech/SpeechAudio.h"

using namespace nuvrel;
using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ScratchFolder folder("nuvrel-fuzz-wav");
    const auto file = folder / "recording.wav";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    MonoAudio audio;
    try {
        audio = readMonoAudio(file.string());
    } catch (const std::runtime_error&) {
        return 0;
    }
    check(audio.sampleRate > 0);
    // Compressed formats can expand, but never past a few samples per input bit.
    check(audio.samples.size() <= size * 64 + 4096);
    const double seconds = static_cast<double>(audio.samples.size()) / audio.sampleRate;
    if (seconds > 60) return 0;  // resampling cost, not a fault
    try {
        const auto pcm = toSpeechPcm(audio);
        check(pcm.size() <= static_cast<std::size_t>(std::ceil(seconds * kSpeechSampleRate)) + 16);
        check(encodeSpeechWav(pcm).size() == 44 + pcm.size() * 2);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
