#include "backend/BackendConfig.h"

#include <fstream>
#include <nlohmann/json.hpp>

#include "core/Log.h"

namespace nuvrel {

BackendDefaults BackendDefaults::load(const std::filesystem::path& file) {
    BackendDefaults d;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        nvLog(LogLevel::info, LogCategory::settings, "No backend defaults at %s",
              file.string().c_str());
        return d;
    }
    auto json = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
    if (!json.is_object()) {
        nvLog(LogLevel::info, LogCategory::settings,
              "Backend defaults at %s are not a JSON object; ignoring them", file.string().c_str());
        return d;
    }
    auto text = [&](const char* key) {
        auto it = json.find(key);
        return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    d.supabaseUrl = text("supabase_url");
    d.anonKey = text("supabase_anon_key");
    d.passwordResetUrl = text("password_reset_url");
    return d;
}

BackendConfig BackendConfig::current(const Environment& env, const BackendDefaults& defaults) {
    return {env.get("SUPABASE_URL").value_or(defaults.supabaseUrl),
            env.get("SUPABASE_ANON_KEY").value_or(defaults.anonKey)};
}

}  // namespace nuvrel
