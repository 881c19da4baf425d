#include "reasoning/ChatStreamReader.h"

#include <cstring>

#include <nlohmann/json.hpp>

#include "core/Errors.h"
#include "core/text/Graphemes.h"
#include "core/text/Trim.h"
#include "core/text/Utf8.h"
#include "reasoning/StreamingResponseParser.h"

namespace nuvrel {

namespace {

constexpr std::string_view kDataPrefix = "data: ";
constexpr std::string_view kDone = "[DONE]";

struct StreamEvent {
    std::optional<std::string> delta;
    std::optional<TokenUsage> usage;
};

std::optional<TokenUsage> readUsage(const nlohmann::json& object) {
    const auto it = object.find("usage");
    if (it == object.end() || !it->is_object()) return std::nullopt;
    const auto count = [&](const char* key) -> std::optional<std::int64_t> {
        const auto v = it->find(key);
        if (v == it->end() || !v->is_number_integer()) return std::nullopt;
        return v->get<std::int64_t>();
    };
    const auto prompt = count("prompt_tokens");
    const auto completion = count("completion_tokens");
    if (!prompt || !completion) return std::nullopt;
    return TokenUsage{*prompt, *completion, count("total_tokens").value_or(*prompt + *completion)};
}

StreamEvent readEvent(std::string_view payload) {
    StreamEvent event;
    const auto json = nlohmann::json::parse(payload, nullptr, /*allow_exceptions=*/false);
    if (!json.is_object()) return event;
    event.usage = readUsage(json);
    const auto choices = json.find("choices");
    if (choices == json.end() || !choices->is_array() || choices->empty()) return event;
    const auto& first = choices->front();
    if (!first.is_object()) return event;
    const auto delta = first.find("delta");
    if (delta == first.end() || !delta->is_object()) return event;
    const auto content = delta->find("content");
    if (content == delta->end() || !content->is_string()) return event;
    event.delta = content->get<std::string>();
    return event;
}

}  // namespace

std::optional<std::string> StreamingResponseParser::extractStreamDelta(std::string_view payload) {
    return readEvent(payload).delta;
}

ChatStreamReader::ChatStreamReader(const CancelToken& token, TokenCallback onToken)
    : token_(token), onToken_(std::move(onToken)) {}

bool ChatStreamReader::feed(std::string_view chunk) {
    while (!done_ && !chunk.empty()) {
        const void* found = std::memchr(chunk.data(), '\n', chunk.size());
        const std::size_t end =
            found ? static_cast<std::size_t>(static_cast<const char*>(found) - chunk.data()) + 1
                  : chunk.size();
        if (line_.size() + end > maxLineBytes) throw TransportError("The reply is too large.");
        line_.append(chunk.substr(0, end));
        chunk.remove_prefix(end);
        if (!found) break;
        handleLine();
    }
    return !done_;
}

void ChatStreamReader::handleLine() {
    token_.throwIfCancelled();
    std::string line;
    line.swap(line_);
    if (!text::isValidUtf8(line)) return;
    const std::string_view text = text::trimmed(line);
    if (text.substr(0, kDataPrefix.size()) != kDataPrefix) return;
    const std::string_view payload = text.substr(kDataPrefix.size());
    if (payload == kDone) {
        done_ = true;
        return;
    }
    auto event = readEvent(payload);
    if (event.usage) usage_ = event.usage;
    if (!event.delta) return;
    if (fullText_.size() + event.delta->size() > maxTextBytes)
        throw TransportError("The reply is too large.");
    fullText_ += *event.delta;
    if (onToken_) onToken_(captionSoFar(fullText_));
}

std::string ChatStreamReader::captionSoFar(std::string_view fullText) {
    const auto marker = fullText.find(StreamingResponseParser::actionMarker);
    if (marker == std::string_view::npos) return std::string(fullText);
    return std::string(text::trimmed(fullText.substr(0, marker)));
}

bool ErrorBodyCollector::feed(std::string_view chunk) {
    const std::size_t room = limit + 1 - bytes_.size();
    bytes_.append(chunk.substr(0, room));
    return bytes_.size() <= limit;
}

std::string ErrorBodyCollector::message(int status) const {
    std::string shown;
    if (text::isValidUtf8(bytes_)) shown = text::characterPrefix(bytes_, shownCharacters).text;
    return "OpenRouter error " + std::to_string(status) + ": " + shown;
}

}  // namespace nuvrel
