#pragma once
// One utterance decoded by PocketSphinx while it is recorded. A worker thread of its own
// resamples and decodes what `feed` queued, so the audio thread never waits for the decoder; at
// `finish` only the last buffer and the end of the utterance are left. The worker holds the
// engine's decoder for the whole utterance, so whole-file decodes wait for it.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/SpeechEngine.h"

struct ps_decoder_s;

namespace nuvrel {

class PocketSphinxStream final : public SpeechStream {
  public:
    // `decoder`, `decoderMutex` and `primed` belong to the engine, which outlives its streams.
    // `primed` (guarded by `decoderMutex`) tells whether the decoder has finished a live
    // utterance, which is what tunes its normalisation to this microphone.
    PocketSphinxStream(ps_decoder_s* decoder, std::mutex& decoderMutex, bool& primed);
    // Without `finish`, the utterance is dropped.
    ~PocketSphinxStream() override;
    PocketSphinxStream(const PocketSphinxStream&) = delete;
    PocketSphinxStream& operator=(const PocketSphinxStream&) = delete;

    void feed(const float* samples, std::size_t count, double sampleRate) override;
    std::vector<TranscriptionResult> finish() override;

  private:
    void run();
    void stop(bool keep);

    ps_decoder_s* decoder_;
    std::mutex& decoderMutex_;
    bool& primed_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<float>> queue_;
    double sampleRate_ = 0;
    bool ended_ = false;    // no more input
    bool dropped_ = false;  // the result is not wanted
    std::optional<std::string> error_;
    std::string text_;
    std::thread worker_;
};

}  // namespace nuvrel
