#pragma once
// A transport that answers every request with the same status and body: how the fuzz targets
// hand their input to a client as the server's answer.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/HttpTransport.h"

namespace nuvrel::fuzz {

class CannedTransport final : public HttpTransport {
  public:
    CannedTransport(int status, std::string body) : status_(status), body_(std::move(body)) {}
    HttpResponse send(const HttpRequest&, const CancelToken&) override {
        return {status_, {}, body_};
    }
    void stream(const HttpRequest&, const CancelToken&,
                const std::function<void(int, const HttpHeaders&)>& onHead,
                const std::function<bool(std::string_view)>& onData) override {
        onHead(status_, {});
        onData(body_);
    }
    void sendAsync(HttpRequest,
                   std::function<void(std::optional<HttpResponse>, std::string)> done) override {
        done(HttpResponse{status_, {}, body_}, "");
    }

  private:
    int status_;
    std::string body_;
};

}  // namespace nuvrel::fuzz
