#pragma once
// "Test" on the panel's model form: one small real chat-completions request (a tiny image and
// a one-line question, not streamed) to the server the user typed, with the key they typed,
// so that they learn before saving whether the address, key and model work.

#include <string>
#include <string_view>

#include "core/runtime/CancelToken.h"
#include "platform/HttpTransport.h"

namespace nuvrel {

struct ModelServerCheck {
    enum class Outcome {
        success,       // a 2xx answer
        httpError,     // the server answered with another status
        notReached,    // no HTTP answer: refused, unknown host, TLS, timeout, plain http refused
        invalidInput,  // the address is not a URL, or the router's address without a key
    };
    Outcome outcome = Outcome::invalidInput;
    int status = 0;       // the HTTP status when there was one
    std::string message;  // what the panel shows, in words

    static constexpr double timeoutSeconds = 20;

    // Blocks for the request; throws CancellationError when `token` is cancelled.
    static ModelServerCheck run(HttpTransport& transport, std::string_view baseURL,
                                const std::string& key, const std::string& model,
                                const std::string& httpReferer, const CancelToken& token);
};

}  // namespace nuvrel
