#include "platform/linux/store/LibsecretSecretStore.h"

#include <libsecret/secret.h>

#include "core/Log.h"

namespace nuvrel {
namespace {

const SecretSchema* schema() {
    static const SecretSchema s = [] {
        SecretSchema x{};
        x.name = "com.nuvrel.app.GenericPassword";
        x.flags = SECRET_SCHEMA_NONE;
        x.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        x.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        x.attributes[2] = {"access_group", SECRET_SCHEMA_ATTRIBUTE_STRING};
        x.attributes[3] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return x;
    }();
    return &s;
}

// Logs and frees a libsecret error; the message names the failure, never the secret.
bool reportError(GError* error, const char* what) {
    if (!error) return false;
    nvLog(LogLevel::warning, LogCategory::secrets, "Keyring %s failed: %s", what, error->message);
    g_error_free(error);
    return true;
}

}  // namespace

std::optional<std::string> LibsecretSecretStore::lookup(const SecretKey& key) {
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(
        schema(), nullptr, &error, "service", key.service.c_str(), "account", key.account.c_str(),
        "access_group", key.accessGroup.c_str(), nullptr);
    if (reportError(error, "lookup") || !value) return std::nullopt;
    gsize length = 0;
    const gchar* data = secret_value_get(value, &length);
    std::string secret(data, length);
    secret_value_unref(value);
    return secret;
}

std::optional<std::string> LibsecretSecretStore::find(const SecretKey& key) {
    std::lock_guard lock(mutex_);
    return lookup(key);
}

bool LibsecretSecretStore::add(const SecretKey& key, const std::string& secret) {
    std::lock_guard lock(mutex_);
    // Storing replaces a matching item in the Secret Service; the port adds only.
    if (lookup(key)) return false;
    SecretValue* value =
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    const std::string label = "Nuvrel: " + key.account;
    GError* error = nullptr;
    gboolean stored = secret_password_store_binary_sync(
        schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, &error, "service",
        key.service.c_str(), "account", key.account.c_str(), "access_group",
        key.accessGroup.c_str(), nullptr);
    secret_value_unref(value);
    if (reportError(error, "store")) return false;
    return stored;
}

bool LibsecretSecretStore::remove(const SecretKey& key) {
    std::lock_guard lock(mutex_);
    GError* error = nullptr;
    secret_password_clear_sync(schema(), nullptr, &error, "service", key.service.c_str(), "account",
                               key.account.c_str(), "access_group", key.accessGroup.c_str(),
                               nullptr);
    return !reportError(error, "delete");
}

}  // namespace nuvrel
