#include "platform/DeadlineSecretStore.h"

#include <algorithm>
#include <mutex>
#include <thread>

#include "core/Log.h"
#include "core/runtime/CancelToken.h"

namespace nuvrel {

struct DeadlineSecretStore::Busy {
    std::mutex mutex;
    bool calling = false;   // a call is on its thread
    bool reported = false;  // "busy" was logged for the current stall
};

DeadlineSecretStore::DeadlineSecretStore(std::shared_ptr<SecretStore> inner, const Clock& clock,
                                         Duration deadline, std::function<bool()> giveUp)
    : inner_(std::move(inner)),
      clock_(clock),
      deadline_(deadline),
      giveUp_(std::move(giveUp)),
      busy_(std::make_shared<Busy>()) {}

bool DeadlineSecretStore::isAnswering() const {
    std::lock_guard lock(busy_->mutex);
    return !busy_->calling;
}

template <class R>
std::optional<R> DeadlineSecretStore::run(const char* what, std::function<R(SecretStore&)> call) {
    {
        std::lock_guard lock(busy_->mutex);
        if (busy_->calling) {
            if (!busy_->reported)
                nvLog(LogLevel::warning, LogCategory::secrets,
                      "Keyring still has not answered; %s skipped", what);
            busy_->reported = true;
            return std::nullopt;
        }
        busy_->calling = true;
        busy_->reported = false;
    }
    // The thread owns everything it touches: it may outlive this store and its caller.
    struct Outcome {
        std::mutex mutex;
        std::optional<R> value;
    };
    auto outcome = std::make_shared<Outcome>();
    CancelSource done(clock_);
    std::thread([inner = inner_, busy = busy_, outcome, done, call = std::move(call)]() mutable {
        std::optional<R> value;
        try {
            value = call(*inner);
        } catch (const std::exception& error) {
            nvLog(LogLevel::warning, LogCategory::secrets, "Keyring call failed: %s", error.what());
        }
        {
            std::lock_guard lock(outcome->mutex);
            outcome->value = std::move(value);
        }
        {
            std::lock_guard lock(busy->mutex);
            busy->calling = false;
        }
        done.cancel();
    }).detach();

    const TimePoint deadline = clock_.now() + deadline_;
    const CancelToken token = done.token();
    while (!token.isCancelled()) {
        if (giveUp_ && giveUp_()) return std::nullopt;
        const TimePoint now = clock_.now();
        if (now >= deadline) {
            nvLog(LogLevel::warning, LogCategory::secrets,
                  "Keyring did not answer within %.1f s; %s skipped",
                  std::chrono::duration<double>(deadline_).count(), what);
            return std::nullopt;
        }
        clock_.sleepUntil(std::min(deadline, now + std::chrono::milliseconds(50)), token);
    }
    std::lock_guard lock(outcome->mutex);
    return outcome->value;
}

std::optional<std::string> DeadlineSecretStore::find(const SecretKey& key) {
    auto found = run<std::optional<std::string>>(
        "lookup", [key](SecretStore& store) { return store.find(key); });
    return found ? *found : std::nullopt;
}

bool DeadlineSecretStore::add(const SecretKey& key, const std::string& secret) {
    return run<bool>("store", [key, secret](SecretStore& store) { return store.add(key, secret); })
        .value_or(false);
}

bool DeadlineSecretStore::remove(const SecretKey& key) {
    return run<bool>("delete", [key](SecretStore& store) { return store.remove(key); })
        .value_or(false);
}

}  // namespace nuvrel
