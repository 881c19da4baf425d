#pragma once
// The process environment behind a small interface, so the .env merge and the configuration
// lookups can be tested (and previewed by nuvrel-cli) without touching the real one.

#include <map>
#include <optional>
#include <string>

namespace nuvrel {

class Environment {
  public:
    virtual ~Environment() = default;
    // Absent when the variable is not set; a variable set to "" is present and empty.
    virtual std::optional<std::string> get(const std::string& name) const = 0;
    virtual void set(const std::string& name, const std::string& value) = 0;
    virtual void unset(const std::string& name) = 0;

    // The variable when it is set and not empty: how settings read it, so that `NAME=` in a
    // .env file or the shell means "not set".
    std::optional<std::string> nonEmpty(const std::string& name) const;

    // The real process environment (getenv/setenv).
    static Environment& process();
};

class MapEnvironment final : public Environment {
  public:
    MapEnvironment() = default;
    explicit MapEnvironment(std::map<std::string, std::string> values)
        : values_(std::move(values)) {}
    std::optional<std::string> get(const std::string& name) const override;
    void set(const std::string& name, const std::string& value) override;
    void unset(const std::string& name) override { values_.erase(name); }
    const std::map<std::string, std::string>& values() const { return values_; }

  private:
    std::map<std::string, std::string> values_;
};

}  // namespace nuvrel
