#include "FakeBackend.h"

#include <map>
#include <sstream>

namespace nuvrel::test {

namespace {

using Json = nlohmann::json;

std::string percentDecoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

// "a=eq.x&b=eq.y&select=..." -> {a: x, b: y}
std::map<std::string, std::string> equalityFilters(const std::string& query) {
    std::map<std::string, std::string> out;
    std::istringstream parts(query);
    for (std::string part; std::getline(parts, part, '&');) {
        const auto eq = part.find("=eq.");
        if (eq != std::string::npos) out[part.substr(0, eq)] = percentDecoded(part.substr(eq + 4));
    }
    return out;
}

bool matches(const Json& row, const std::map<std::string, std::string>& filters) {
    for (const auto& [column, value] : filters) {
        const auto it = row.find(column);
        if (it == row.end()) return false;
        const std::string text = it->is_string() ? it->get<std::string>() : it->dump();
        if (text != value) return false;
    }
    return true;
}

}  // namespace

FakeBackend::FakeBackend() {
    server_.on("POST", "/auth/v1/token", [](const RecordedRequest&) {
        return HttpTestServer::Reply{
            200, R"({"access_token":"refreshed","refresh_token":"refresh-2","expires_in":3600})"};
    });
    server_.on("POST", "/rest/v1/interactions", [this](const RecordedRequest& r) {
        if (writesFailing_) return HttpTestServer::Reply{503, "down", "text/plain"};
        Json row = Json::parse(r.body, nullptr, false);
        if (!row.is_object()) return HttpTestServer::Reply{400};
        std::lock_guard lock(mutex_);
        interactions_.push_back(std::move(row));
        return HttpTestServer::Reply{201};
    });
    server_.on("PATCH", "/rest/v1/interactions", [this](const RecordedRequest& r) {
        if (writesFailing_) return HttpTestServer::Reply{503, "down", "text/plain"};
        std::lock_guard lock(mutex_);
        return patchRows(interactions_, r);
    });
    server_.on("POST", "/rest/v1/users",
               [](const RecordedRequest&) { return HttpTestServer::Reply{201}; });
    server_.on("PATCH", "/rest/v1/users",
               [](const RecordedRequest&) { return HttpTestServer::Reply{204}; });
    server_.on("GET", "/rest/v1/mappings",
               [this](const RecordedRequest& r) { return getMappings(r); });
    server_.on("POST", "/rest/v1/mappings",
               [this](const RecordedRequest& r) { return postMapping(r); });
    server_.on("PATCH", "/rest/v1/mappings", [this](const RecordedRequest& r) {
        std::lock_guard lock(mutex_);
        return patchRows(mappings_, r);
    });
}

Json FakeBackend::interactions() const {
    std::lock_guard lock(mutex_);
    return interactions_;
}

Json FakeBackend::mappings() const {
    std::lock_guard lock(mutex_);
    return mappings_;
}

void FakeBackend::addMapping(Json row) {
    std::lock_guard lock(mutex_);
    mappings_.push_back(std::move(row));
}

HttpTestServer::Reply FakeBackend::getMappings(const RecordedRequest& r) {
    std::lock_guard lock(mutex_);
    const auto filters = equalityFilters(r.query);
    Json rows = Json::array();
    for (const auto& row : mappings_) {
        if (matches(row, filters)) rows.push_back(row);
    }
    return {200, rows.dump()};
}

HttpTestServer::Reply FakeBackend::postMapping(const RecordedRequest& r) {
    const Json row = Json::parse(r.body, nullptr, false);
    if (!row.is_object()) return {400};
    std::lock_guard lock(mutex_);
    for (const auto& existing : mappings_) {
        if (existing["app_bundle_id"] == row["app_bundle_id"] &&
            existing["query_pattern"] == row["query_pattern"] &&
            existing["element_label"] == row["element_label"])
            return {409, R"({"code":"23505","message":"duplicate key value"})"};
    }
    mappings_.push_back(row);
    return {201};
}

HttpTestServer::Reply FakeBackend::patchRows(Json& table, const RecordedRequest& r) {
    const auto filters = equalityFilters(r.query);
    const Json changes = Json::parse(r.body, nullptr, false);
    if (!changes.is_object()) return {400};
    for (auto& row : table) {
        if (matches(row, filters)) row.update(changes);
    }
    return {204};
}

}  // namespace nuvrel::test
