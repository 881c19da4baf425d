#pragma once
// Where the backend is. Nothing is compiled in: the defaults come from a file installed with
// the program (resources/backend-defaults.json, empty in the repository), and the environment
// variables SUPABASE_URL / SUPABASE_ANON_KEY override them, even when set to "". Empty values
// mean "not configured".

#include <filesystem>
#include <string>

#include "core/Environment.h"

namespace nuvrel {

struct BackendDefaults {
    std::string supabaseUrl;
    std::string anonKey;
    // The product site's page a password-reset mail links to; empty lets the server choose.
    std::string passwordResetUrl;

    static constexpr const char* kFileName = "backend-defaults.json";
    // A missing or malformed file gives empty defaults (logged, never fatal).
    static BackendDefaults load(const std::filesystem::path& file);
};

struct BackendConfig {
    std::string supabaseUrl;
    std::string anonKey;

    bool isConfigured() const { return !supabaseUrl.empty() && !anonKey.empty(); }
    // Reads the environment now (it is read on every use).
    static BackendConfig current(const Environment& env, const BackendDefaults& defaults);
};

}  // namespace nuvrel
