#pragma once
// HTTP as the network clients need it: a request as a whole, a streamed response read as it
// arrives, and fire-and-forget requests completed on a background pool. Transport failures
// throw TransportError; HTTP error statuses are ordinary responses. Plain http is refused
// except to this machine (loopback), so nothing leaves it unencrypted.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/runtime/CancelToken.h"

namespace nuvrel {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HttpHeaders headers;
    std::string body;
    double timeoutSeconds = 60;  // the longest silence
    // The longest the whole request may take, however steadily data arrives; 0 for no limit.
    double totalTimeoutSeconds = 600;
    // Redirects are followed, over https only, when set. API calls carry passwords, tokens,
    // keys and screenshots, which a redirect would re-send to wherever it points: they stay
    // off, and a 3xx is an ordinary response. Only downloads of public files set it.
    bool followRedirects = false;
};

// send() refuses bodies over 64 MiB; stream() hands chunks on and holds nothing.
struct HttpResponse {
    int status = 0;  // -1 when the peer did not answer with HTTP
    HttpHeaders headers;
    std::string body;
    // Case-insensitive header lookup.
    std::optional<std::string> header(std::string_view name) const;
};

class HttpTransport {
  public:
    virtual ~HttpTransport() = default;
    // Sends and reads the whole response. Throws TransportError, or CancellationError when
    // `token` is cancelled while waiting.
    virtual HttpResponse send(const HttpRequest& request, const CancelToken& token) = 0;
    // Sends and hands the status and headers to `onHead`, then each body chunk to `onData` as
    // it arrives. `onData` returning false stops reading (the connection is dropped).
    virtual void stream(const HttpRequest& request, const CancelToken& token,
                        const std::function<void(int status, const HttpHeaders& headers)>& onHead,
                        const std::function<bool(std::string_view chunk)>& onData) = 0;
    // Fire-and-forget: sends on the background pool and calls `done` there with the response,
    // or with absent and the error text.
    virtual void sendAsync(
        HttpRequest request,
        std::function<void(std::optional<HttpResponse>, std::string error)> done) = 0;
};

}  // namespace nuvrel
