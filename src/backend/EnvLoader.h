#pragma once
// Merges a .env file into the environment at start-up. Existing variables always win; values
// are taken literally (no quotes removed, no comments after values, no expansion). Only names
// of our own settings are taken: NUVREL_* and SUPABASE_* in capitals, digits and underscores.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/Environment.h"
#include "platform/PrivateFile.h"

namespace nuvrel::EnvLoader {

// The places searched, in order: beside the program, the user's configuration folder
// ($XDG_CONFIG_HOME/nuvrel), and the source tree when the program runs from its build tree
// (`developmentSourceFolder`, empty otherwise). Never the working directory, and never the
// source tree for an installed program: a folder someone else prepared or can write to must
// not choose the servers that get our secrets.
std::vector<std::filesystem::path> candidates(
    const std::filesystem::path& executableFolder, const std::filesystem::path& configFolder,
    const std::filesystem::path& developmentSourceFolder = {});

// Reads the first candidate that `read` accepts as UTF-8 text and merges it into `env`; a
// refused candidate is logged with the reason (never its contents) and skipped. Logs which
// case happened. Returns whether a file was loaded.
bool load(const std::vector<std::filesystem::path>& candidates, const PrivateFileReader& read,
          Environment& env = Environment::process());

// Merges `text` into `env` (see the rules above).
void parse(std::string_view text, Environment& env);

}  // namespace nuvrel::EnvLoader
