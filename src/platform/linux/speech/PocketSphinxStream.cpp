#include "platform/linux/speech/PocketSphinxStream.h"

#include <pocketsphinx.h>

#include <memory>
#include <stdexcept>

#include "platform/linux/speech/SpeechResampler.h"

namespace nuvrel {

PocketSphinxStream::PocketSphinxStream(ps_decoder_s* decoder, std::mutex& decoderMutex)
    : decoder_(decoder), decoderMutex_(decoderMutex), worker_([this] { run(); }) {}

PocketSphinxStream::~PocketSphinxStream() {
    stop(false);
}

void PocketSphinxStream::feed(const float* samples, std::size_t count, double sampleRate) {
    if (samples == nullptr || count == 0) return;
    std::lock_guard lock(mutex_);
    if (ended_ || error_) return;
    if (sampleRate_ == 0) {
        sampleRate_ = sampleRate;
    } else if (sampleRate != sampleRate_) {
        error_ = "The recording changed its sample rate";
        changed_.notify_all();
        return;
    }
    queue_.emplace_back(samples, samples + count);
    changed_.notify_all();
}

std::vector<TranscriptionResult> PocketSphinxStream::finish() {
    stop(true);
    std::lock_guard lock(mutex_);
    if (error_) throw std::runtime_error(*error_);
    return {TranscriptionResult{text_}};
}

void PocketSphinxStream::stop(bool keep) {
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
        if (!keep) dropped_ = true;
        changed_.notify_all();
    }
    if (worker_.joinable()) worker_.join();
}

void PocketSphinxStream::run() {
    std::lock_guard decoding(decoderMutex_);
    auto fail = [this](const char* message) {
        std::lock_guard lock(mutex_);
        if (!error_) error_ = message;
    };
    if (ps_start_utt(decoder_) < 0) {
        fail("PocketSphinx could not start decoding");
        return;
    }
    std::unique_ptr<SpeechResampler> resampler;
    auto decode = [&](const std::vector<std::int16_t>& pcm) {
        if (!pcm.empty() && ps_process_raw(decoder_, pcm.data(), pcm.size(), FALSE, FALSE) < 0)
            throw std::runtime_error("PocketSphinx could not decode the recording");
    };
    try {
        for (;;) {
            std::deque<std::vector<float>> work;
            double rate = 0;
            bool last = false;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return !queue_.empty() || ended_ || error_; });
                if (dropped_ || error_) break;
                work.swap(queue_);
                rate = sampleRate_;
                last = ended_;
            }
            for (const auto& chunk : work) {
                if (!resampler) resampler = std::make_unique<SpeechResampler>(rate);
                decode(resampler->push(chunk.data(), chunk.size()));
            }
            if (!last) continue;
            if (resampler) decode(resampler->flush());
            if (ps_end_utt(decoder_) < 0)
                throw std::runtime_error("PocketSphinx could not finish decoding");
            int32 score = 0;
            const char* hyp = ps_get_hyp(decoder_, &score);
            std::lock_guard lock(mutex_);
            text_ = hyp ? hyp : "";
            return;
        }
    } catch (const std::exception& e) {
        fail(e.what());
    }
    // Dropped or failed: the decoder is left ready for the next utterance.
    ps_end_utt(decoder_);
}

}  // namespace nuvrel
