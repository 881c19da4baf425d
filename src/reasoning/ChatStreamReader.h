#pragma once
// Reading a streamed chat-completions reply: the server-sent-event body is cut into lines as
// the bytes arrive, each "data: " event adds its content delta to the full text, and the
// caller sees the caption grow. A failed response's body is collected up to a cap instead.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/runtime/CancelToken.h"

namespace nuvrel {

// Token counts of one reply, when the stream reports them.
struct TokenUsage {
    std::int64_t promptTokens = 0;
    std::int64_t completionTokens = 0;
    std::int64_t totalTokens = 0;
    bool operator==(const TokenUsage&) const = default;
};

namespace StreamingResponseParser {

// The content delta of one stream event's payload ({"choices":[{"delta":{"content":"..."}}]}),
// or none for any other shape (role-only events, errors, invalid JSON).
std::optional<std::string> extractStreamDelta(std::string_view payload);

}  // namespace StreamingResponseParser

class ChatStreamReader {
  public:
    using TokenCallback = std::function<void(const std::string& captionSoFar)>;

    ChatStreamReader(const CancelToken& token, TokenCallback onToken);

    // Takes the next bytes of the body. Returns false once the "[DONE]" event has arrived: the
    // rest of the body is not read. At each line end it throws CancellationError when the
    // token was cancelled; whatever the callback throws passes through.
    bool feed(std::string_view chunk);

    bool done() const { return done_; }
    const std::string& fullText() const { return fullText_; }
    // From the last event that carried a "usage" object; absent when none did.
    const std::optional<TokenUsage>& usage() const { return usage_; }

    // The text before the first "---ACTION---", trimmed; the whole text untrimmed without it.
    static std::string captionSoFar(std::string_view fullText);

  private:
    void handleLine();

    const CancelToken& token_;
    TokenCallback onToken_;
    // Longest event line kept (a screenshot-sized reply fits many times over).
    static constexpr std::size_t kMaxLineBytes = 1 << 20;

    std::string line_;
    bool overlong_ = false;  // inside a line that is being dropped
    std::string fullText_;
    std::optional<TokenUsage> usage_;
    bool done_ = false;
};

// The body of a failed response, read until it holds more than `limit` bytes or ends.
class ErrorBodyCollector {
  public:
    static constexpr std::size_t limit = 2000;
    static constexpr std::size_t shownCharacters = 200;

    // Keeps bytes of `chunk` until the buffer holds limit + 1; false once it does.
    bool feed(std::string_view chunk);
    const std::string& bytes() const { return bytes_; }

    // "OpenRouter error <status>: <the first 200 characters of the body>"; a body that is not
    // valid UTF-8 counts as empty.
    std::string message(int status) const;

  private:
    std::string bytes_;
};

}  // namespace nuvrel
