#pragma once
// Audio converted to what the speech engines want (16 kHz signed 16-bit) piece by piece as it
// arrives, with the same band-limited filter as a whole recording gets, so that the samples
// come out the same however the input was cut.

#include <cstddef>
#include <cstdint>
#include <vector>

struct soxr;

namespace nuvrel {

class SpeechResampler {
  public:
    // Throws std::runtime_error for a rate the resampler does not take.
    explicit SpeechResampler(double inputRate);
    ~SpeechResampler();
    SpeechResampler(const SpeechResampler&) = delete;
    SpeechResampler& operator=(const SpeechResampler&) = delete;

    double inputRate() const { return inputRate_; }
    // The 16 kHz samples that `count` more input samples complete (the filter holds back a few).
    std::vector<std::int16_t> push(const float* samples, std::size_t count);
    // The samples still held back, at the end of the input.
    std::vector<std::int16_t> flush();

  private:
    std::vector<std::int16_t> run(const float* samples, std::size_t count);
    double inputRate_;
    soxr* resampler_ = nullptr;
};

}  // namespace nuvrel
