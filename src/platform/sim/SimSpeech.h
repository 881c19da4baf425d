#pragma once
// The simulated speech engine: the test scripts the model download (progress reports and
// failures), engine creation failures and the transcription results, and reads back which
// files were handed to the engine and what they held at that moment. With streaming on, its
// engines also decode "as they go": a stream answers the scripted results once it was fed any
// samples, and reports its start, its end and its release to an observer.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/SpeechEngine.h"

namespace nuvrel {

class SimSpeechProvider final : public SpeechEngineProvider {
  public:
    struct TranscribeCall {
        std::string wavPath;
        bool fileExisted = false;
        std::vector<std::uint8_t> content;  // the file's bytes when the engine read it
    };

    std::string name() const override { return "sim"; }
    std::string downloadModel(const std::string& variant,
                              const std::function<void(double)>& progress) override;
    std::unique_ptr<SpeechEngine> createEngine(const std::string& modelFolder) override;

    // Script. Progress fractions reported by every download, in order (default: 0.5, 1.0).
    void setDownloadProgress(std::vector<double> fractions);
    // The next downloads (one entry each) fail with these descriptions.
    void failNextDownloads(std::vector<std::string> errors);
    // The next engine creations fail with these descriptions.
    void failNextEngineCreations(std::vector<std::string> errors);
    // What every transcription returns, or the error it throws while one is set.
    void setResults(std::vector<TranscriptionResult> results);
    void setTranscriptionFailure(std::optional<std::string> error);
    // Whether engines made from now on offer streams (off: whole files only, as Whisper).
    void setStreaming(bool enabled);

    // What happened to the engine's inputs, as it happens, on the thread it happens on:
    // "stream_started", "stream_finished" (with the samples fed), "stream_released" (the
    // stream object is gone, with the samples fed) and "file" (a whole-file transcription).
    using Observer = std::function<void(const std::string& event, std::size_t samples)>;
    void setObserver(Observer observer);

    // Records.
    int downloadCount() const;
    std::vector<std::string> downloadedVariants() const;
    std::vector<std::string> engineFolders() const;  // one per creation attempt
    std::vector<TranscribeCall> transcriptions() const;

    static constexpr const char* modelFolderPrefix = "/sim/models/";

  private:
    friend class SimSpeechEngine;
    friend class SimSpeechStream;
    std::vector<TranscriptionResult> transcribe(const std::string& wavPath);
    std::vector<TranscriptionResult> scriptedResults();
    void report(const std::string& event, std::size_t samples);

    mutable std::mutex mutex_;
    std::vector<double> progress_{0.5, 1.0};
    std::deque<std::string> downloadFailures_;
    std::deque<std::string> creationFailures_;
    std::vector<TranscriptionResult> results_;
    std::optional<std::string> transcriptionFailure_;
    bool streaming_ = false;
    Observer observer_;
    std::vector<std::string> variants_;
    std::vector<std::string> folders_;
    std::vector<TranscribeCall> calls_;
};

}  // namespace nuvrel
