#include "platform/sim/SimSpeech.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace nuvrel {

// An engine of the simulated provider; answers from the provider's script.
class SimSpeechEngine final : public SpeechEngine {
  public:
    explicit SimSpeechEngine(SimSpeechProvider& provider) : provider_(provider) {}
    std::vector<TranscriptionResult> transcribe(const std::string& wavPath) override {
        return provider_.transcribe(wavPath);
    }

  private:
    SimSpeechProvider& provider_;
};

std::string SimSpeechProvider::downloadModel(const std::string& variant,
                                             const std::function<void(double)>& progress) {
    std::vector<double> fractions;
    std::optional<std::string> failure;
    {
        std::lock_guard lock(mutex_);
        variants_.push_back(variant);
        fractions = progress_;
        if (!downloadFailures_.empty()) {
            failure = downloadFailures_.front();
            downloadFailures_.pop_front();
        }
    }
    if (failure) throw std::runtime_error(*failure);
    // Reported outside the lock, on the caller's thread, as an engine would from its own.
    for (double f : fractions) {
        if (progress) progress(f);
    }
    return modelFolderPrefix + variant;
}

std::unique_ptr<SpeechEngine> SimSpeechProvider::createEngine(const std::string& modelFolder) {
    std::lock_guard lock(mutex_);
    folders_.push_back(modelFolder);
    if (!creationFailures_.empty()) {
        const std::string failure = creationFailures_.front();
        creationFailures_.pop_front();
        throw std::runtime_error(failure);
    }
    return std::make_unique<SimSpeechEngine>(*this);
}

std::vector<TranscriptionResult> SimSpeechProvider::transcribe(const std::string& wavPath) {
    TranscribeCall call;
    call.wavPath = wavPath;
    std::ifstream in(wavPath, std::ios::binary);
    call.fileExisted = bool(in);
    if (in)
        call.content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());

    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
    if (transcriptionFailure_) throw std::runtime_error(*transcriptionFailure_);
    return results_;
}

void SimSpeechProvider::setDownloadProgress(std::vector<double> fractions) {
    std::lock_guard lock(mutex_);
    progress_ = std::move(fractions);
}

void SimSpeechProvider::failNextDownloads(std::vector<std::string> errors) {
    std::lock_guard lock(mutex_);
    downloadFailures_.assign(errors.begin(), errors.end());
}

void SimSpeechProvider::failNextEngineCreations(std::vector<std::string> errors) {
    std::lock_guard lock(mutex_);
    creationFailures_.assign(errors.begin(), errors.end());
}

void SimSpeechProvider::setResults(std::vector<TranscriptionResult> results) {
    std::lock_guard lock(mutex_);
    results_ = std::move(results);
}

void SimSpeechProvider::setTranscriptionFailure(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    transcriptionFailure_ = std::move(error);
}

int SimSpeechProvider::downloadCount() const {
    std::lock_guard lock(mutex_);
    return int(variants_.size());
}

std::vector<std::string> SimSpeechProvider::downloadedVariants() const {
    std::lock_guard lock(mutex_);
    return variants_;
}

std::vector<std::string> SimSpeechProvider::engineFolders() const {
    std::lock_guard lock(mutex_);
    return folders_;
}

std::vector<SimSpeechProvider::TranscribeCall> SimSpeechProvider::transcriptions() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

}  // namespace nuvrel
