#include "platform/linux/speech/PocketSphinxEngine.h"

#include <pocketsphinx.h>

#include <stdexcept>

#include "platform/linux/speech/PocketSphinxStream.h"
#include "platform/linux/speech/SpeechAudio.h"

namespace nuvrel {

PocketSphinxModelFiles PocketSphinxModelFiles::in(const std::string& folder) {
    return {folder + "/en-us", folder + "/en-us.lm.bin", folder + "/cmudict-en-us.dict"};
}

PocketSphinxEngine::PocketSphinxEngine(const PocketSphinxModelFiles& files) {
    // The library's own chatter would otherwise go to stderr for every utterance.
    config_ = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", files.acousticModel.c_str(), "-lm",
                          files.languageModel.c_str(), "-dict", files.dictionary.c_str(), "-logfn",
                          "/dev/null", nullptr);
    if (!config_) throw std::runtime_error("The PocketSphinx configuration was rejected");
    decoder_ = ps_init(config_);
    if (!decoder_) {
        cmd_ln_free_r(config_);
        config_ = nullptr;
        throw std::runtime_error("The PocketSphinx model could not be loaded from " +
                                 files.acousticModel);
    }
}

PocketSphinxEngine::~PocketSphinxEngine() {
    if (decoder_) ps_free(decoder_);
    if (config_) cmd_ln_free_r(config_);
}

std::vector<TranscriptionResult> PocketSphinxEngine::transcribe(const std::string& wavPath) {
    const std::vector<std::int16_t> pcm = toSpeechPcm(readMonoAudio(wavPath));
    std::lock_guard lock(mutex_);
    if (ps_start_utt(decoder_) < 0)
        throw std::runtime_error("PocketSphinx could not start decoding");
    if (!pcm.empty() && ps_process_raw(decoder_, pcm.data(), pcm.size(), FALSE, TRUE) < 0) {
        ps_end_utt(decoder_);
        throw std::runtime_error("PocketSphinx could not decode the recording");
    }
    if (ps_end_utt(decoder_) < 0)
        throw std::runtime_error("PocketSphinx could not finish decoding");
    int32 score = 0;
    const char* hyp = ps_get_hyp(decoder_, &score);
    return {TranscriptionResult{hyp ? hyp : ""}};
}

std::unique_ptr<SpeechStream> PocketSphinxEngine::startStream() {
    return std::make_unique<PocketSphinxStream>(decoder_, mutex_, livePrimed_);
}

}  // namespace nuvrel
