// Events.
//
// `MulticastEvent<Args...>`: a list of handlers for static events. Subscribing and
// unsubscribing publish a new immutable handler list under a mutex, so an invocation in progress
// keeps walking the list it started with (taken under the same mutex), and subscription is safe
// from any thread. Invocation is main-thread.
//
// `UnityEvent<Args...>`: the click and value-changed events of interface widgets. It keeps two
// kinds of listener: persistent ones bound in data (target component + method, set by the
// loader) and runtime ones added by code. `RemoveAllListeners` removes only the runtime ones,
// as designers expect their bindings to survive code that resets its own handlers. Persistent
// calls run first, in data order, and are skipped when their target is gone.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/core/object.h"

namespace eng {

template <class... Args>
class MulticastEvent {
  public:
    using Handler = std::function<void(Args...)>;
    /// Returns a token for `Unsubscribe`.
    int Subscribe(Handler h) {
        int token = nextToken_.fetch_add(1) + 1;
        std::lock_guard<std::mutex> lock(mutex_);
        auto next = std::make_shared<List>(list_ ? *list_ : List{});
        next->push_back({token, std::move(h)});
        list_ = std::move(next);
        return token;
    }
    void Unsubscribe(int token) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!list_) return;
        auto next = std::make_shared<List>();
        for (auto& e : *list_)
            if (e.first != token) next->push_back(e);
        list_ = std::move(next);
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        list_ = nullptr;
    }
    void Invoke(Args... args) const {
        auto snapshot = Snapshot();
        if (!snapshot) return;
        for (auto& e : *snapshot)
            if (e.second) e.second(args...);
    }
    int count() const {
        auto s = Snapshot();
        return s ? static_cast<int>(s->size()) : 0;
    }

  private:
    using List = std::vector<std::pair<int, Handler>>;
    std::shared_ptr<const List> Snapshot() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return list_;
    }
    mutable std::mutex mutex_;
    std::shared_ptr<const List> list_;  // guarded by mutex_
    std::atomic<int> nextToken_{0};
};

template <class... Args>
class UnityEvent {
  public:
    using Listener = std::function<void(Args...)>;
    struct PersistentCall {
        Ref<Object> target;
        std::function<void(Object*, Args...)> call;
    };

    void AddListener(Listener l) { runtime_.push_back(std::move(l)); }
    /// Removes every listener added by code; data-bound ones stay.
    void RemoveAllListeners() { runtime_.clear(); }
    void AddPersistentListener(PersistentCall c) { persistent_.push_back(std::move(c)); }
    int GetPersistentEventCount() const { return static_cast<int>(persistent_.size()); }
    int GetRuntimeListenerCount() const { return static_cast<int>(runtime_.size()); }
    void Invoke(Args... args) {
        for (size_t i = 0; i < persistent_.size(); ++i) {
            auto& p = persistent_[i];
            if (Object* t = p.target.get())
                if (p.call) p.call(t, args...);
        }
        // Copy: a listener may add or remove listeners.
        auto listeners = runtime_;
        for (auto& l : listeners)
            if (l) l(args...);
    }

  private:
    std::vector<PersistentCall> persistent_;
    std::vector<Listener> runtime_;
};

using ButtonClickedEvent = UnityEvent<>;

}  // namespace eng
