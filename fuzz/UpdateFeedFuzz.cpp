// Feeds arbitrary bytes as the update feed's answer, through the real update check. The check
// never throws; a newer release always names a web page and a higher version; the notes shown
// in the dialog are valid UTF-8 and bounded.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "CannedTransport.h"
#include "FuzzCheck.h"
#include "core/Environment.h"
#include "core/text/Graphemes.h"
#include "core/text/Utf8.h"
#include "ui/panel/AutoUpdater.h"

using namespace nuvrel;
using fuzz::CannedTransport;
using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const MapEnvironment env(std::map<std::string, std::string>{
        {"NUVREL_UPDATE_FEED", "https://updates.invalid/feed.json"}});
    const std::string body(reinterpret_cast<const char*>(data), size);
    AutoUpdater updater(std::make_shared<CannedTransport>(200, body), "1.2.0", env);
    const auto result = updater.check();
    check(text::isValidUtf8(result.message));
    if (result.release) {
        check(text::isValidUtf8(result.release->notes));
        check(text::characterCount(result.release->notes) <= 2000);
    }
    if (result.outcome == AutoUpdater::Outcome::newer) {
        check(result.release.has_value());
        const auto& url = result.release->url;
        check(url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0);
        const auto latest = AutoUpdater::parseVersion(result.release->version);
        check(latest && AutoUpdater::compareVersions(*latest, {1, 2, 0}) > 0);
    }
    return 0;
}
