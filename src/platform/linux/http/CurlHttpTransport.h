#pragma once
// The HttpTransport port over libcurl.
//
// - One connection cache shared by every request of this transport (a CURLSH that shares
//   connections, DNS and TLS sessions), so a warm-up request leaves a live connection for the
//   next request to the same host.
// - `timeoutSeconds` of a request is an idle timeout, as URL sessions have it: the request
//   fails when nothing is sent or received for that long (the connect phase included); a slow
//   stream that keeps delivering never times out.
// - TLS peers and host names are always verified, loopback addresses included, against the
//   system's certificate authorities, or against the bundle named by CURL_CA_BUNDLE (else
//   SSL_CERT_FILE), the variables curl and OpenSSL honour, read when the transport is made.
//   Redirects are followed only when a request asks for it, and only to https.
// - Cancellation: the token is checked from curl's transfer callbacks and cancelling wakes the
//   transfer at once; send/stream then throw CancellationError.
// - A peer that answers with something that is not HTTP yields status -1 with the bytes it
//   sent as the body. A connection that closes before or during the response is a
//   TransportError (curl's own description).
// - sendAsync runs on a small WorkerPool owned by the transport; `done` is called on a pool
//   thread. Destroying the transport cancels what is still running and waits for it.

#include <chrono>
#include <memory>

#include "core/Environment.h"
#include "core/runtime/Clock.h"

#include "platform/HttpTransport.h"

namespace nuvrel {

class CurlHttpTransport final : public HttpTransport {
  public:
    explicit CurlHttpTransport(unsigned backgroundThreads = 2,
                               const Environment& environment = Environment::process());
    // Idle timeouts measured on `clock`, checked at least every `housekeeping` (real time).
    CurlHttpTransport(const Clock& clock, std::chrono::milliseconds housekeeping,
                      unsigned backgroundThreads = 2,
                      const Environment& environment = Environment::process());
    ~CurlHttpTransport() override;
    CurlHttpTransport(const CurlHttpTransport&) = delete;
    CurlHttpTransport& operator=(const CurlHttpTransport&) = delete;

    HttpResponse send(const HttpRequest& request, const CancelToken& token) override;
    void stream(const HttpRequest& request, const CancelToken& token,
                const std::function<void(int status, const HttpHeaders& headers)>& onHead,
                const std::function<bool(std::string_view chunk)>& onData) override;
    void sendAsync(
        HttpRequest request,
        std::function<void(std::optional<HttpResponse>, std::string error)> done) override;

    // Blocks until every sendAsync request (and whatever its completion queued) has finished.
    // For tests and orderly shutdown.
    void waitIdle();

    // How many cancellations interrupted a transfer waiting in its poll. libcurl's own timers
    // also end a poll now and then, so only this tells a wake-up from a late look at the token.
    std::uint64_t cancelWakeups() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace nuvrel
