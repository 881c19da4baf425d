#include "platform/sim/SimSpeech.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace nuvrel {

// One utterance fed to a simulated engine. Heard nothing, it says nothing.
class SimSpeechStream final : public SpeechStream {
  public:
    explicit SimSpeechStream(SimSpeechProvider& provider) : provider_(provider) {
        provider_.report("stream_started", 0);
    }
    ~SimSpeechStream() override { provider_.report("stream_released", fed_); }
    void feed(const float* samples, std::size_t count, double) override {
        if (samples != nullptr && !finished_) fed_ += count;
    }
    std::vector<TranscriptionResult> finish() override {
        finished_ = true;
        provider_.report("stream_finished", fed_);
        if (fed_ == 0) return {};
        return provider_.scriptedResults();
    }

  private:
    SimSpeechProvider& provider_;
    std::size_t fed_ = 0;
    bool finished_ = false;
};

// An engine of the simulated provider; answers from the provider's script.
class SimSpeechEngine final : public SpeechEngine {
  public:
    SimSpeechEngine(SimSpeechProvider& provider, bool streaming)
        : provider_(provider), streaming_(streaming) {}
    std::vector<TranscriptionResult> transcribe(const std::string& wavPath) override {
        return provider_.transcribe(wavPath);
    }
    std::unique_ptr<SpeechStream> startStream() override {
        if (!streaming_) return nullptr;
        return std::make_unique<SimSpeechStream>(provider_);
    }

  private:
    SimSpeechProvider& provider_;
    bool streaming_;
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
    return std::make_unique<SimSpeechEngine>(*this, streaming_);
}

std::vector<TranscriptionResult> SimSpeechProvider::transcribe(const std::string& wavPath) {
    TranscribeCall call;
    call.wavPath = wavPath;
    std::ifstream in(wavPath, std::ios::binary);
    call.fileExisted = bool(in);
    if (in)
        call.content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());

    report("file", 0);
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
    if (transcriptionFailure_) throw std::runtime_error(*transcriptionFailure_);
    return results_;
}

std::vector<TranscriptionResult> SimSpeechProvider::scriptedResults() {
    std::lock_guard lock(mutex_);
    if (transcriptionFailure_) throw std::runtime_error(*transcriptionFailure_);
    return results_;
}

void SimSpeechProvider::report(const std::string& event, std::size_t samples) {
    Observer observer;
    {
        std::lock_guard lock(mutex_);
        observer = observer_;
    }
    if (observer) observer(event, samples);
}

void SimSpeechProvider::setStreaming(bool enabled) {
    std::lock_guard lock(mutex_);
    streaming_ = enabled;
}

void SimSpeechProvider::setObserver(Observer observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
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
