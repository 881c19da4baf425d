#include "platform/linux/speech/WhisperServerEngine.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>
#include <thread>

#include "core/Errors.h"
#include "core/Log.h"
#include "platform/linux/speech/SpeechAudio.h"
#include "platform/linux/speech/WhisperFailure.h"
#include "platform/linux/speech/WhisperListener.h"

namespace nuvrel {
namespace {

std::string randomBoundary() {
    std::random_device rd;
    static const char* hex = "0123456789abcdef";
    std::string b = "nuvrel-";
    for (int i = 0; i < 24; ++i) b += hex[rd() % 16];
    return b;
}

// 128 random bits as hex, from the kernel's generator.
std::string randomSecret() {
    std::random_device rd("/dev/urandom");
    static const char* hex = "0123456789abcdef";
    std::string secret;
    for (int i = 0; i < 32; ++i) secret += hex[rd() % 16];
    return secret;
}

}  // namespace

int freeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("Cannot pick a port for the Whisper server");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
    close(fd);
    if (!ok) throw std::runtime_error("Cannot pick a port for the Whisper server");
    return ntohs(addr.sin_port);
}

WhisperServerEngine::WhisperServerEngine(WhisperSettings settings, const std::string& modelPath,
                                         HttpTransport& http)
    : settings_(std::move(settings)), http_(http) {
    const int port = freeLoopbackPort();
    // Anything on this machine can reach a loopback port, a web page in the browser included,
    // and the server answers cross-origin requests and can be told to load another model:
    // every endpoint lives under a path only we know, so requests without it find nothing.
    const std::string requestPath = "/" + randomSecret();
    baseUrl_ = "http://127.0.0.1:" + std::to_string(port) + requestPath;
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{settings_.programPath, "-m", modelPath, "--host", "127.0.0.1",
                                 "--port", std::to_string(port), "--request-path", requestPath,
                                 "-l", settings_.language},
        /*collectStderr=*/false);

    // The server loads the model before it listens (newer builds answer 503 while loading).
    const auto deadline = std::chrono::steady_clock::now() + settings_.serverStartLimit;
    HttpRequest probe;
    probe.url = baseUrl_ + "/health";
    probe.timeoutSeconds = 2;
    while (true) {
        if (auto exit = server_->poll()) failBecauseServerEnded(*exit);
        try {
            const HttpResponse r = http_.send(probe, CancelToken());
            // Ready means a 200 with a JSON object, from a listener that is our child: anything
            // else on the port may be another user's program waiting for our recordings.
            if (r.status == 200 && nlohmann::json::parse(r.body, nullptr, false).is_object()) {
                if (!listenerBelongsTo(port, server_->pid())) {
                    server_->terminate(std::chrono::seconds(2));
                    throw std::runtime_error(
                        "Another program answers on the Whisper server's port");
                }
                break;
            }
        } catch (const TransportError&) {
            // Not listening yet.
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            server_->terminate(std::chrono::seconds(2));
            throw std::runtime_error("The Whisper server did not start within " +
                                     describeSeconds(settings_.serverStartLimit));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    nvLog(LogLevel::info, LogCategory::speech, "Whisper server ready on port %d", port);
}

WhisperServerEngine::~WhisperServerEngine() {
    if (server_) server_->terminate(std::chrono::seconds(2));
}

void WhisperServerEngine::failBecauseServerEnded(const ProcessExit& exit) {
    throw std::runtime_error(describeWhisperExit(exit));
}

std::vector<TranscriptionResult> WhisperServerEngine::transcribe(const std::string& wavPath) {
    const auto pcm = toSpeechPcm(readMonoAudio(wavPath));
    // A recording without a single sample (the input never started) has nothing to say.
    if (pcm.empty()) return {TranscriptionResult{}};
    std::lock_guard lock(mutex_);
    // Once our server has ended, whatever listens on its port now is not ours to send to.
    if (auto exit = server_->poll()) failBecauseServerEnded(*exit);
    const std::string boundary = randomBoundary();
    HttpRequest request;
    request.method = "POST";
    request.url = baseUrl_ + "/inference";
    request.timeoutSeconds = static_cast<double>(settings_.transcribeLimit.count()) / 1000.0;
    request.headers.emplace_back("Content-Type", "multipart/form-data; boundary=" + boundary);
    request.body = "--" + boundary +
                   "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"audio.wav\""
                   "\r\nContent-Type: audio/wav\r\n\r\n" +
                   encodeSpeechWav(pcm) + "\r\n--" + boundary +
                   "\r\nContent-Disposition: form-data; name=\"response_format\"\r\n\r\njson"
                   "\r\n--" +
                   boundary + "--\r\n";

    HttpResponse response;
    try {
        response = http_.send(request, CancelToken());
    } catch (const TransportError& e) {
        // A server that died closed its socket a moment before it can be reaped: give it that
        // moment, so a crash is told as a crash rather than as a network failure.
        if (auto exit =
                server_->waitUntil(std::chrono::steady_clock::now() + std::chrono::seconds(1))) {
            failBecauseServerEnded(*exit);
        }
        throw std::runtime_error(std::string("The Whisper server did not answer: ") + e.what());
    }
    nlohmann::json body = nlohmann::json::parse(response.body, nullptr, false);
    if (response.status != 200) {
        std::string detail;
        if (body.is_object() && body.contains("error") && body["error"].is_string()) {
            detail = ": " + body["error"].get<std::string>();
        }
        throw std::runtime_error("The Whisper server answered HTTP " +
                                 std::to_string(response.status) + detail);
    }
    if (!body.is_object() || !body.contains("text") || !body["text"].is_string()) {
        throw std::runtime_error("The Whisper server's answer has no text");
    }
    return {TranscriptionResult{body["text"].get<std::string>()}};
}

}  // namespace nuvrel
