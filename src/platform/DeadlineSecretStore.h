#pragma once
// A secret store whose calls end within a deadline. A Secret Service can stay silent for good
// (a keyring waiting on an unlock prompt nobody answers, a stopped daemon): each call runs on a
// thread of its own and the caller waits at most `deadline`. A call left waiting keeps the
// keyring marked busy until it returns; meanwhile every further call fails at once, so a
// silent keyring costs one deadline, not one per call. Reads then find nothing and writes
// report failure, which the settings turn into "kept for this run only".

#include <functional>
#include <memory>

#include "core/runtime/Clock.h"
#include "core/runtime/Time.h"
#include "platform/SecretStore.h"

namespace nuvrel {

class DeadlineSecretStore final : public SecretStore {
  public:
    // `giveUp` is asked while waiting (every 50 ms of `clock` time); true ends the wait early,
    // as when the program is asked to quit. `clock` must outlive the store.
    DeadlineSecretStore(std::shared_ptr<SecretStore> inner, const Clock& clock, Duration deadline,
                        std::function<bool()> giveUp = {});

    std::optional<std::string> find(const SecretKey& key) override;
    bool add(const SecretKey& key, const std::string& secret) override;
    bool remove(const SecretKey& key) override;

    // False while a call that outlived its deadline has not returned.
    bool isAnswering() const;

  private:
    struct Busy;
    // The call's result, or absent when it did not return in time (or the keyring is busy).
    template <class R>
    std::optional<R> run(const char* what, std::function<R(SecretStore&)> call);

    std::shared_ptr<SecretStore> inner_;
    const Clock& clock_;
    Duration deadline_;
    std::function<bool()> giveUp_;
    std::shared_ptr<Busy> busy_;
};

}  // namespace nuvrel
