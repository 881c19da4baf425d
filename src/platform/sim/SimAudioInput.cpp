#include "platform/sim/SimAudioInput.h"

namespace nuvrel {

std::optional<double> SimAudioInput::inputSampleRate(std::string& error) {
    std::lock_guard lock(mutex_);
    if (!rate_) error = noInputError_;
    return rate_;
}

bool SimAudioInput::start(std::size_t framesPerBuffer, BufferHandler onBuffer, std::string& error) {
    std::lock_guard lock(mutex_);
    if (startFailure_) {
        error = *startFailure_;
        return false;
    }
    handler_ = std::move(onBuffer);
    framesPerBuffer_ = framesPerBuffer;
    ++starts_;
    return true;
}

void SimAudioInput::stop() {
    std::lock_guard lock(mutex_);
    handler_.reset();
    ++stops_;
}

void SimAudioInput::setSampleRate(std::optional<double> rate, std::string noInputError) {
    std::lock_guard lock(mutex_);
    rate_ = rate;
    noInputError_ = std::move(noInputError);
}

void SimAudioInput::setStartFailure(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    startFailure_ = std::move(error);
}

bool SimAudioInput::push(const std::vector<float>& samples) {
    // Holding the lock during delivery gives stop() the port's promise: once it returns, no
    // buffer is being delivered.
    std::lock_guard lock(mutex_);
    if (!handler_) return false;
    (*handler_)(samples.data(), samples.size());
    return true;
}

void SimAudioInput::setLostHandler(LostHandler onLost) {
    std::lock_guard lock(mutex_);
    onLost_ = std::move(onLost);
}

bool SimAudioInput::loseInput(const std::string& reason) {
    std::lock_guard lock(mutex_);
    if (!handler_) return false;
    handler_.reset();
    if (onLost_) onLost_(reason);
    return true;
}

bool SimAudioInput::isRunning() const {
    std::lock_guard lock(mutex_);
    return handler_.has_value();
}

int SimAudioInput::startCount() const {
    std::lock_guard lock(mutex_);
    return starts_;
}

int SimAudioInput::stopCount() const {
    std::lock_guard lock(mutex_);
    return stops_;
}

std::size_t SimAudioInput::requestedFramesPerBuffer() const {
    std::lock_guard lock(mutex_);
    return framesPerBuffer_;
}

}  // namespace nuvrel
