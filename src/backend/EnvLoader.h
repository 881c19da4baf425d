#pragma once
// Merges a .env file into the environment at start-up. Existing variables always win; values
// are taken literally (no quotes removed, no comments after values, no expansion). Only names
// of our own settings are taken: NUVREL_* and SUPABASE_* in capitals, digits and underscores.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/Environment.h"

namespace nuvrel::EnvLoader {

// The places searched, in order: beside the installed program, the working directory, and in
// development builds the project folder.
std::vector<std::filesystem::path> candidates(const std::filesystem::path& executableFolder);

// Reads the first candidate that is readable UTF-8 text and merges it into `env`; logs which
// case happened. Returns whether a file was loaded.
bool load(const std::vector<std::filesystem::path>& candidates,
          Environment& env = Environment::process());

// Merges `text` into `env` (see the rules above).
void parse(std::string_view text, Environment& env);

}  // namespace nuvrel::EnvLoader
