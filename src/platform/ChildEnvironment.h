#pragma once
// The environment the programs we start receive. Ours holds secrets (the router key, whatever a
// .env file brought) and variables that change how programs load and whom they talk to; a
// child gets only what a desktop program needs to show a window, find its files and speak the
// user's language.

#include <string>
#include <string_view>
#include <vector>

namespace nuvrel {

// Whether a variable named `name` may pass to a child.
bool isChildEnvironmentName(std::string_view name);

// The allowed "NAME=value" entries of a null-terminated environment block, in order; PATH
// keeps only its absolute folders.
std::vector<std::string> childEnvironment(const char* const* entries);

// A child environment in the form exec and posix_spawn take: pointers into `entries`,
// null-terminated. Keep the owner alive while the pointers are in use.
class ChildEnvironmentBlock {
  public:
    explicit ChildEnvironmentBlock(const char* const* entries);
    char* const* data() const { return pointers_.data(); }

  private:
    std::vector<std::string> entries_;
    std::vector<char*> pointers_;
};

}  // namespace nuvrel
