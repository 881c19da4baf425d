#include "voice/AudioCapture.h"

#include <cmath>
#include <mutex>

#include "core/Log.h"
#include "core/TemporaryFiles.h"
#include "voice/AudioLevel.h"
#include "voice/WavWriter.h"

namespace nuvrel {

struct AudioCapture::Shared {
    std::mutex mutex;
    std::unique_ptr<WavWriter> audioFile;
    Observable<double> currentPowerLevel{0.0};
    Observable<std::string> interruption{std::string()};
};

AudioCapture::AudioCapture(AudioInputPort& input, MainQueue& mainQueue,
                           std::filesystem::path temporaryFolder)
    : input_(input),
      mainQueue_(mainQueue),
      temporaryFolder_(std::move(temporaryFolder)),
      shared_(std::make_shared<Shared>()) {}

AudioCapture::AudioCapture(AudioInputPort& input, MainQueue& mainQueue)
    : AudioCapture(input, mainQueue, nuvrel::temporaryFolder()) {}

AudioCapture::~AudioCapture() {
    if (engineRunning_) input_.stop();
    {
        std::lock_guard lock(shared_->mutex);
        shared_->audioFile.reset();
    }
    if (tempFileURL_) removeFileQuietly(*tempFileURL_);
}

Observable<double>& AudioCapture::currentPowerLevel() {
    return shared_->currentPowerLevel;
}

Observable<std::string>& AudioCapture::interruption() {
    return shared_->interruption;
}

void AudioCapture::startRecording(std::shared_ptr<SpeechStream> stream) {
    std::string error;
    const std::optional<double> sampleRate = input_.inputSampleRate(error);
    // No input device, or one that reports no usable rate, gives no recording format.
    if (!sampleRate || !std::isfinite(*sampleRate) || *sampleRate < 1.0 || *sampleRate > 1.0e6) {
        nvLog(LogLevel::warning, LogCategory::audio, "Failed to create mono audio format");
        return;
    }

    tempFileURL_ = uniqueTemporaryPath(temporaryFolder_, "nuvrel_recording_", ".wav");

    auto file = WavWriter::create(*tempFileURL_, int(std::lround(*sampleRate)), error);
    if (!file) {
        nvLog(LogLevel::warning, LogCategory::audio, "Audio recording failed: %s", error.c_str());
        return;
    }
    {
        std::lock_guard lock(shared_->mutex);
        shared_->audioFile = std::move(file);
    }

    std::weak_ptr<Shared> weak = shared_;
    MainQueue* mainQueue = &mainQueue_;
    const double rate = *sampleRate;
    auto onBuffer = [weak, mainQueue, stream, rate](const float* samples, std::size_t frames) {
        auto shared = weak.lock();
        if (!shared) return;
        {
            std::lock_guard lock(shared->mutex);
            // A failed write loses this buffer only; the recording goes on.
            if (shared->audioFile && samples != nullptr) shared->audioFile->append(samples, frames);
        }
        if (samples == nullptr && frames > 0) return;  // no sample data to measure
        if (stream) stream->feed(samples, frames, rate);
        const double level = audioPowerLevel(samples, frames);
        mainQueue->post([weak, level] {
            if (auto alive = weak.lock()) alive->currentPowerLevel.set(level);
        });
    };

    input_.setLostHandler([weak, mainQueue](const std::string& reason) {
        mainQueue->post([weak, reason] {
            auto alive = weak.lock();
            if (!alive) return;
            nvLog(LogLevel::info, LogCategory::audio, "Recording interrupted: %s", reason.c_str());
            alive->interruption.set(reason);
        });
    });
    if (!input_.start(framesPerBuffer, std::move(onBuffer), error)) {
        nvLog(LogLevel::warning, LogCategory::audio, "Audio recording failed: %s", error.c_str());
        return;
    }
    engineRunning_ = true;
    nvLog(LogLevel::info, LogCategory::audio, "Recording started (%.0fHz mono)", *sampleRate);
}

std::optional<Bytes> AudioCapture::stopRecording() {
    // The input stops first, so no buffer is written after the file is closed.
    if (engineRunning_) {
        input_.stop();
        engineRunning_ = false;
    }
    {
        std::lock_guard lock(shared_->mutex);
        shared_->audioFile.reset();
    }
    if (!tempFileURL_) return std::nullopt;
    auto bytes = readFileBytes(*tempFileURL_);
    removeFileQuietly(*tempFileURL_);
    return bytes;
}

}  // namespace nuvrel
