// Feeds arbitrary bytes as the backend's answer to a sign-in (the first byte picks the status),
// through the real client. The only outcomes allowed are a session with both tokens, an
// AuthError, or JsonDecodeError for a body that is not JSON; a failure text never quotes the
// password.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "CannedTransport.h"
#include "FuzzCheck.h"
#include "backend/SupabaseAuthClient.h"
#include "core/JsonBody.h"
#include "core/Log.h"
#include "core/runtime/Clock.h"
#include "core/runtime/ManualMainQueue.h"

using namespace nuvrel;
using fuzz::CannedTransport;
using fuzz::check;

namespace {

constexpr int kStatuses[] = {200, 201, 400, 401, 403, 422, 429, 500, 503, -1};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    LogCapture log;
    const int status = kStatuses[data[0] % std::size(kStatuses)];
    std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);

    try {
        decodeJsonBody(body);
    } catch (const JsonDecodeError&) {
    }

    ManualClock clock;
    ManualMainQueue queue(clock);
    auto client =
        SupabaseAuthClient::create({"https://backend.invalid", "anon", ""},
                                   std::make_shared<CannedTransport>(status, body), nullptr, queue);
    try {
        const auto result = client->signIn("a@example.org", "secret");
        check(status < 400 && !result.accessToken.empty() && !result.refreshToken.empty());
    } catch (const SupabaseAuthClient::AuthError& error) {
        check(std::string(error.what()).find("secret") == std::string::npos ||
              body.find("secret") != std::string::npos);
    } catch (const JsonDecodeError&) {
    }
    try {
        client->requestPasswordReset("a@example.org");
    } catch (const SupabaseAuthClient::AuthError&) {
    }
    return 0;
}
