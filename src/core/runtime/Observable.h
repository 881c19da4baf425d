#pragma once
// Published values and signals. Observers are called on the thread that sets the value; a
// Subscription ends the observation when destroyed.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace nuvrel {

class Subscription {
  public:
    Subscription() = default;
    explicit Subscription(std::function<void()> end) : end_(std::move(end)) {}
    ~Subscription() { reset(); }
    Subscription(Subscription&& o) noexcept : end_(std::move(o.end_)) { o.end_ = nullptr; }
    Subscription& operator=(Subscription&& o) noexcept {
        if (this != &o) {
            reset();
            end_ = std::move(o.end_);
            o.end_ = nullptr;
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    void reset() {
        if (end_) end_();
        end_ = nullptr;
    }

  private:
    std::function<void()> end_;
};

template <class... Args>
class Signal {
  public:
    using Slot = std::function<void(const Args&...)>;

    [[nodiscard]] Subscription connect(Slot slot) {
        std::lock_guard lock(slots_->mutex);
        auto id = slots_->next++;
        slots_->map.emplace(id, std::make_shared<Slot>(std::move(slot)));
        std::weak_ptr<Slots> weak = slots_;
        return Subscription([weak, id] {
            if (auto s = weak.lock()) {
                std::lock_guard lock(s->mutex);
                s->map.erase(id);
            }
        });
    }

    void emit(const Args&... args) const {
        std::map<std::uint64_t, std::shared_ptr<Slot>> copy;
        {
            std::lock_guard lock(slots_->mutex);
            copy = slots_->map;
        }
        for (auto& [id, slot] : copy) (*slot)(args...);
    }

  private:
    struct Slots {
        std::mutex mutex;
        std::map<std::uint64_t, std::shared_ptr<Slot>> map;
        std::uint64_t next = 1;
    };
    std::shared_ptr<Slots> slots_ = std::make_shared<Slots>();
};

template <class T>
class Observable {
  public:
    Observable() = default;
    explicit Observable(T initial) : value_(std::move(initial)) {}

    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    // Stores the value and notifies observers (every set, even with an equal value).
    void set(T value) {
        {
            std::lock_guard lock(mutex_);
            value_ = value;
        }
        changed_.emit(value);
    }
    // Calls `observer` on every later change.
    [[nodiscard]] Subscription observe(std::function<void(const T&)> observer) {
        return changed_.connect(std::move(observer));
    }

  private:
    mutable std::mutex mutex_;
    T value_{};
    Signal<T> changed_;
};

}  // namespace nuvrel
