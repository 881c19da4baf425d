#pragma once
// "Use my own model" on the account screen: the direct route without an account. The user
// gives the server's base URL (the model router's unless they change it), a key (kept in the
// keyring; a server of their own may need none) and the model's name, may try them with
// "Test" (one real request), and saves them, which makes the app configured.
//
// A value the environment sets (NUVREL_ROUTER_BASE_URL, NUVREL_VISION_MODEL) wins over a saved
// one, so its field shows the environment's value and is not editable. Main thread only; the
// test request runs on a task whose result hops back to the main queue.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "backend/SettingsManager.h"
#include "core/Environment.h"
#include "core/runtime/MainQueue.h"
#include "core/runtime/Observable.h"
#include "core/runtime/Task.h"
#include "reasoning/ModelServerCheck.h"

namespace nuvrel {

// "Test": one real request to the server the user typed, with the key and model typed.
class ModelServerTester {
  public:
    virtual ~ModelServerTester() = default;
    // Blocks (the form calls it on a task); throws CancellationError when `token` is cancelled.
    virtual ModelServerCheck test(const std::string& baseURL, const std::string& key,
                                  const std::string& model, const CancelToken& token) = 0;
};

class OwnModelForm : public std::enable_shared_from_this<OwnModelForm> {
    struct Private {};

  public:
    // `environment` must outlive the form; without a tester "Test" does nothing.
    static std::shared_ptr<OwnModelForm> create(
        MainQueue& mainQueue, std::shared_ptr<SettingsManager> settings,
        std::shared_ptr<ModelServerTester> tester,
        const Environment& environment = Environment::process());
    OwnModelForm(Private, MainQueue& mainQueue, std::shared_ptr<SettingsManager> settings,
                 std::shared_ptr<ModelServerTester> tester, const Environment& environment);
    ~OwnModelForm();

    // Fills the fields from the environment, the saved values and the defaults, and forgets
    // the last test and save results (the screen calls it each time the form appears).
    void load();

    // Another server drops a stored key from the key field (it is not the new server's).
    void setBaseURL(std::string text);
    void setKey(std::string text);
    void setModel(std::string text);
    const std::string& baseURL() const { return baseURL_; }
    const std::string& key() const { return key_; }
    const std::string& model() const { return model_; }
    // Set by the environment: shown, not editable, not saved.
    bool baseURLFromEnvironment() const;
    bool modelFromEnvironment() const;

    // The address is an http(s) URL (plain http only reaches this machine: "Test" says so).
    bool isBaseURLValid() const;
    // The model router needs a key; a server of the user's own does not.
    bool isKeyRequired() const;
    // A valid address, a model name, and a key where one is required.
    bool isFormValid() const;
    bool canTest() const { return isFormValid() && !isTesting_; }
    bool canSave() const { return isFormValid() && !isTesting_; }

    void test();
    bool isTesting() const { return isTesting_; }
    // The last test's result while the fields are as tested; cleared by any edit.
    const std::optional<ModelServerCheck>& testResult() const { return testResult_; }

    // Stores the fields (the key in the keyring, trimmed; an empty key removes a stored one)
    // and returns whether the app is now configured. A store that could not keep a value is
    // reported in saveError(): the value then lasts only until Nuvrel quits.
    bool save();
    const std::optional<std::string>& saveError() const { return saveError_; }

    [[nodiscard]] Subscription observe(std::function<void()> observer);

  private:
    void edited();
    void changed() { changed_.emit(); }
    std::string effectiveBaseURL() const;

    MainQueue& mainQueue_;
    std::shared_ptr<SettingsManager> settings_;
    std::shared_ptr<ModelServerTester> tester_;
    const Environment& environment_;
    std::string baseURL_;
    std::string key_;
    std::string model_;
    // What load() found, and whether the user typed a key since.
    std::string loadedBaseURL_;
    std::string loadedKey_;
    bool keyTyped_ = false;
    bool isTesting_ = false;
    std::optional<ModelServerCheck> testResult_;
    std::optional<std::string> saveError_;
    TaskHandle testTask_;
    Signal<> changed_;
};

}  // namespace nuvrel
