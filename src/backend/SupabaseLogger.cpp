#include "backend/SupabaseLogger.h"

#include "backend/Jwt.h"
#include "core/Iso8601.h"
#include "core/JsonBody.h"
#include "core/Log.h"
#include "core/Url.h"
#include "core/Uuid.h"
#include "core/runtime/Task.h"
#include "core/text/Graphemes.h"

namespace nuvrel {
namespace {

using Json = nlohmann::json;

constexpr const char* kMinimal = "return=minimal";
constexpr const char* kMergeDuplicates = "return=minimal,resolution=merge-duplicates";
constexpr std::size_t kBugReportCharacters = 2000;

// A body that cannot be serialized (text that is not UTF-8) is sent empty.
std::string serialize(const Json& body) {
    try {
        return body.dump();
    } catch (const Json::exception&) {
        return {};
    }
}

template <class T>
void putIf(Json& body, const char* key, const std::optional<T>& value) {
    if (value) body[key] = *value;
}

enum class OutboxOutcome { delivered, duplicate, retry, refused };

// What a write's answer means for the outbox. Status 0 is a transport failure; -1 a reply that
// was not HTTP. A repeated insert of our own id answers 409: it arrived before.
OutboxOutcome outboxOutcome(const std::string& method, int status) {
    if (status >= 200 && status <= 299) return OutboxOutcome::delivered;
    if (status == 409 && method == "POST") return OutboxOutcome::duplicate;
    if (status <= 0 || status >= 500 || status == 408 || status == 429) return OutboxOutcome::retry;
    return OutboxOutcome::refused;
}

std::string mappingFilter(const std::string& appId) {
    return "/rest/v1/mappings?app_bundle_id=eq." + percentEncodeQueryValue(appId);
}

}  // namespace

std::shared_ptr<SupabaseLogger> SupabaseLogger::create(
    std::shared_ptr<HttpTransport> session, std::shared_ptr<SettingsManager> settings,
    MainQueue& mainQueue, std::shared_ptr<AppInstallation> app, BackendDefaults defaults,
    const Environment& env, std::shared_ptr<LocalStore> local) {
    return std::make_shared<SupabaseLogger>(std::move(session), std::move(settings), mainQueue,
                                            std::move(app), std::move(defaults), env,
                                            std::move(local));
}

SupabaseLogger::SupabaseLogger(std::shared_ptr<HttpTransport> session,
                               std::shared_ptr<SettingsManager> settings, MainQueue& mainQueue,
                               std::shared_ptr<AppInstallation> app, BackendDefaults defaults,
                               const Environment& env, std::shared_ptr<LocalStore> local)
    : session_(std::move(session)),
      settings_(std::move(settings)),
      mainQueue_(mainQueue),
      app_(std::move(app)),
      defaults_(std::move(defaults)),
      env_(env),
      local_(std::move(local)) {
    // The auth client takes the two values once, now.
    const auto c = config();
    auth_ = SupabaseAuthClient::create({c.supabaseUrl, c.anonKey, defaults_.passwordResetUrl},
                                       session_, settings_, mainQueue_);
}

BackendConfig SupabaseLogger::config() const {
    return BackendConfig::current(env_, defaults_);
}

std::string SupabaseLogger::now() const {
    return iso8601(mainQueue_.clock().wallNow());
}

std::optional<HttpRequest> SupabaseLogger::request(const BackendConfig& c,
                                                   const std::string& method,
                                                   const std::string& pathAndQuery,
                                                   const Json* body, const char* prefer,
                                                   const std::string& bearer) const {
    HttpRequest r;
    r.method = method;
    r.url = c.supabaseUrl + pathAndQuery;
    if (!isUsableHttpUrl(r.url)) return std::nullopt;
    r.timeoutSeconds = 60;
    r.headers = {{"Authorization", "Bearer " + bearer},
                 {"apikey", c.anonKey},
                 {"Content-Type", "application/json"}};
    if (prefer) r.headers.emplace_back("Prefer", prefer);
    if (body) r.body = serialize(*body);
    return r;
}

void SupabaseLogger::post(const std::string& path, const Json& body) {
    write("POST", path, body);
}

void SupabaseLogger::patch(const std::string& pathAndQuery, const Json& body) {
    write("PATCH", pathAndQuery, body);
}

void SupabaseLogger::write(const char* method, const std::string& pathAndQuery, const Json& body) {
    // Started, not awaited: this request goes out with the token as it is now.
    auth_->refreshTokenIfNeededInBackground();
    const auto c = config();
    const std::string access = settings_->accessToken();
    auto r = request(c, method, pathAndQuery, &body, kMinimal, access.empty() ? c.anonKey : access);
    if (!r) return;
    const std::string verb = method;
    std::weak_ptr<SupabaseLogger> weak = weak_from_this();
    session_->sendAsync(
        std::move(*r), [verb, weak](std::optional<HttpResponse> response, std::string error) {
            if (!response) {
                nvLog(LogLevel::warning, LogCategory::sync, "SupabaseLogger %s error: %s",
                      verb.c_str(), error.c_str());
            } else if (response->status >= 300) {
                nvLog(LogLevel::info, LogCategory::sync, "SupabaseLogger %s status: %d",
                      verb.c_str(), response->status);
            } else if (auto self = weak.lock()) {
                // The backend answers again: what waited can go now.
                self->replayOutbox();
            }
        });
}

void SupabaseLogger::writeKept(const char* method, const std::string& pathAndQuery,
                               const Json& body, const std::string& key) {
    if (!local_) return write(method, pathAndQuery, body);
    const auto target = config();
    const OutboxEntry entry{
        0, key, method, pathAndQuery, serialize(body), target.supabaseUrl, account()};
    if (local_->hasQueued(key)) {
        // Sent now, it could reach the backend before the queued write it depends on (a
        // feedback patch before its row exists changes nothing there).
        queue(entry, "behind a queued write");
        return;
    }
    auth_->refreshTokenIfNeededInBackground();
    const auto c = config();
    const std::string access = settings_->accessToken();
    auto r = request(c, method, pathAndQuery, &body, kMinimal, access.empty() ? c.anonKey : access);
    if (!r) return;
    std::weak_ptr<SupabaseLogger> weak = weak_from_this();
    auto local = local_;
    session_->sendAsync(std::move(*r), [entry, weak, local](std::optional<HttpResponse> response,
                                                            std::string error) {
        const char* verb = entry.method.c_str();
        if (!response) {
            nvLog(LogLevel::warning, LogCategory::sync, "SupabaseLogger %s error: %s", verb,
                  error.c_str());
        } else if (response->status >= 300) {
            nvLog(LogLevel::info, LogCategory::sync, "SupabaseLogger %s status: %d", verb,
                  response->status);
        }
        auto self = weak.lock();
        const auto outcome = outboxOutcome(entry.method, response ? response->status : 0);
        if (outcome == OutboxOutcome::retry) {
            // The store outlives a logger that is gone; the write is kept all the same.
            if (self) {
                self->queue(entry, response ? "status " + std::to_string(response->status) : error);
            } else if (local->enqueue(entry)) {
                nvLog(LogLevel::info, LogCategory::sync, "Outbox: queued %s %s", verb,
                      entry.pathAndQuery.c_str());
            }
        } else if (outcome == OutboxOutcome::delivered && self) {
            self->replayOutbox();
        }
    });
}

void SupabaseLogger::queue(const OutboxEntry& entry, const std::string& reason) {
    if (local_->enqueue(entry)) {
        nvLog(LogLevel::info, LogCategory::sync, "Outbox: queued %s %s (%s)", entry.method.c_str(),
              entry.pathAndQuery.c_str(), reason.c_str());
    }
}

std::string SupabaseLogger::account() const {
    const std::string access = settings_->accessToken();
    if (access.empty()) return {};
    const auto claims = Jwt::payload(access);
    if (!claims) return {};
    const auto sub = claims->find("sub");
    return sub != claims->end() && sub->is_string() ? sub->get<std::string>() : std::string();
}

void SupabaseLogger::replayOutbox() {
    if (!local_ || !isConfigured()) return;
    {
        std::lock_guard lock(pending_->mutex);
        if (pending_->replaying) {
            // The running replay looks at the outbox once more before it ends.
            pending_->replayAgain = true;
            return;
        }
        pending_->replaying = true;
        pending_->replayAgain = false;
    }
    runTask([](SupabaseLogger& self, const CancelToken& token) { self.drainOutbox(token); });
}

void SupabaseLogger::drainOutbox(const CancelToken& token) {
    for (;;) {
        // The queue is read again before each write: one cleared meanwhile sends nothing more.
        for (auto queued = local_->outbox(); !queued.empty(); queued = local_->outbox()) {
            const OutboxEntry entry = std::move(queued.front());
            const char* verb = entry.method.c_str();
            const char* path = entry.pathAndQuery.c_str();
            const Json body = Json::parse(entry.body, nullptr, /*allow_exceptions=*/false);
            const auto c = config();
            const std::string access = settings_->accessToken();
            // A write goes only to the backend and account it was made for: another server
            // would learn this user's questions, another account would own them.
            if (entry.backend != c.supabaseUrl || entry.account != account()) {
                if (!local_->removeFromOutbox(entry.id)) break;
                nvLog(LogLevel::info, LogCategory::sync, "Outbox: %s %s was queued for %s; dropped",
                      verb, path,
                      !entry.backend || !entry.account  ? "an unknown backend or account"
                      : *entry.backend != c.supabaseUrl ? "another backend"
                                                        : "another account");
                continue;
            }
            auto r =
                request(c, entry.method, entry.pathAndQuery, body.is_discarded() ? nullptr : &body,
                        kMinimal, access.empty() ? c.anonKey : access);
            if (!r || !c.isConfigured()) break;
            int status = 0;
            std::string error;
            try {
                status = session_->send(*r, token).status;
            } catch (const std::exception& e) {
                error = e.what();
            }
            const auto outcome = outboxOutcome(entry.method, status);
            if (outcome == OutboxOutcome::retry) {
                nvLog(LogLevel::info, LogCategory::sync, "Outbox: %s %s still failing (%s); kept",
                      verb, path,
                      error.empty() ? ("status " + std::to_string(status)).c_str() : error.c_str());
                break;
            }
            // A store that cannot be written now would hand the same write out again.
            const bool removed = local_->removeFromOutbox(entry.id);
            if (outcome == OutboxOutcome::delivered) {
                nvLog(LogLevel::info, LogCategory::sync, "Outbox: sent %s %s", verb, path);
            } else if (outcome == OutboxOutcome::duplicate) {
                nvLog(LogLevel::info, LogCategory::sync,
                      "Outbox: %s %s was already delivered; dropped", verb, path);
            } else {
                nvLog(LogLevel::warning, LogCategory::sync,
                      "Outbox: %s %s refused with status %d; dropped", verb, path, status);
            }
            if (!removed) break;
        }
        std::lock_guard lock(pending_->mutex);
        if (!pending_->replayAgain || token.isCancelled()) {
            pending_->replaying = false;
            return;
        }
        pending_->replayAgain = false;
    }
}

void SupabaseLogger::runTask(std::function<void(SupabaseLogger&, const CancelToken&)> work) {
    std::weak_ptr<SupabaseLogger> weak = weak_from_this();
    auto pending = pending_;
    {
        std::lock_guard lock(pending->mutex);
        ++pending->running;
    }
    spawnTask(mainQueue_.clock(),
              [weak, pending, work = std::move(work)](const CancelToken& token) {
                  struct Done {
                      std::shared_ptr<Pending> pending;
                      ~Done() {
                          std::lock_guard lock(pending->mutex);
                          if (--pending->running == 0) pending->idle.notify_all();
                      }
                  } done{pending};
                  if (auto self = weak.lock()) work(*self, token);
              });
}

std::optional<std::string> SupabaseLogger::logInteraction(
    const std::string& question, const std::optional<std::string>& caption,
    std::optional<double> confidence, std::optional<std::int64_t> tier, bool isMultiStep,
    std::optional<std::int64_t> stepCount, const std::optional<InteractionContext>& context,
    const std::optional<TokenMetrics>& tokens) {
    const bool configured = isConfigured();
    if (!configured && !local_) {
        nvLog(LogLevel::info, LogCategory::sync, "SupabaseLogger: not configured, skipping log");
        return std::nullopt;
    }
    const std::string id = nextId_ ? nextId_() : Uuid::random().lowercaseString();
    bool kept = false;
    if (local_) {
        LocalInteraction row;
        row.id = id;
        row.time = now();
        row.question = question;
        row.caption = caption;
        row.tier = tier;
        if (context) {
            row.appId = context->appId;
            row.elementLabel = context->elementLabel;
            row.elementRole = context->elementRole;
        }
        kept = local_->addInteraction(row);
    }
    if (!configured) {
        if (!kept) return std::nullopt;
        nvLog(LogLevel::info, LogCategory::sync,
              "SupabaseLogger: not configured, interaction kept locally");
        return id;
    }
    Json body = {{"id", id}, {"question", question}, {"is_multi_step", isMultiStep}};
    putIf(body, "caption", caption);
    putIf(body, "confidence", confidence);
    putIf(body, "tier", tier);
    putIf(body, "step_count", stepCount);
    if (context) {
        putIf(body, "app_bundle_id", context->appId);
        putIf(body, "app_name", context->appName);
        putIf(body, "window_title", context->windowTitle);
        putIf(body, "app_category", context->appCategory);
        putIf(body, "browser_url", context->browserUrl);
        if (context->isModal) body["is_modal"] = true;
        putIf(body, "modal_title", context->modalTitle);
        putIf(body, "element_label", context->elementLabel);
        putIf(body, "element_role", context->elementRole);
        putIf(body, "element_count", context->elementCount);
        putIf(body, "was_snapped", context->wasSnapped);
    }
    if (tokens) {
        body["prompt_tokens"] = tokens->promptTokens;
        body["completion_tokens"] = tokens->completionTokens;
        body["total_tokens"] = tokens->totalTokens;
        body["model"] = tokens->model;
        body["provider"] = tokens->provider;
        putIf(body, "estimated_cost_usd", tokens->estimatedCostUSD);
    }
    writeKept("POST", "/rest/v1/interactions", body, id);
    return id;
}

void SupabaseLogger::submitFeedback(const std::string& id, const std::string& feedback) {
    if (local_) local_->setFeedback(id, feedback);
    if (!isConfigured()) return;
    // The id is one of our own lower-case UUIDs and goes in unchanged.
    writeKept("PATCH", "/rest/v1/interactions?id=eq." + id, {{"feedback", feedback}}, id);
}

void SupabaseLogger::registerUser(const std::string& email, const std::string& authId) {
    const auto c = config();
    if (!c.isConfigured()) {
        nvLog(LogLevel::info, LogCategory::sync,
              "SupabaseLogger: not configured, skipping user registration");
        return;
    }
    const std::string signedInAt = now();
    const Json body = {{"auth_id", authId}, {"email", email}, {"last_sign_in_at", signedInAt}};
    const std::string access = settings_->accessToken();
    auto r = request(c, "POST", "/rest/v1/users", &body, kMergeDuplicates,
                     access.empty() ? c.anonKey : access);
    if (!r) return;
    std::weak_ptr<SupabaseLogger> weak = weak_from_this();
    session_->sendAsync(
        std::move(*r),
        [weak, email, signedInAt](std::optional<HttpResponse> response, std::string error) {
            if (!response) {
                nvLog(LogLevel::warning, LogCategory::sync, "SupabaseLogger registerUser error: %s",
                      error.c_str());
            } else if (response->status == 409) {
                // The user exists: refresh its sign-in time instead.
                if (auto self = weak.lock()) {
                    self->patch("/rest/v1/users?email=eq." + percentEncodeQueryValue(email),
                                {{"last_sign_in_at", signedInAt}});
                }
            } else if (response->status >= 300) {
                nvLog(LogLevel::info, LogCategory::sync, "SupabaseLogger registerUser status: %d",
                      response->status);
            }
        });
}

std::vector<SupabaseLogger::MappingRow> SupabaseLogger::fetchMappings(
    const std::string& appId, const std::optional<std::string>& queryPattern,
    const CancelToken& token) {
    const auto c = config();
    if (!c.isConfigured()) {
        if (!local_) return {};
        std::vector<MappingRow> out;
        for (auto& row : local_->mappings(appId)) {
            if (queryPattern && row.queryPattern != *queryPattern) continue;
            out.push_back({std::move(row.elementLabel), std::move(row.elementRole), row.goodCount,
                           row.badCount, std::move(row.queryPattern)});
        }
        return out;
    }
    std::string path = mappingFilter(appId);
    if (queryPattern) path += "&query_pattern=eq." + percentEncodeQueryValue(*queryPattern);
    path += "&select=element_label,element_role,good_count,bad_count,query_pattern";
    const std::string access = settings_->accessToken();
    auto r = request(c, "GET", path, nullptr, nullptr, access.empty() ? c.anonKey : access);
    if (!r) return {};

    Json rows;
    try {
        auto response = session_->send(*r, token);
        if (response.status != 200) return {};
        rows = decodeJsonBody(response.body);
    } catch (const std::exception& e) {
        nvLog(LogLevel::warning, LogCategory::sync, "SupabaseLogger fetchMappings error: %s",
              e.what());
        return {};
    }
    if (!rows.is_array()) return {};
    std::vector<MappingRow> out;
    for (const auto& row : rows) {
        if (!row.is_object()) return {};
        auto label = row.find("element_label");
        auto good = row.find("good_count");
        auto bad = row.find("bad_count");
        auto pattern = row.find("query_pattern");
        if (label == row.end() || !label->is_string() || good == row.end() ||
            !good->is_number_integer() || bad == row.end() || !bad->is_number_integer() ||
            pattern == row.end() || !pattern->is_string()) {
            continue;
        }
        MappingRow m;
        m.elementLabel = label->get<std::string>();
        if (auto role = row.find("element_role"); role != row.end() && role->is_string()) {
            m.elementRole = role->get<std::string>();
        }
        m.goodCount = good->get<std::int64_t>();
        m.badCount = bad->get<std::int64_t>();
        m.queryPattern = pattern->get<std::string>();
        out.push_back(std::move(m));
    }
    return out;
}

void SupabaseLogger::upsertMapping(const std::string& appId, const std::string& queryPattern,
                                   const std::string& elementLabel,
                                   const std::optional<std::string>& elementRole) {
    const auto c = config();
    if (!c.isConfigured()) {
        if (local_) local_->confirmMapping(appId, queryPattern, elementLabel, elementRole, now());
        return;
    }
    Json body = {{"app_bundle_id", appId},
                 {"query_pattern", queryPattern},
                 {"element_label", elementLabel},
                 {"good_count", 1},
                 {"bad_count", 0},
                 {"last_confirmed_at", now()}};
    putIf(body, "element_role", elementRole);
    const std::string access = settings_->accessToken();
    auto r = request(c, "POST", "/rest/v1/mappings", &body, kMinimal,
                     access.empty() ? c.anonKey : access);
    if (!r) return;
    std::weak_ptr<SupabaseLogger> weak = weak_from_this();
    session_->sendAsync(std::move(*r),
                        [weak, appId, queryPattern, elementLabel](
                            std::optional<HttpResponse> response, std::string error) {
                            if (!response) {
                                nvLog(LogLevel::warning, LogCategory::sync,
                                      "SupabaseLogger upsertMapping POST error: %s", error.c_str());
                            } else if (response->status == 409) {
                                // The mapping exists: count the confirmation.
                                if (auto self = weak.lock())
                                    self->incrementCount(appId, queryPattern, elementLabel, true);
                            } else if (response->status >= 300) {
                                nvLog(LogLevel::info, LogCategory::sync,
                                      "SupabaseLogger upsertMapping status: %d", response->status);
                            }
                        });
}

void SupabaseLogger::incrementBadCount(const std::string& appId, const std::string& queryPattern,
                                       const std::string& elementLabel) {
    if (!isConfigured()) {
        if (local_) local_->rejectMapping(appId, queryPattern, elementLabel);
        return;
    }
    incrementCount(appId, queryPattern, elementLabel, false);
}

void SupabaseLogger::incrementCount(const std::string& appId, const std::string& queryPattern,
                                    const std::string& elementLabel, bool good) {
    runTask([appId, queryPattern, elementLabel, good](SupabaseLogger& self,
                                                      const CancelToken& token) {
        // A read followed by a write: two concurrent increments may count once.
        for (const auto& row : self.fetchMappings(appId, queryPattern, token)) {
            if (row.elementLabel != elementLabel) continue;
            const std::string filter = mappingFilter(appId) + "&query_pattern=eq." +
                                       percentEncodeQueryValue(queryPattern) +
                                       "&element_label=eq." + percentEncodeQueryValue(elementLabel);
            if (good) {
                self.patch(filter,
                           {{"good_count", row.goodCount + 1}, {"last_confirmed_at", self.now()}});
            } else {
                self.patch(filter, {{"bad_count", row.badCount + 1}});
            }
            return;
        }
    });
}

std::optional<std::string> SupabaseLogger::keepBugReportLocally(const std::string& body) {
    if (!local_ || !local_->keepBugReport(body, now())) return std::nullopt;
    nvLog(LogLevel::info, LogCategory::sync, "Bug report kept locally in %s",
          local_->location().c_str());
    return local_->location();
}

std::int64_t SupabaseLogger::mappingMinimumGoodVotes() const {
    return !isConfigured() && local_ ? 1 : 3;
}

bool SupabaseLogger::clearHistory() {
    return local_ && local_->clearHistory();
}

void SupabaseLogger::waitIdle() {
    std::unique_lock lock(pending_->mutex);
    pending_->idle.wait(lock, [&] { return pending_->running == 0; });
}

bool SupabaseLogger::submitBugReport(const std::string& reportText, const CancelToken& token) {
    const auto c = config();
    const std::string access = settings_->accessToken();
    if (!c.isConfigured() || access.empty()) return false;
    auto claims = Jwt::payload(access);
    if (!claims) return false;
    auto sub = claims->find("sub");
    if (sub == claims->end() || !sub->is_string()) return false;

    Json body = {{"auth_id", sub->get<std::string>()},
                 {"email", settings_->userEmail()},
                 {"body", text::characterPrefix(reportText, kBugReportCharacters).text}};
    const std::string version = app_ ? app_->version() : std::string();
    if (!version.empty()) body["app_version"] = version;
    // The backend's column keeps its historical name; it holds this system's version text.
    body["macos_version"] = app_ ? app_->osVersion() : std::string();
    auto r = request(c, "POST", "/rest/v1/bugs", &body, kMinimal, access);
    if (!r) return false;
    try {
        auto response = session_->send(*r, token);
        // Only a real 2xx is an acceptance; a reply that is not HTTP (-1) is not.
        if (response.status >= 200 && response.status <= 299) {
            nvLog(LogLevel::info, LogCategory::sync, "Bug report submitted");
            return true;
        }
        nvLog(LogLevel::warning, LogCategory::sync, "Bug report failed: status %d",
              response.status);
    } catch (const std::exception& e) {
        nvLog(LogLevel::warning, LogCategory::sync, "Bug report error: %s", e.what());
    }
    return false;
}

}  // namespace nuvrel
