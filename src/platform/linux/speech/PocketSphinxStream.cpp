#include "platform/linux/speech/PocketSphinxStream.h"

#include <pocketsphinx.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "platform/linux/speech/SpeechResampler.h"

namespace nuvrel {

PocketSphinxStream::PocketSphinxStream(ps_decoder_s* decoder, std::mutex& decoderMutex,
                                       bool& primed)
    : decoder_(decoder), decoderMutex_(decoderMutex), primed_(primed), worker_([this] { run(); }) {}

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
    // The decoder adapts its feature normalisation block by block, so its text depends on how
    // the audio is cut. The sound server's buffers vary with load; fixed blocks keep the text
    // the same however the recording arrived.
    constexpr std::size_t kBlock = 1600;  // 0.1 s at 16 kHz
    std::vector<std::int16_t> pending;
    // Until the decoder has finished one live utterance its normalisation starts from the
    // model's defaults, which can cost a word; the first utterance is kept to be decoded again
    // once the decoder has adapted to it.
    std::vector<std::int16_t> kept;
    constexpr std::size_t kKeptLimit = 16000 * 60;
    auto process = [&](const std::int16_t* pcm, std::size_t count) {
        if (count && ps_process_raw(decoder_, pcm, count, FALSE, FALSE) < 0)
            throw std::runtime_error("PocketSphinx could not decode the recording");
    };
    auto decode = [&](const std::vector<std::int16_t>& pcm) {
        if (!primed_ && kept.size() + pcm.size() <= kKeptLimit)
            kept.insert(kept.end(), pcm.begin(), pcm.end());
        pending.insert(pending.end(), pcm.begin(), pcm.end());
        std::size_t done = 0;
        for (; pending.size() - done >= kBlock; done += kBlock)
            process(pending.data() + done, kBlock);
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(done));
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
            process(pending.data(), pending.size());
            if (ps_end_utt(decoder_) < 0)
                throw std::runtime_error("PocketSphinx could not finish decoding");
            if (!primed_) {
                primed_ = true;
                if (ps_start_utt(decoder_) < 0)
                    throw std::runtime_error("PocketSphinx could not start decoding");
                for (std::size_t at = 0; at < kept.size(); at += kBlock)
                    process(kept.data() + at, std::min(kBlock, kept.size() - at));
                if (ps_end_utt(decoder_) < 0)
                    throw std::runtime_error("PocketSphinx could not finish decoding");
            }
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
