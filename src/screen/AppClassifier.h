#pragma once
// Which kind of application an identifier names: a browser, an Electron application or a
// native one. Identifiers compare exactly (case-sensitive, whole string).

#include <string>
#include <string_view>
#include <unordered_set>

#include "core/records/AppContext.h"

namespace nuvrel {

class AppClassifier {
  public:
    AppClassifier() = delete;

    static const std::unordered_set<std::string>& browserAppIds();
    static const std::unordered_set<std::string>& electronAppIds();

    static AppCategory classify(std::string_view appId);
};

}  // namespace nuvrel
