#include "app/simulate/ScenarioServer.h"

#include <map>
#include <sstream>

#include "core/Base64.h"
#include "core/Errors.h"

namespace nuvrel {

namespace {

using Json = nlohmann::json;

constexpr std::string_view kActionMarker = "\n---ACTION---";
constexpr std::string_view kElementsHeading = "Interactive UI elements on screen:\n";

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percentDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i] == '+' ? ' ' : text[i];
    }
    return out;
}

struct Target {
    std::string path;
    std::map<std::string, std::string> query;  // values with their "eq." prefix removed
};

Target target(const std::string& url) {
    Target t;
    std::string rest = url;
    if (const auto scheme = rest.find("://"); scheme != std::string::npos) {
        const auto slash = rest.find('/', scheme + 3);
        rest = slash == std::string::npos ? "/" : rest.substr(slash);
    }
    const auto question = rest.find('?');
    t.path = rest.substr(0, question);
    if (question == std::string::npos) return t;
    std::stringstream pairs(rest.substr(question + 1));
    std::string pair;
    while (std::getline(pairs, pair, '&')) {
        const auto eq = pair.find('=');
        if (eq == std::string::npos) continue;
        std::string value = percentDecode(pair.substr(eq + 1));
        if (value.starts_with("eq.")) value = value.substr(3);
        t.query[percentDecode(pair.substr(0, eq))] = value;
    }
    return t;
}

std::string base64Url(const std::string& text) {
    std::string out = base64Encode(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    for (char& c : out) {
        if (c == '+') c = '-';
        if (c == '/') c = '_';
    }
    while (!out.empty() && out.back() == '=') out.pop_back();
    return out;
}

std::string eventFor(const std::string& content) {
    return "data: " + Json{{"choices", {{{"delta", {{"content", content}}}}}}}.dump() + "\n\n";
}

HttpResponse jsonResponse(int status, const Json& body) {
    return {status, {{"Content-Type", "application/json"}}, body.dump()};
}

Json orNull(const Json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? Json(nullptr) : *it;
}

}  // namespace

ScenarioServer::ScenarioServer(ScenarioOutput& output, const Clock& clock,
                               std::vector<ScenarioReply> replies,
                               const std::vector<ScenarioMapping>& mappings)
    : output_(output), clock_(clock), replies_(replies.begin(), replies.end()) {
    for (const auto& m : mappings) {
        mappings_.push_back({{"app_bundle_id", m.appId},
                             {"query_pattern", m.queryPattern},
                             {"element_label", m.elementLabel},
                             {"element_role", m.elementRole ? Json(*m.elementRole) : Json(nullptr)},
                             {"good_count", m.goodCount},
                             {"bad_count", m.badCount}});
    }
}

std::string ScenarioServer::accessToken() {
    const Json payload = {{"sub", "00000000-0000-4000-8000-000000000001"},
                          {"email", "user@example.com"},
                          {"exp", 4102444800LL}};
    return base64Url(R"({"alg":"HS256","typ":"JWT"})") + "." + base64Url(payload.dump()) +
           ".c2ltdWxhdGVk";
}

std::vector<std::string> ScenarioServer::chunks(const std::string& reply) {
    const auto marker = reply.find(kActionMarker);
    const std::string caption = reply.substr(0, marker);
    std::vector<std::string> out;
    // The caption in up to three pieces, cut after a space so every piece reads naturally.
    std::vector<std::size_t> cuts;
    for (std::size_t i = 0; i < caption.size(); ++i)
        if (caption[i] == ' ') cuts.push_back(i + 1);
    std::size_t from = 0;
    for (int piece = 1; piece < 3 && !cuts.empty(); ++piece) {
        const std::size_t cut = cuts[cuts.size() * piece / 3];
        if (cut <= from) continue;
        out.push_back(eventFor(caption.substr(from, cut - from)));
        from = cut;
    }
    if (from < caption.size()) out.push_back(eventFor(caption.substr(from)));
    if (marker != std::string::npos) out.push_back(eventFor(reply.substr(marker)));
    out.push_back("data: [DONE]\n\n");
    return out;
}

nlohmann::ordered_json ScenarioServer::requestSummary(const std::string& body) {
    std::string text;
    const Json request = Json::parse(body, nullptr, false);
    if (request.is_object() && request.contains("messages") && request["messages"].is_array()) {
        for (const auto& message : request["messages"]) {
            if (!message.is_object() || message.value("role", "") != "user") continue;
            text.clear();
            const Json& content = message.contains("content") ? message["content"] : Json();
            if (content.is_string()) text = content.get<std::string>();
            if (content.is_array()) {
                for (const auto& part : content) {
                    if (part.is_object() && part.value("type", "") == "text" &&
                        part.contains("text") && part["text"].is_string())
                        text += part["text"].get<std::string>();
                }
            }
        }
    }
    std::int64_t elements = 0;
    if (const auto heading = text.find(kElementsHeading); heading != std::string::npos) {
        std::stringstream lines(text.substr(heading + kElementsHeading.size()));
        std::string line;
        while (std::getline(lines, line))
            if (!line.empty()) ++elements;
    }
    return {{"user_text", text}, {"elements", elements}};
}

bool ScenarioServer::isModelRequest(const HttpRequest& request) const {
    const std::string path = target(request.url).path;
    return request.method == "POST" &&
           (path.ends_with("/chat/completions") || path == target(proxyURL).path);
}

HttpResponse ScenarioServer::send(const HttpRequest& request, const CancelToken& token) {
    token.throwIfCancelled();
    if (isModelRequest(request)) {
        // Chat requests are always streamed; a whole-body read gets the same bytes.
        HttpResponse response;
        stream(
            request, token,
            [&](int status, const HttpHeaders& headers) {
                response.status = status;
                response.headers = headers;
            },
            [&](std::string_view chunk) {
                response.body += chunk;
                return true;
            });
        return response;
    }
    std::lock_guard lock(mutex_);
    return answer(request);
}

void ScenarioServer::stream(const HttpRequest& request, const CancelToken& token,
                            const std::function<void(int, const HttpHeaders&)>& onHead,
                            const std::function<bool(std::string_view)>& onData) {
    if (!isModelRequest(request)) {
        const HttpResponse response = send(request, token);
        onHead(response.status, response.headers);
        onData(response.body);
        return;
    }
    output_.emit({{"model_request", requestSummary(request.body)}});
    ScenarioReply reply{std::nullopt, 500, "no reply left in the scenario"};
    {
        std::lock_guard lock(mutex_);
        if (!replies_.empty()) {
            reply = std::move(replies_.front());
            replies_.pop_front();
        }
    }
    const auto wait = [&](std::chrono::milliseconds d) {
        if (!clock_.sleepUntil(clock_.now() + d, token)) throw CancellationError();
    };
    wait(firstChunkDelay);
    if (!reply.streamed) {
        onHead(reply.status, {{"Content-Type", "text/plain"}});
        if (!reply.body.empty()) onData(reply.body);
        return;
    }
    onHead(200, {{"Content-Type", "text/event-stream"}});
    bool first = true;
    for (const auto& chunk : chunks(*reply.streamed)) {
        if (!first) wait(chunkSpacing);
        first = false;
        if (!onData(chunk)) return;
    }
}

void ScenarioServer::sendAsync(HttpRequest request,
                               std::function<void(std::optional<HttpResponse>, std::string)> done) {
    std::optional<HttpResponse> response;
    if (isModelRequest(request)) {
        response = HttpResponse{200, {}, {}};
    } else {
        std::lock_guard lock(mutex_);
        response = answer(request);
    }
    if (done) done(std::move(response), {});
}

HttpResponse ScenarioServer::answer(const HttpRequest& request) {
    const Target t = target(request.url);
    if (t.path.starts_with("/auth/v1/")) {
        return jsonResponse(
            200,
            {{"access_token", accessToken()},
             {"refresh_token", "sim-refresh-token"},
             {"expires_in", 3600},
             {"user",
              {{"id", "00000000-0000-4000-8000-000000000001"}, {"email", "user@example.com"}}}});
    }
    const Json body = Json::parse(request.body, nullptr, false);
    if (t.path == "/rest/v1/interactions") {
        if (request.method == "POST" && body.is_object()) {
            interactions_.push_back(body);
            nlohmann::ordered_json summary = {{"question", orNull(body, "question")},
                                              {"caption", orNull(body, "caption")},
                                              {"tier", orNull(body, "tier")},
                                              {"confidence", orNull(body, "confidence")},
                                              {"is_multi_step", orNull(body, "is_multi_step")},
                                              {"step_count", orNull(body, "step_count")}};
            output_.emit({{"interaction", summary}});
            return {201, {}, {}};
        }
        if (request.method == "PATCH" && body.is_object()) {
            const auto id = t.query.find("id");
            for (auto& row : interactions_) {
                if (id == t.query.end() || row.value("id", "") != id->second) continue;
                for (const auto& [key, value] : body.items()) row[key] = value;
            }
            return {204, {}, {}};
        }
        return {400, {}, {}};
    }
    if (t.path == "/rest/v1/users") return {201, {}, {}};
    if (t.path == "/rest/v1/mappings") return mappingsTable(request, request.url);
    return {404, {}, "not found"};
}

HttpResponse ScenarioServer::mappingsTable(const HttpRequest& request, const std::string& url) {
    const Target t = target(url);
    const auto matches = [&](const Json& row) {
        for (const char* key : {"app_bundle_id", "query_pattern", "element_label"}) {
            auto q = t.query.find(key);
            if (q != t.query.end() && row.value(key, "") != q->second) return false;
        }
        return true;
    };
    const Json body = Json::parse(request.body, nullptr, false);
    if (request.method == "GET") {
        Json rows = Json::array();
        for (const auto& row : mappings_)
            if (matches(row)) rows.push_back(row);
        return jsonResponse(200, rows);
    }
    if (request.method == "POST" && body.is_object()) {
        const std::string label = body.value("element_label", "");
        output_.emit({{"mapping", "save"}, {"label", label}});
        for (const auto& row : mappings_) {
            if (row.value("app_bundle_id", "") == body.value("app_bundle_id", "") &&
                row.value("query_pattern", "") == body.value("query_pattern", "") &&
                row.value("element_label", "") == label)
                return {409, {}, "duplicate key"};
        }
        mappings_.push_back(body);
        return {201, {}, {}};
    }
    if (request.method == "PATCH" && body.is_object()) {
        // A confirmation of an existing row continues the save reported with its POST.
        if (body.contains("bad_count")) {
            output_.emit({{"mapping", "downvote"},
                          {"label", t.query.count("element_label") ? t.query.at("element_label")
                                                                   : std::string()}});
        }
        for (auto& row : mappings_) {
            if (!matches(row)) continue;
            for (const auto& [key, value] : body.items()) row[key] = value;
        }
        return {204, {}, {}};
    }
    return {400, {}, {}};
}

}  // namespace nuvrel
