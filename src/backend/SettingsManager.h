#pragma once
// What the user configured and who is signed in. Plain settings live in the preferences store;
// the tokens and the user's router key live in the secret store (the key is a secret too).
//
// One shared instance: the program creates it over the real stores at start-up and installs
// it (installShared); everything else reaches it through shared(). Properties are written on
// the main thread and may be read from any thread.

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "core/Environment.h"
#include "core/runtime/Observable.h"
#include "platform/PreferencesStore.h"
#include "platform/SecretStore.h"

namespace nuvrel {

class SettingsManager {
  public:
    enum class Setting {
        openrouterKey,
        userEmail,
        companionEnabled,
        actModeEnabled,
        hasCompletedOnboarding,
        accessToken,
        refreshToken,
        routerBaseURL,
        visionModel,
        toggleToTalk,
        talkHotkey,
        companionHotkey,
        actHotkey,
    };

    // Persisted names.
    static constexpr const char* kOpenrouterKeyDefault = "openrouterKey";  // legacy place
    static constexpr const char* kOpenrouterKeyItem = "nuvrel_openrouter_key";
    // The model server address the stored key was saved for.
    static constexpr const char* kOpenrouterKeyAddress = "openrouterKeyAddress";
    static constexpr const char* kUserEmail = "userEmail";
    static constexpr const char* kCompanionEnabled = "companionEnabled";
    static constexpr const char* kActModeEnabled = "actModeEnabled";
    static constexpr const char* kHasCompletedOnboarding = "hasCompletedOnboarding";
    static constexpr const char* kAccessTokenItem = "nuvrel_access_token";
    static constexpr const char* kRefreshTokenItem = "nuvrel_refresh_token";
    // The model server the user chose on the panel, and the model it runs.
    static constexpr const char* kRouterBaseURL = "routerBaseURL";
    static constexpr const char* kVisionModel = "openrouterVisionModel";
    // Toggle-to-talk instead of holding, and the chosen key combinations ("Ctrl+Alt"; empty
    // means the default one).
    static constexpr const char* kToggleToTalk = "toggleToTalk";
    static constexpr const char* kTalkHotkey = "talkHotkey";
    static constexpr const char* kCompanionHotkey = "companionHotkey";
    static constexpr const char* kActHotkey = "actHotkey";

    // Reads the stored values. Also drops the retired "anthropicKey" and moves a router key
    // still kept in the preferences into the secret store.
    // `environment` (which must outlive the settings) is asked for NUVREL_ROUTER_BASE_URL.
    SettingsManager(std::shared_ptr<PreferencesStore> preferences,
                    std::shared_ptr<SecretStore> secrets,
                    const Environment& environment = Environment::process());

    static void installShared(std::shared_ptr<SettingsManager> settings);
    // The installed instance; throws std::logic_error before installShared.
    static SettingsManager& shared();
    static std::shared_ptr<SettingsManager> sharedPointer();

    std::string openrouterKey() const;
    // The address the stored key was saved for: the model server in use when it was set (a
    // key stored before addresses were recorded belongs to the saved address, else the
    // router's).
    std::string openrouterKeyAddress() const;
    // The stored key when it belongs to `address`, else empty.
    std::string openrouterKeyFor(std::string_view address) const;
    std::string userEmail() const;
    bool companionEnabled() const;
    bool actModeEnabled() const;
    bool hasCompletedOnboarding() const;
    std::string accessToken() const;
    std::string refreshToken() const;
    // As saved on the panel; empty when never saved (the environment and the built-in
    // defaults are applied by ModelServer::baseURL and CloudModel::vision).
    std::string routerBaseURL() const;
    std::string visionModel() const;
    bool toggleToTalk() const;
    std::string talkHotkey() const;
    std::string companionHotkey() const;
    std::string actHotkey() const;

    void setOpenrouterKey(const std::string& value);
    // Stores a router key given from outside (NUVREL_OPENROUTER_KEY) when no key is stored and
    // the router is the server in use: a router key never becomes the key of another server.
    void adoptEnvironmentKey(const std::string& value);
    void setUserEmail(const std::string& value);
    void setCompanionEnabled(bool value);
    void setActModeEnabled(bool value);
    void setHasCompletedOnboarding(bool value);
    // The secret store is touched only when the value changes.
    void setAccessToken(const std::string& value);
    void setRefreshToken(const std::string& value);
    void setRouterBaseURL(const std::string& value);
    void setVisionModel(const std::string& value);
    void setToggleToTalk(bool value);
    void setTalkHotkey(const std::string& value);
    void setCompanionHotkey(const std::string& value);
    void setActHotkey(const std::string& value);

    bool isAuthenticated() const;
    // Signed in, or a router key is stored, or the model server (the environment's, else the
    // saved one) is one of the user's own, which may need no key.
    bool isConfigured() const;
    // Clears both tokens and the e-mail; keeps the router key and the switches.
    void signOut();

    // Called after every assignment, with the property that was assigned.
    [[nodiscard]] Subscription observe(std::function<void(Setting)> observer);

    // False while the latest value of `which` could not be stored (the preferences file is
    // not writable, the keyring is missing or locked): it holds only until Nuvrel quits. Every
    // such write is logged; observers are told after the assignment as usual, so the
    // interface can ask here and warn. The next assignment tries the store again.
    bool isSaved(Setting which) const;
    static const char* nameOf(Setting which);

  private:
    void setString(Setting which, std::string& field, const char* key, const std::string& value);
    void setBool(Setting which, bool& field, const char* key, bool value);
    void setToken(Setting which, std::string& field, const char* item, const std::string& value);
    void migrateRouterKey();
    void noteStored(Setting which, bool stored);  // with mutex_ held

    std::shared_ptr<PreferencesStore> preferences_;
    std::shared_ptr<SecretStore> secrets_;
    const Environment& environment_;
    mutable std::mutex mutex_;
    std::string openrouterKey_;
    std::string openrouterKeyAddress_;
    std::string userEmail_;
    bool companionEnabled_ = false;
    bool actModeEnabled_ = false;
    bool hasCompletedOnboarding_ = false;
    std::string accessToken_;
    std::string refreshToken_;
    std::string routerBaseURL_;
    std::string visionModel_;
    bool toggleToTalk_ = false;
    std::string talkHotkey_;
    std::string companionHotkey_;
    std::string actHotkey_;
    // Set when the secret store could not take the router key: it then stays in the
    // preferences rather than being lost.
    bool routerKeyInPreferences_ = false;
    std::set<Setting> unsaved_;
    Signal<Setting> changed_;
};

}  // namespace nuvrel
