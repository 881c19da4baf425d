#pragma once
// The simulator's network: an HTTP transport answered in memory. The model endpoint (direct
// or proxy route) streams the scenario's replies in order; the backend answers the auth token
// refresh and keeps the REST tables (interactions, users, learned mappings). What arrives is
// reported. Streamed chunks are spaced out on the virtual clock, as a real model's would be.

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/simulate/Scenario.h"
#include "app/simulate/ScenarioOutput.h"
#include "core/runtime/Clock.h"
#include "platform/HttpTransport.h"

namespace nuvrel {

class ScenarioServer final : public HttpTransport {
  public:
    static constexpr const char* backendURL = "http://backend.nuvrel.sim";
    static constexpr const char* anonKey = "sim-anon-key";
    static constexpr const char* modelBaseURL = "http://model.nuvrel.sim/api/v1";
    static constexpr const char* proxyURL = "http://backend.nuvrel.sim/functions/v1/proxy";
    // When the first chunk of a streamed reply arrives, and the spacing of the others.
    static constexpr std::chrono::milliseconds firstChunkDelay{200};
    static constexpr std::chrono::milliseconds chunkSpacing{200};

    ScenarioServer(ScenarioOutput& output, const Clock& clock, std::vector<ScenarioReply> replies,
                   const std::vector<ScenarioMapping>& mappings);

    HttpResponse send(const HttpRequest& request, const CancelToken& token) override;
    void stream(const HttpRequest& request, const CancelToken& token,
                const std::function<void(int, const HttpHeaders&)>& onHead,
                const std::function<bool(std::string_view)>& onData) override;
    // Answered at once on the calling thread: the simulator keeps every step in one order.
    void sendAsync(HttpRequest request,
                   std::function<void(std::optional<HttpResponse>, std::string)> done) override;

    // An access token that stays valid for the whole run.
    static std::string accessToken();
    // The event-stream chunks a streamed reply is sent in: the caption in up to three parts,
    // then the action block, then the end marker.
    static std::vector<std::string> chunks(const std::string& reply);
    // The reported summary of a chat request body: its last user message's text and the
    // number of element lines listed in it.
    static nlohmann::ordered_json requestSummary(const std::string& body);

  private:
    HttpResponse answer(const HttpRequest& request);
    HttpResponse mappingsTable(const HttpRequest& request, const std::string& query);
    bool isModelRequest(const HttpRequest& request) const;

    ScenarioOutput& output_;
    const Clock& clock_;
    std::mutex mutex_;
    std::deque<ScenarioReply> replies_;
    std::vector<nlohmann::json> interactions_;
    std::vector<nlohmann::json> mappings_;
};

}  // namespace nuvrel
