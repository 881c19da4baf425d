#pragma once
// A real SupabaseLogger against a loopback server with a stand-in mappings table, on a manual
// clock: what the learned-mapping tests and the router's Tier 0 tests read from.

#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "backend/SettingsManager.h"
#include "backend/SupabaseLogger.h"
#include "core/Environment.h"
#include "core/runtime/ManualMainQueue.h"
#include "platform/linux/http/CurlHttpTransport.h"
#include "platform/sim/SimStores.h"
#include "support/HttpTestServer.h"

namespace nuvrel::test {

class TestApp final : public AppInstallation {
  public:
    std::string version() override { return "0.1.0"; }
    std::string executableFolder() override { return "/opt/nuvrel"; }
    std::string resourceFolder() override { return "/opt/nuvrel/resources"; }
    std::string osVersion() override { return "Debian GNU/Linux 12"; }
};

// Answers GET /rest/v1/mappings with `rows` (a JSON array the test sets), counts the reads,
// accepts inserts and patches.
struct MappingsBackend {
    explicit MappingsBackend(HttpTestServer& server) : server(server) {
        server.on("GET", "/rest/v1/mappings", [this](const RecordedRequest&) {
            std::lock_guard lock(mutex);
            return HttpTestServer::Reply{status, rows.dump()};
        });
        server.on("POST", "/rest/v1/mappings", [](const RecordedRequest&) {
            return HttpTestServer::Reply{201, ""};
        });
        server.on("PATCH", "/rest/v1/mappings", [](const RecordedRequest&) {
            return HttpTestServer::Reply{204, ""};
        });
    }
    void setRows(nlohmann::json value, int httpStatus = 200) {
        std::lock_guard lock(mutex);
        rows = std::move(value);
        status = httpStatus;
    }
    std::vector<RecordedRequest> requests(const std::string& method) const {
        std::vector<RecordedRequest> out;
        for (auto& r : server.requestsTo("/rest/v1/mappings")) {
            if (r.method == method) out.push_back(r);
        }
        return out;
    }
    std::size_t reads() const { return requests("GET").size(); }

    HttpTestServer& server;
    std::mutex mutex;
    nlohmann::json rows = nlohmann::json::array();
    int status = 200;
};

inline nlohmann::json mappingRow(const std::string& label, const std::string& pattern, int good,
                                 int bad, std::optional<std::string> role = "AXButton") {
    return {{"element_label", label},
            {"element_role", role ? nlohmann::json(*role) : nlohmann::json()},
            {"good_count", good},
            {"bad_count", bad},
            {"query_pattern", pattern}};
}

// The logger and what it needs, wired to `server`.
struct LoggerRig {
    explicit LoggerRig(HttpTestServer& server, ManualClock& clock)
        : queue(clock),
          env(std::map<std::string, std::string>{{"SUPABASE_URL", server.baseUrl()},
                                                 {"SUPABASE_ANON_KEY", "anon-key-for-tests"}}),
          logger(SupabaseLogger::create(transport, settings, queue, std::make_shared<TestApp>(),
                                        BackendDefaults{}, env)) {}
    // Waits for fire-and-forget writes and the tasks they start.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            transport->waitIdle();
            logger->waitIdle();
        }
    }

    ManualMainQueue queue;
    MapEnvironment env;
    std::shared_ptr<CurlHttpTransport> transport = std::make_shared<CurlHttpTransport>();
    std::shared_ptr<SettingsManager> settings = std::make_shared<SettingsManager>(
        std::make_shared<SimPreferencesStore>(), std::make_shared<SimSecretStore>());
    std::shared_ptr<SupabaseLogger> logger;
};

}  // namespace nuvrel::test
