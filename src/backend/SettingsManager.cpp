#include "backend/SettingsManager.h"

#include <stdexcept>

#include "backend/Keyring.h"
#include "backend/ModelServer.h"
#include "core/Log.h"

namespace nuvrel {
namespace {

std::mutex& sharedMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<SettingsManager>& sharedInstance() {
    static std::shared_ptr<SettingsManager> instance;
    return instance;
}

std::optional<std::string> storedString(PreferencesStore& store, const char* key) {
    auto v = store.get(key);
    if (v) {
        if (auto* s = std::get_if<std::string>(&*v)) return *s;
    }
    return std::nullopt;
}

bool storedBool(PreferencesStore& store, const char* key) {
    auto v = store.get(key);
    if (!v) return false;
    if (auto* b = std::get_if<bool>(&*v)) return *b;
    if (auto* i = std::get_if<std::int64_t>(&*v)) return *i != 0;
    return false;
}

}  // namespace

SettingsManager::SettingsManager(std::shared_ptr<PreferencesStore> preferences,
                                 std::shared_ptr<SecretStore> secrets,
                                 const Environment& environment)
    : preferences_(std::move(preferences)),
      secrets_(std::move(secrets)),
      environment_(environment) {
    preferences_->remove("anthropicKey");
    migrateRouterKey();
    userEmail_ = storedString(*preferences_, kUserEmail).value_or("");
    companionEnabled_ = storedBool(*preferences_, kCompanionEnabled);
    actModeEnabled_ = storedBool(*preferences_, kActModeEnabled);
    hasCompletedOnboarding_ = storedBool(*preferences_, kHasCompletedOnboarding);
    routerBaseURL_ = storedString(*preferences_, kRouterBaseURL).value_or("");
    openrouterKeyAddress_ = storedString(*preferences_, kOpenrouterKeyAddress).value_or("");
    visionModel_ = storedString(*preferences_, kVisionModel).value_or("");
    toggleToTalk_ = storedBool(*preferences_, kToggleToTalk);
    talkHotkey_ = storedString(*preferences_, kTalkHotkey).value_or("");
    companionHotkey_ = storedString(*preferences_, kCompanionHotkey).value_or("");
    actHotkey_ = storedString(*preferences_, kActHotkey).value_or("");
    accessToken_ = Keyring::get(*secrets_, kAccessTokenItem).value_or("");
    refreshToken_ = Keyring::get(*secrets_, kRefreshTokenItem).value_or("");
}

void SettingsManager::migrateRouterKey() {
    auto stored = Keyring::get(*secrets_, kOpenrouterKeyItem);
    auto legacy = storedString(*preferences_, kOpenrouterKeyDefault);
    if (legacy && !legacy->empty() && !stored) {
        Keyring::set(*secrets_, kOpenrouterKeyItem, *legacy);
        stored = Keyring::get(*secrets_, kOpenrouterKeyItem);
        if (stored == legacy) {
            nvLog(LogLevel::info, LogCategory::settings,
                  "Moved the router key from the preferences into the keyring");
        } else {
            stored.reset();
            routerKeyInPreferences_ = true;
            nvLog(LogLevel::info, LogCategory::settings,
                  "Keyring unavailable; the router key stays in the preferences");
        }
    }
    if (legacy && !routerKeyInPreferences_) preferences_->remove(kOpenrouterKeyDefault);
    openrouterKey_ = stored ? *stored : (routerKeyInPreferences_ ? *legacy : "");
}

void SettingsManager::installShared(std::shared_ptr<SettingsManager> settings) {
    std::lock_guard lock(sharedMutex());
    sharedInstance() = std::move(settings);
}

SettingsManager& SettingsManager::shared() {
    auto p = sharedPointer();
    if (!p) throw std::logic_error("SettingsManager::shared() used before installShared()");
    return *p;
}

std::shared_ptr<SettingsManager> SettingsManager::sharedPointer() {
    std::lock_guard lock(sharedMutex());
    return sharedInstance();
}

std::string SettingsManager::openrouterKey() const {
    std::lock_guard lock(mutex_);
    return openrouterKey_;
}
std::string SettingsManager::openrouterKeyAddress() const {
    std::lock_guard lock(mutex_);
    if (!openrouterKeyAddress_.empty()) return openrouterKeyAddress_;
    return ModelServer::baseURL(routerBaseURL_, MapEnvironment{});
}
std::string SettingsManager::openrouterKeyFor(std::string_view address) const {
    return ModelServer::keyFor(address, openrouterKey(), openrouterKeyAddress(), "");
}
std::string SettingsManager::userEmail() const {
    std::lock_guard lock(mutex_);
    return userEmail_;
}
bool SettingsManager::companionEnabled() const {
    std::lock_guard lock(mutex_);
    return companionEnabled_;
}
bool SettingsManager::actModeEnabled() const {
    std::lock_guard lock(mutex_);
    return actModeEnabled_;
}
bool SettingsManager::hasCompletedOnboarding() const {
    std::lock_guard lock(mutex_);
    return hasCompletedOnboarding_;
}
bool SettingsManager::toggleToTalk() const {
    std::lock_guard lock(mutex_);
    return toggleToTalk_;
}
std::string SettingsManager::talkHotkey() const {
    std::lock_guard lock(mutex_);
    return talkHotkey_;
}
std::string SettingsManager::companionHotkey() const {
    std::lock_guard lock(mutex_);
    return companionHotkey_;
}
std::string SettingsManager::actHotkey() const {
    std::lock_guard lock(mutex_);
    return actHotkey_;
}
std::string SettingsManager::accessToken() const {
    std::lock_guard lock(mutex_);
    return accessToken_;
}
std::string SettingsManager::refreshToken() const {
    std::lock_guard lock(mutex_);
    return refreshToken_;
}
std::string SettingsManager::routerBaseURL() const {
    std::lock_guard lock(mutex_);
    return routerBaseURL_;
}
std::string SettingsManager::visionModel() const {
    std::lock_guard lock(mutex_);
    return visionModel_;
}

void SettingsManager::setOpenrouterKey(const std::string& value) {
    {
        std::lock_guard lock(mutex_);
        openrouterKey_ = value;
        // The key belongs to the server it was given for, and goes nowhere else.
        openrouterKeyAddress_ = ModelServer::baseURL(routerBaseURL_, environment_);
        preferences_->set(kOpenrouterKeyAddress, openrouterKeyAddress_);
        // Written on every assignment, as the other plain settings are.
        noteStored(Setting::openrouterKey,
                   routerKeyInPreferences_ ? preferences_->set(kOpenrouterKeyDefault, value)
                                           : Keyring::set(*secrets_, kOpenrouterKeyItem, value));
    }
    changed_.emit(Setting::openrouterKey);
}

void SettingsManager::adoptEnvironmentKey(const std::string& value) {
    if (value.empty() || !openrouterKey().empty()) return;
    if (ModelServer::isOwnServer(ModelServer::baseURL(routerBaseURL(), environment_))) return;
    setOpenrouterKey(value);
}

void SettingsManager::setUserEmail(const std::string& value) {
    setString(Setting::userEmail, userEmail_, kUserEmail, value);
}

void SettingsManager::setRouterBaseURL(const std::string& value) {
    setString(Setting::routerBaseURL, routerBaseURL_, kRouterBaseURL, value);
}

void SettingsManager::setVisionModel(const std::string& value) {
    setString(Setting::visionModel, visionModel_, kVisionModel, value);
}

void SettingsManager::setString(Setting which, std::string& field, const char* key,
                                const std::string& value) {
    {
        std::lock_guard lock(mutex_);
        field = value;
        noteStored(which, preferences_->set(key, value));
    }
    changed_.emit(which);
}

void SettingsManager::setCompanionEnabled(bool value) {
    setBool(Setting::companionEnabled, companionEnabled_, kCompanionEnabled, value);
}
void SettingsManager::setActModeEnabled(bool value) {
    setBool(Setting::actModeEnabled, actModeEnabled_, kActModeEnabled, value);
}
void SettingsManager::setHasCompletedOnboarding(bool value) {
    setBool(Setting::hasCompletedOnboarding, hasCompletedOnboarding_, kHasCompletedOnboarding,
            value);
}

void SettingsManager::setToggleToTalk(bool value) {
    setBool(Setting::toggleToTalk, toggleToTalk_, kToggleToTalk, value);
}
void SettingsManager::setTalkHotkey(const std::string& value) {
    setString(Setting::talkHotkey, talkHotkey_, kTalkHotkey, value);
}
void SettingsManager::setCompanionHotkey(const std::string& value) {
    setString(Setting::companionHotkey, companionHotkey_, kCompanionHotkey, value);
}
void SettingsManager::setActHotkey(const std::string& value) {
    setString(Setting::actHotkey, actHotkey_, kActHotkey, value);
}

void SettingsManager::setBool(Setting which, bool& field, const char* key, bool value) {
    {
        std::lock_guard lock(mutex_);
        field = value;
        noteStored(which, preferences_->set(key, value));
    }
    changed_.emit(which);
}

void SettingsManager::setAccessToken(const std::string& value) {
    setToken(Setting::accessToken, accessToken_, kAccessTokenItem, value);
}
void SettingsManager::setRefreshToken(const std::string& value) {
    setToken(Setting::refreshToken, refreshToken_, kRefreshTokenItem, value);
}

void SettingsManager::setToken(Setting which, std::string& field, const char* item,
                               const std::string& value) {
    {
        std::lock_guard lock(mutex_);
        // An earlier value the keyring refused is tried again even when unchanged.
        if (field != value || unsaved_.contains(which)) {
            field = value;
            noteStored(which, Keyring::set(*secrets_, item, value));
        }
    }
    changed_.emit(which);
}

void SettingsManager::noteStored(Setting which, bool stored) {
    if (stored) {
        unsaved_.erase(which);
        return;
    }
    unsaved_.insert(which);
    nvLog(LogLevel::warning, LogCategory::settings,
          "Could not save %s; the new value lasts only until Nuvrel quits", nameOf(which));
}

bool SettingsManager::isSaved(Setting which) const {
    std::lock_guard lock(mutex_);
    return !unsaved_.contains(which);
}

const char* SettingsManager::nameOf(Setting which) {
    switch (which) {
        case Setting::openrouterKey:
            return "the OpenRouter key";
        case Setting::userEmail:
            return "the e-mail address";
        case Setting::companionEnabled:
            return "the companion switch";
        case Setting::actModeEnabled:
            return "the act mode switch";
        case Setting::hasCompletedOnboarding:
            return "the onboarding state";
        case Setting::accessToken:
            return "the sign-in token";
        case Setting::refreshToken:
            return "the refresh token";
        case Setting::routerBaseURL:
            return "the model server address";
        case Setting::visionModel:
            return "the model name";
        case Setting::toggleToTalk:
            return "the toggle-to-talk switch";
        case Setting::talkHotkey:
            return "the talk key";
        case Setting::companionHotkey:
            return "the companion key";
        case Setting::actHotkey:
            return "the act-mode key";
    }
    return "a setting";
}

bool SettingsManager::isAuthenticated() const {
    std::lock_guard lock(mutex_);
    return !accessToken_.empty() && !userEmail_.empty();
}

bool SettingsManager::isConfigured() const {
    std::lock_guard lock(mutex_);
    if (!accessToken_.empty() && !userEmail_.empty()) return true;
    if (!openrouterKey_.empty()) return true;
    return ModelServer::isOwnServer(ModelServer::baseURL(routerBaseURL_, environment_));
}

void SettingsManager::signOut() {
    setAccessToken("");
    setRefreshToken("");
    setUserEmail("");
}

Subscription SettingsManager::observe(std::function<void(Setting)> observer) {
    return changed_.connect(std::move(observer));
}

}  // namespace nuvrel
