// Object identity and weak references.
//
// Every scene object, component and data asset derives from `Object` and owns a slot in a
// process-wide table of generational ids. `Ref<T>` is a weak handle: it never keeps its target
// alive, and its boolean test is the liveness test — false once the target is destroyed
// (immediately, or at the end of the frame in which `Destroy` was requested), and false for a
// default-constructed ref. Until a deferred destruction is carried out the target still tests
// alive. A stale ref can never alias a newer object: slots are reused with a new generation.
//
// The table is main-thread only. Dereferencing a dead ref throws `MissingReferenceError`
// rather than touching freed memory.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace eng {

class Object;

class MissingReferenceError : public std::logic_error {
  public:
    using std::logic_error::logic_error;
};

namespace detail {
constexpr uint32_t kNoSlot = 0xFFFFFFFFu;
/// One entry of the process-wide table of objects; slots are only ever added, never removed.
struct Slot {
    Object* ptr = nullptr;
    uint32_t gen = 1;
    uint32_t nextFree = kNoSlot;
};
// The table's storage and size, refreshed whenever a slot is added (object.cpp), so that a
// look-up is read inline.
inline const Slot* g_slotData = nullptr;
inline uint32_t g_slotCount = 0;
/// Looks up a live object; nullptr when the slot is free or has a newer generation.
inline Object* ResolveSlot(uint32_t slot, uint32_t gen) noexcept {
    if (slot >= g_slotCount) return nullptr;
    const Slot& s = g_slotData[slot];
    return s.gen == gen ? s.ptr : nullptr;
}
[[noreturn]] void ThrowMissing();
/// Grows with every destruction request and every destruction (object.cpp).
inline uint64_t g_destroyEpoch = 0;
}  // namespace detail

class Object {
  public:
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const std::string& name() const { return name_; }
    void SetName(std::string n) { name_ = std::move(n); }
    /// Unique for the lifetime of the process (slot and generation packed together).
    uint64_t GetInstanceID() const { return (static_cast<uint64_t>(gen_) << 32) | slot_; }
    uint32_t slot() const { return slot_; }
    uint32_t generation() const { return gen_; }
    /// True once destruction has been requested (deferred) or carried out.
    bool IsDestroyRequested() const { return destroyRequested_; }
    /// A count that grows whenever any object's destruction is requested or carried out: while
    /// it stands still, no `IsDestroyRequested` has changed and no object has gone, so code
    /// that checks many objects each step (physics, the board's ball list) checks them again
    /// only when it moved.
    static uint64_t DestroyEpoch() { return detail::g_destroyEpoch; }

  protected:
    Object();
    explicit Object(std::string name);
    /// Copies for data-asset cloning: a new slot, same name.
    Object(const Object& other, int /*cloneTag*/);

  private:
    friend class Scene;
    friend void MarkDestroyRequested(Object*);
    std::string name_;
    uint32_t slot_ = detail::kNoSlot;
    uint32_t gen_ = 0;
    bool destroyRequested_ = false;
};

void MarkDestroyRequested(Object* o);

template <class T>
class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}  // NOLINT
    Ref(T* p) {             // NOLINT: implicit, like a pointer
        if (p) {
            slot_ = static_cast<const Object*>(p)->slot();
            gen_ = static_cast<const Object*>(p)->generation();
        }
    }
    template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>>
    Ref(const Ref<U>& o) : Ref(o.get()) {}  // NOLINT

    /// The target, or nullptr when it is gone.
    T* get() const noexcept {
        Object* o = detail::ResolveSlot(slot_, gen_);
        return o ? static_cast<T*>(o) : nullptr;
    }
    explicit operator bool() const noexcept { return get() != nullptr; }
    T* operator->() const {
        T* p = get();
        if (!p) detail::ThrowMissing();
        return p;
    }
    T& operator*() const { return *operator->(); }
    void Reset() { slot_ = detail::kNoSlot; }
    /// True when both name the same object (alive or not).
    bool operator==(const Ref& o) const {
        return slot_ == o.slot_ && (slot_ == detail::kNoSlot || gen_ == o.gen_);
    }
    bool operator==(const T* p) const { return get() == p; }
    /// True when the ref was set to an object at some point, alive or not.
    bool WasAssigned() const { return slot_ != detail::kNoSlot; }
    /// Starts fetching the table entry that `get` reads (for a loop that will resolve many refs
    /// to objects spread over memory); changes nothing.
    void PrefetchSlot() const noexcept {
        if (slot_ < detail::g_slotCount) __builtin_prefetch(&detail::g_slotData[slot_]);
    }

  private:
    uint32_t slot_ = detail::kNoSlot;
    uint32_t gen_ = 0;
};

/// Liveness test for raw pointers kept only for a call: false for nullptr or a destroyed object.
bool IsAlive(const Object* o) noexcept;

}  // namespace eng
