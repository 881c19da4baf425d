#pragma once
// "Check for Updates" without an update framework: a small JSON feed at the URL in
// NUVREL_UPDATE_FEED, {"version": "1.3.0", "url": "https://...", "notes": "..."}, compared
// with the running version number by number. Nothing is downloaded or installed; a newer
// release only offers its page. With no feed set, updates come from the package manager.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Environment.h"
#include "core/runtime/CancelToken.h"
#include "platform/HttpTransport.h"

namespace nuvrel {

class AutoUpdater {
  public:
    struct Release {
        std::string version;
        std::string url;  // http or https only
        std::string notes;
    };
    enum class Outcome { newer, upToDate, managedByPackageManager, failed };
    struct Result {
        Outcome outcome = Outcome::failed;
        std::optional<Release> release;  // with `newer` and `upToDate`
        std::string message;             // what the dialog says
    };

    // `environment` must outlive the updater.
    AutoUpdater(std::shared_ptr<HttpTransport> transport, std::string currentVersion,
                const Environment& environment = Environment::process());

    // Blocks; run it on a task. Never throws except CancellationError.
    Result check(const CancelToken& token = CancelToken());

    // "1.3.0" -> {1, 3, 0}; a leading "v" is allowed; absent unless every part is a number.
    static std::optional<std::vector<unsigned long>> parseVersion(const std::string& text);
    // <0, 0, >0 like strcmp; missing trailing parts count as 0 ("1.3" == "1.3.0").
    static int compareVersions(const std::vector<unsigned long>& a,
                               const std::vector<unsigned long>& b);

  private:
    std::shared_ptr<HttpTransport> transport_;
    std::string currentVersion_;
    const Environment& environment_;
};

}  // namespace nuvrel
