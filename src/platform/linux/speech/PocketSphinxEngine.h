#pragma once
// One loaded PocketSphinx decoder (Debian's 5prealpha API). The model is loaded once when the
// engine is made; each recording is decoded as a whole utterance, or fed
// while it is recorded through a stream. Decoding is serialised: the
// decoder is not safe to share between threads.

#include <memory>
#include <mutex>
#include <string>

#include "platform/SpeechEngine.h"

struct ps_decoder_s;
struct cmd_ln_s;

namespace nuvrel {

struct PocketSphinxModelFiles {
    std::string acousticModel;  // folder
    std::string languageModel;
    std::string dictionary;
    // The layout of Debian's pocketsphinx-en-us model folder.
    static PocketSphinxModelFiles in(const std::string& folder);
};

class PocketSphinxEngine final : public SpeechEngine {
  public:
    // Throws std::runtime_error when the model cannot be loaded.
    explicit PocketSphinxEngine(const PocketSphinxModelFiles& files);
    ~PocketSphinxEngine() override;
    PocketSphinxEngine(const PocketSphinxEngine&) = delete;
    PocketSphinxEngine& operator=(const PocketSphinxEngine&) = delete;

    std::vector<TranscriptionResult> transcribe(const std::string& wavPath) override;
    std::unique_ptr<SpeechStream> startStream() override;

  private:
    std::mutex mutex_;
    bool livePrimed_ = false;  // guarded by mutex_
    cmd_ln_s* config_ = nullptr;
    ps_decoder_s* decoder_ = nullptr;
};

}  // namespace nuvrel
