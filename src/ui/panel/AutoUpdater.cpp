#include "ui/panel/AutoUpdater.h"
#include "core/UserTexts.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "core/Errors.h"
#include "core/text/Graphemes.h"

namespace nuvrel {

namespace {

constexpr std::size_t maxNotes = 2000;  // characters
constexpr double feedTimeoutSeconds = 15;

bool isWebAddress(const std::string& url) {
    return url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
}

AutoUpdater::Result failure(std::string message) {
    return {AutoUpdater::Outcome::failed, std::nullopt, std::move(message)};
}

}  // namespace

AutoUpdater::AutoUpdater(std::shared_ptr<HttpTransport> transport, std::string currentVersion,
                         const Environment& environment)
    : transport_(std::move(transport)),
      currentVersion_(std::move(currentVersion)),
      environment_(environment) {}

std::optional<std::vector<unsigned long>> AutoUpdater::parseVersion(const std::string& text) {
    std::string_view rest = text;
    if (!rest.empty() && (rest.front() == 'v' || rest.front() == 'V')) rest.remove_prefix(1);
    if (rest.empty() || rest.size() > 64) return std::nullopt;
    std::vector<unsigned long> parts;
    while (true) {
        auto dot = rest.find('.');
        std::string_view part = rest.substr(0, dot);
        unsigned long value = 0;
        auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty() || error != std::errc() || end != part.data() + part.size()) {
            return std::nullopt;
        }
        parts.push_back(value);
        if (dot == std::string_view::npos) break;
        rest.remove_prefix(dot + 1);
    }
    return parts;
}

int AutoUpdater::compareVersions(const std::vector<unsigned long>& a,
                                 const std::vector<unsigned long>& b) {
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        unsigned long x = i < a.size() ? a[i] : 0;
        unsigned long y = i < b.size() ? b[i] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

AutoUpdater::Result AutoUpdater::check(const CancelToken& token) {
    auto feed = environment_.get("NUVREL_UPDATE_FEED");
    if (!feed || feed->empty()) {
        return {Outcome::managedByPackageManager, std::nullopt, texts::updatesFromPackageManager};
    }
    HttpRequest request;
    request.url = *feed;
    request.headers = {{"Accept", "application/json"}};
    request.timeoutSeconds = feedTimeoutSeconds;
    HttpResponse response;
    try {
        response = transport_->send(request, token);
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& e) {
        return failure(texts::updateServerUnreachable(e.what()));
    }
    if (response.status < 200 || response.status > 299) {
        return failure(texts::updateServerStatus(response.status));
    }
    Release release;
    try {
        auto json = nlohmann::json::parse(response.body);
        release.version = json.at("version").get<std::string>();
        release.url = json.at("url").get<std::string>();
        if (auto notes = json.find("notes"); notes != json.end() && notes->is_string()) {
            // Cut between characters: a cut inside a UTF-8 sequence would leave text no JSON
            // writer or text widget accepts.
            release.notes = text::characterPrefix(notes->get<std::string>(), maxNotes).text;
        }
    } catch (const std::exception&) {
        return failure(texts::updateFeedUnreadable);
    }
    auto latest = parseVersion(release.version);
    auto current = parseVersion(currentVersion_);
    if (!latest || !current) return failure(texts::updateFeedUnreadable);
    if (compareVersions(*latest, *current) <= 0) {
        return {Outcome::upToDate, release, texts::latestVersion(currentVersion_)};
    }
    // The page is opened in the browser: anything but a web address is refused.
    if (!isWebAddress(release.url)) return failure(texts::updateFeedUnreadable);
    return {Outcome::newer, release, texts::newerVersion(release.version, currentVersion_)};
}

}  // namespace nuvrel
