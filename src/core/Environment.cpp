#include "core/Environment.h"

#include <cstdlib>
#include <mutex>

namespace nuvrel {
namespace {

class ProcessEnvironment final : public Environment {
  public:
    std::optional<std::string> get(const std::string& name) const override {
        std::lock_guard lock(mutex_);
        const char* v = std::getenv(name.c_str());
        if (!v) return std::nullopt;
        return std::string(v);
    }
    void set(const std::string& name, const std::string& value) override {
        std::lock_guard lock(mutex_);
        ::setenv(name.c_str(), value.c_str(), 0);
    }
    void unset(const std::string& name) override {
        std::lock_guard lock(mutex_);
        ::unsetenv(name.c_str());
    }

  private:
    // getenv and setenv must not race; the .env merge runs before other threads start, but
    // this keeps later reads safe as well.
    mutable std::mutex mutex_;
};

}  // namespace

std::optional<std::string> Environment::nonEmpty(const std::string& name) const {
    auto value = get(name);
    if (!value || value->empty()) return std::nullopt;
    return value;
}

Environment& Environment::process() {
    static ProcessEnvironment env;
    return env;
}

std::optional<std::string> MapEnvironment::get(const std::string& name) const {
    auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void MapEnvironment::set(const std::string& name, const std::string& value) {
    values_[name] = value;
}

}  // namespace nuvrel
