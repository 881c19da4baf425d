#include "platform/linux/audio/PulseAudioInput.h"

#include <atomic>
#include <thread>

#include "core/Log.h"
#include "platform/linux/audio/FixedFrameBuffer.h"
#include "platform/linux/audio/PulseClient.h"

namespace nuvrel {

struct PulseAudioInput::Capture {
    Capture(std::size_t frames, BufferHandler handler, LostHandler lost)
        : block(frames), onBuffer(std::move(handler)), onLost(std::move(lost)) {}
    ~Capture() {
        if (stream) {
            pa_stream_set_read_callback(stream, nullptr, nullptr);
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
        }
    }

    PulseClient client;
    pa_stream* stream = nullptr;
    FixedFrameBuffer block;
    BufferHandler onBuffer;
    LostHandler onLost;
    std::atomic<bool> stopping{false};
    std::thread thread;

    static void onReadable(pa_stream* s, std::size_t, void* user) {
        auto* self = static_cast<Capture*>(user);
        auto deliver = [self](const float* samples, std::size_t frames) {
            self->onBuffer(samples, frames);
        };
        while (pa_stream_readable_size(s) > 0) {
            const void* data = nullptr;
            std::size_t bytes = 0;
            if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) return;
            // A hole (no data) means the server dropped samples; there is nothing to keep.
            if (data)
                self->block.append(static_cast<const float*>(data), bytes / sizeof(float), deliver);
            pa_stream_drop(s);
        }
    }

    void run() {
        std::string lost;
        while (!stopping.load(std::memory_order_acquire)) {
            if (!client.iterate() || pa_stream_get_state(stream) != PA_STREAM_READY) {
                lost = client.lastError();
                nvLog(LogLevel::info, LogCategory::audio, "Audio input lost: %s", lost.c_str());
                break;
            }
        }
        // What arrived before the loss is still part of the recording.
        block.flush(
            [this](const float* samples, std::size_t frames) { onBuffer(samples, frames); });
        if (!lost.empty() && onLost) onLost("the audio server went away (" + lost + ")");
    }
};

PulseAudioInput::PulseAudioInput(PulseAudioOptions options) : options_(std::move(options)) {}

PulseAudioInput::~PulseAudioInput() {
    stop();
}

std::optional<double> PulseAudioInput::inputSampleRate(std::string& error) {
    const auto deadline = std::chrono::steady_clock::now() + options_.openTimeout;
    PulseClient client;
    if (!client.connect(options_.server, options_.clientName, deadline, error)) return std::nullopt;
    auto source = client.defaultSource(deadline, error);
    if (!source) return std::nullopt;
    return static_cast<double>(source->sampleRate);
}

bool PulseAudioInput::start(std::size_t framesPerBuffer, BufferHandler onBuffer,
                            std::string& error) {
    std::lock_guard lock(mutex_);
    if (capture_) {
        error = "the audio input is already running";
        return false;
    }
    if (framesPerBuffer == 0) {
        error = "the buffer size must not be zero";
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + options_.openTimeout;
    auto capture = std::make_unique<Capture>(framesPerBuffer, std::move(onBuffer), onLost_);
    if (!capture->client.connect(options_.server, options_.clientName, deadline, error)) {
        return false;
    }
    const auto source = capture->client.defaultSource(deadline, error);
    if (!source) return false;

    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, source->sampleRate, 1};
    capture->stream = pa_stream_new(capture->client.context(), "Microphone", &spec, nullptr);
    if (!capture->stream) {
        error = "cannot create the recording stream: " + capture->client.lastError();
        return false;
    }
    pa_stream_set_read_callback(capture->stream, &Capture::onReadable, capture.get());
    // The server sends about one buffer's worth at a time instead of its large default.
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(framesPerBuffer * sizeof(float));
    if (pa_stream_connect_record(capture->stream, source->name.c_str(), &attr,
                                 PA_STREAM_ADJUST_LATENCY) < 0) {
        error = "cannot open the audio input: " + capture->client.lastError();
        return false;
    }
    pa_stream* stream = capture->stream;
    const bool settled = capture->client.runUntil(
        [stream] {
            const pa_stream_state_t s = pa_stream_get_state(stream);
            return s == PA_STREAM_READY || s == PA_STREAM_FAILED || s == PA_STREAM_TERMINATED;
        },
        deadline);
    if (pa_stream_get_state(stream) != PA_STREAM_READY) {
        error = settled ? "cannot open the audio input: " + capture->client.lastError()
                        : std::string("the audio input did not open in time");
        return false;
    }
    Capture* raw = capture.get();
    capture->thread = std::thread([raw] { raw->run(); });
    capture_ = std::move(capture);
    return true;
}

void PulseAudioInput::setLostHandler(LostHandler onLost) {
    std::lock_guard lock(mutex_);
    onLost_ = std::move(onLost);
}

void PulseAudioInput::stop() {
    std::lock_guard lock(mutex_);
    if (!capture_) return;
    capture_->stopping.store(true, std::memory_order_release);
    capture_->client.wakeup();
    capture_->thread.join();
    // The loop no longer runs, so the stream and connection can be closed from this thread.
    capture_.reset();
}

}  // namespace nuvrel
