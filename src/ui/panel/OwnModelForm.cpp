#include "ui/panel/OwnModelForm.h"
#include "core/UserTexts.h"

#include "backend/ModelServer.h"
#include "core/Log.h"
#include "core/text/Trim.h"
#include "reasoning/APIClient.h"
#include "reasoning/CloudModel.h"

namespace nuvrel {

namespace {

constexpr const char* kModelVariable = "NUVREL_VISION_MODEL";

std::string trimmedCopy(const std::string& text) {
    return std::string(text::trimmed(text));
}

// Two spellings of one address (blanks, trailing slashes).
bool sameServer(std::string_view a, std::string_view b) {
    const auto urlsA = APIClient::makeURLs(a);
    const auto urlsB = APIClient::makeURLs(b);
    return urlsA && urlsB && urlsA->warmup == urlsB->warmup;
}

}  // namespace

std::shared_ptr<OwnModelForm> OwnModelForm::create(MainQueue& mainQueue,
                                                   std::shared_ptr<SettingsManager> settings,
                                                   Check check, const Environment& environment) {
    auto form = std::make_shared<OwnModelForm>(Private{}, mainQueue, std::move(settings),
                                               std::move(check), environment);
    form->load();
    return form;
}

OwnModelForm::OwnModelForm(Private, MainQueue& mainQueue, std::shared_ptr<SettingsManager> settings,
                           Check check, const Environment& environment)
    : mainQueue_(mainQueue),
      settings_(std::move(settings)),
      check_(std::move(check)),
      environment_(environment) {}

OwnModelForm::~OwnModelForm() {
    testTask_.cancel();
}

void OwnModelForm::load() {
    baseURL_ = ModelServer::baseURL(settings_->routerBaseURL(), environment_);
    // Only the key saved for this address: a key of another server is not shown or re-saved.
    key_ = settings_->openrouterKeyFor(baseURL_);
    loadedBaseURL_ = baseURL_;
    loadedKey_ = key_;
    keyTyped_ = false;
    if (auto fromEnvironment = environment_.nonEmpty(kModelVariable)) {
        model_ = *fromEnvironment;
    } else if (const std::string saved = settings_->visionModel(); !saved.empty()) {
        model_ = saved;
    } else {
        model_ = std::string(CloudModel::defaultVisionModel);
    }
    testResult_.reset();
    saveError_.reset();
    changed();
}

bool OwnModelForm::baseURLFromEnvironment() const {
    return environment_.nonEmpty(ModelServer::kBaseURLVariable).has_value();
}

bool OwnModelForm::modelFromEnvironment() const {
    return environment_.nonEmpty(kModelVariable).has_value();
}

std::string OwnModelForm::effectiveBaseURL() const {
    return baseURLFromEnvironment() ? *environment_.nonEmpty(ModelServer::kBaseURLVariable)
                                    : trimmedCopy(baseURL_);
}

void OwnModelForm::setBaseURL(std::string text) {
    if (baseURLFromEnvironment()) return;
    baseURL_ = std::move(text);
    // The stored key belongs to the server it was saved for: it is not offered to another
    // one (a local server would otherwise receive the router's key), unless the user types it.
    if (!keyTyped_) key_ = sameServer(baseURL_, loadedBaseURL_) ? loadedKey_ : std::string();
    edited();
}

void OwnModelForm::setKey(std::string text) {
    key_ = std::move(text);
    keyTyped_ = true;
    edited();
}

void OwnModelForm::setModel(std::string text) {
    if (modelFromEnvironment()) return;
    model_ = std::move(text);
    edited();
}

void OwnModelForm::edited() {
    // A result belongs to the values it was found with.
    testResult_.reset();
    saveError_.reset();
    changed();
}

bool OwnModelForm::isBaseURLValid() const {
    return APIClient::makeURLs(effectiveBaseURL()).has_value();
}

bool OwnModelForm::isKeyRequired() const {
    return !ModelServer::isOwnServer(effectiveBaseURL());
}

bool OwnModelForm::isFormValid() const {
    if (!isBaseURLValid() || text::trimmed(model_).empty()) return false;
    return !isKeyRequired() || !text::trimmed(key_).empty();
}

void OwnModelForm::test() {
    if (!canTest() || !check_) return;
    isTesting_ = true;
    testResult_.reset();
    changed();
    std::weak_ptr<OwnModelForm> weak = weak_from_this();
    auto check = check_;
    const std::string base = effectiveBaseURL();
    const std::string key = trimmedCopy(key_);
    const std::string model = trimmedCopy(model_);
    MainQueue& queue = mainQueue_;
    testTask_ =
        spawnTask(queue.clock(), [weak, check, base, key, model, &queue](const CancelToken& token) {
            ModelServerCheck result;
            try {
                result = check(base, key, model, token);
            } catch (const std::exception& error) {
                // Cancelled: the form is going away, nobody waits for the answer.
                if (token.isCancelled()) return;
                result = {ModelServerCheck::Outcome::notReached, 0, error.what()};
            }
            queue.post([weak, result] {
                auto self = weak.lock();
                if (!self) return;
                self->isTesting_ = false;
                self->testResult_ = result;
                self->changed();
            });
        });
}

bool OwnModelForm::save() {
    if (!canSave()) return false;
    if (!baseURLFromEnvironment()) settings_->setRouterBaseURL(trimmedCopy(baseURL_));
    if (!modelFromEnvironment()) settings_->setVisionModel(trimmedCopy(model_));
    settings_->setOpenrouterKey(trimmedCopy(key_));
    using Setting = SettingsManager::Setting;
    saveError_.reset();
    for (Setting which : {Setting::routerBaseURL, Setting::visionModel, Setting::openrouterKey}) {
        if (!settings_->isSaved(which)) {
            saveError_ = texts::couldNotSave(SettingsManager::nameOf(which));
            break;
        }
    }
    nvLog(LogLevel::info, LogCategory::panel, "Own model saved: %s server, %s",
          isKeyRequired() ? "router" : "own", text::trimmed(key_).empty() ? "no key" : "with key");
    changed();
    return settings_->isConfigured();
}

Subscription OwnModelForm::observe(std::function<void()> observer) {
    return changed_.connect(std::move(observer));
}

}  // namespace nuvrel
