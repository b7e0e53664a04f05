// Events.
//
// `MulticastEvent<Args...>`: a list of handlers for static events. Subscribing and
// unsubscribing publish a new immutable handler list by atomic compare-and-swap, so an
// invocation in progress keeps walking the list it started with, and subscription is safe from
// any thread. Invocation is main-thread.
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
        auto cur = list_.load();
        for (;;) {
            auto next = std::make_shared<List>(cur ? *cur : List{});
            next->push_back({token, h});
            if (list_.compare_exchange_weak(cur, std::shared_ptr<const List>(std::move(next))))
                return token;
        }
    }
    void Unsubscribe(int token) {
        auto cur = list_.load();
        for (;;) {
            if (!cur) return;
            auto next = std::make_shared<List>();
            for (auto& e : *cur)
                if (e.first != token) next->push_back(e);
            if (list_.compare_exchange_weak(cur, std::shared_ptr<const List>(std::move(next))))
                return;
        }
    }
    void Clear() { list_.store(nullptr); }
    void Invoke(Args... args) const {
        auto snapshot = list_.load();
        if (!snapshot) return;
        for (auto& e : *snapshot)
            if (e.second) e.second(args...);
    }
    int count() const {
        auto s = list_.load();
        return s ? static_cast<int>(s->size()) : 0;
    }

  private:
    using List = std::vector<std::pair<int, Handler>>;
    std::atomic<std::shared_ptr<const List>> list_;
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
