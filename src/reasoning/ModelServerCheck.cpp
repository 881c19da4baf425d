#include "reasoning/ModelServerCheck.h"

#include <nlohmann/json.hpp>

#include "backend/ModelServer.h"
#include "core/Base64.h"
#include "core/Errors.h"
#include "core/text/Graphemes.h"
#include "core/text/Trim.h"
#include "core/text/Utf8.h"
#include "reasoning/APIClient.h"
#include "reasoning/VisionImage.h"

namespace nuvrel {

namespace {

constexpr std::size_t kShownCharacters = 160;

// An 8 x 8 grey JPEG made by the same encoder as the real screenshots, so a server that
// cannot take images fails here rather than on the first question.
std::string tinyImageURL() {
    Image image;
    image.width = 8;
    image.height = 8;
    image.rgba.assign(static_cast<std::size_t>(image.width * image.height) * 4, 0x80);
    const auto jpeg = VisionImage::resizePixelsForVision(image, image.width, image.height);
    return "data:image/jpeg;base64," + (jpeg ? base64Encode(*jpeg) : std::string());
}

// What the server said about the failure, when its body says it the OpenAI way
// ({"error": {"message": ...}}, {"error": "..."} or {"message": "..."}): one line, cut short.
std::string serverMessage(const std::string& body) {
    const auto json = nlohmann::json::parse(body, nullptr, false);
    if (!json.is_object()) return {};
    const nlohmann::json* text = nullptr;
    if (auto error = json.find("error"); error != json.end()) {
        if (error->is_string()) text = &*error;
        if (error->is_object()) {
            if (auto m = error->find("message"); m != error->end() && m->is_string()) text = &*m;
        }
    } else if (auto m = json.find("message"); m != json.end() && m->is_string()) {
        text = &*m;
    }
    if (!text) return {};
    std::string line = text->get<std::string>();
    if (!text::isValidUtf8(line)) return {};
    for (char& c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    const auto prefix = text::characterPrefix(text::trimmed(line), kShownCharacters);
    return prefix.truncated ? prefix.text + "…" : prefix.text;
}

std::string statusWords(int status) {
    switch (status) {
        case 401:
        case 403:
            return "the server did not accept the key";
        case 404:
            return "no chat-completions endpoint at this address, or no such model";
        case 429:
            return "too many requests or no credit left";
        default:
            break;
    }
    if (status >= 500) return "the server failed";
    return "the server refused the request";
}

}  // namespace

ModelServerCheck ModelServerCheck::run(HttpTransport& transport, std::string_view baseURL,
                                       const std::string& key, const std::string& model,
                                       const std::string& httpReferer, const CancelToken& token) {
    const auto urls = APIClient::makeURLs(baseURL);
    if (!urls) {
        return {Outcome::invalidInput, 0, "Enter the server's address, starting with https://"};
    }
    if (key.empty() && !ModelServer::isOwnServer(urls->warmup)) {
        return {Outcome::invalidInput, 0, "The model router needs a key"};
    }
    HttpRequest request;
    request.method = "POST";
    request.url = urls->chatCompletions;
    request.headers = APIClient::directHeaders(key, httpReferer);
    request.timeoutSeconds = timeoutSeconds;
    request.totalTimeoutSeconds = timeoutSeconds;
    const nlohmann::json content = {
        {{"type", "image_url"}, {"image_url", {{"url", tinyImageURL()}}}},
        {{"type", "text"}, {"text", "Reply with the word OK."}}};
    request.body = nlohmann::json{{"model", model},
                                  {"max_tokens", 8},
                                  {"temperature", 0},
                                  {"stream", false},
                                  {"messages", {{{"role", "user"}, {"content", content}}}}}
                       .dump();

    HttpResponse response;
    try {
        response = transport.send(request, token);
    } catch (const TransportError& error) {
        return {Outcome::notReached, 0, std::string("Could not reach the server: ") + error.what()};
    }
    if (response.status >= 200 && response.status < 300) {
        return {Outcome::success, response.status, "It works: the model answered."};
    }
    if (response.status < 100) {
        return {Outcome::notReached, response.status,
                "Something answered at this address, but not with HTTP"};
    }
    std::string message =
        "HTTP " + std::to_string(response.status) + ": " + statusWords(response.status);
    if (const auto said = serverMessage(response.body); !said.empty()) message += " (" + said + ")";
    return {Outcome::httpError, response.status, message};
}

}  // namespace nuvrel
