#pragma once
// The backend on a loopback port: token refresh and the REST tables the app writes and reads
// (interactions, users, learned mappings), kept in memory with the filter rules the real
// service applies ("column=eq.value" joined by "&", a POST of an existing mapping answered
// 409), so the app's learned-mapping road runs as it does against the shared service.

#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/HttpTestServer.h"

namespace nuvrel::test {

class FakeBackend {
  public:
    FakeBackend();
    std::string baseUrl() const { return server_.baseUrl(); }
    HttpTestServer& server() { return server_; }

    nlohmann::json interactions() const;
    nlohmann::json mappings() const;
    // A row as the shared table holds it after other users' confirmations.
    void addMapping(nlohmann::json row);
    // While set, writes of interactions are answered 503, as by a backend that is down.
    void setInteractionWritesFailing(bool failing) { writesFailing_ = failing; }

  private:
    HttpTestServer::Reply getMappings(const RecordedRequest& r);
    HttpTestServer::Reply postMapping(const RecordedRequest& r);
    HttpTestServer::Reply patchRows(nlohmann::json& table, const RecordedRequest& r);

    std::atomic<bool> writesFailing_{false};
    mutable std::mutex mutex_;
    nlohmann::json interactions_ = nlohmann::json::array();
    nlohmann::json mappings_ = nlohmann::json::array();
    HttpTestServer server_;  // last: its threads stop before the tables go
};

}  // namespace nuvrel::test
