#include "platform/linux/speech/SpeechResampler.h"

#include <soxr.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "platform/linux/speech/SpeechAudio.h"

namespace nuvrel {

SpeechResampler::SpeechResampler(double inputRate) : inputRate_(inputRate) {
    if (!std::isfinite(inputRate) || inputRate < 1.0 || inputRate > 1.0e6)
        throw std::runtime_error("The recording's sample rate cannot be resampled");
    // The same io and quality as the whole-recording conversion in toSpeechPcm.
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_INT16_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t error = nullptr;
    resampler_ = soxr_create(inputRate, kSpeechSampleRate, 1, &error, &io, &quality, nullptr);
    if (error || !resampler_)
        throw std::runtime_error(std::string("The recording could not be resampled: ") +
                                 (error ? error : "no resampler"));
}

SpeechResampler::~SpeechResampler() {
    if (resampler_) soxr_delete(resampler_);
}

std::vector<std::int16_t> SpeechResampler::push(const float* samples, std::size_t count) {
    if (count == 0 || samples == nullptr) return {};
    return run(samples, count);
}

std::vector<std::int16_t> SpeechResampler::flush() {
    return run(nullptr, 0);
}

std::vector<std::int16_t> SpeechResampler::run(const float* samples, std::size_t count) {
    std::vector<std::int16_t> out;
    // Room for this input plus what the filter held back; a flush may need several rounds.
    const std::size_t room = static_cast<std::size_t>(std::ceil(static_cast<double>(count) *
                                                                kSpeechSampleRate / inputRate_)) +
                             1024;
    std::size_t consumed = 0;
    for (;;) {
        const std::size_t start = out.size();
        out.resize(start + room);
        std::size_t used = 0, made = 0;
        const soxr_error_t error =
            soxr_process(resampler_, samples ? samples + consumed : nullptr,
                         samples ? count - consumed : 0, &used, out.data() + start, room, &made);
        if (error)
            throw std::runtime_error(std::string("The recording could not be resampled: ") + error);
        out.resize(start + made);
        consumed += used;
        const bool inputLeft = samples && consumed < count;
        // Input fully taken and the output not full: nothing more is ready.
        if (!inputLeft && made < room) break;
    }
    return out;
}

}  // namespace nuvrel
