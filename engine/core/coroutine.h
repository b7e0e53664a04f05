// Timed sequences: C++20 coroutines run by the engine's scheduler on a behaviour.
//
// A method returning `Coroutine` is a sequence body. Creating it runs nothing; starting it with
// `Behaviour::StartCoroutine` runs the body at once up to its first wait. Waits:
//   co_await WaitForNextFrame{};            resumes in the sequence pass of the next frame
//   co_await WaitForSeconds{s};             s seconds of game time (stands still at time scale 0)
//   co_await WaitForSecondsRealtime{s};     s seconds of real time
//   co_await WaitForFixedStep{};            resumes in the next fixed physics step, after the
//                                           fixed updates and before the physics world steps
//                                           (the world's clock: a sequence counted in these
//                                           is the same whatever the frames' steps and the
//                                           time scale are; none run at time scale 0)
//   co_await OtherCo();                     starts a nested sequence on the same behaviour and
//   co_await handle;                        resumes when it ends (at once if it ends at start)
// Timed waits resume in the first sequence pass, at least one frame later, in which the clock
// has reached the target.
//
// A sequence stops when its behaviour is disabled, its object deactivated or destroyed, or its
// behaviour stops it or all of its sequences. A stopped sequence never runs again. Stopping is
// safe from inside the sequence itself (or from code it calls): a frame is never destroyed
// while it executes; it is marked and freed after it next suspends or returns.
// An outer sequence waiting on a nested one that is stopped stays waiting until it is stopped.
//
// An exception that escapes a sequence body ends that sequence and every sequence waiting on it
// (outwards through the nesting); it is recorded by engine/core/callback_error.h and leaves the
// frame's `Engine::Tick` once the frame is over. It is never swallowed.
//
// `SequenceHandle` is a weak id of a started sequence; it tests false once the sequence has
// ended or been stopped. Its `CurrentWait` reports what the sequence waits on now.
#pragma once

#include <cstdint>
#include <exception>
#include <utility>
#include <vector>

#include "engine/core/coroutine_support.h"

namespace eng {

class Behaviour;
class Scheduler;

struct WaitForNextFrame {};
struct WaitForSeconds {
    float seconds = 0;
};
struct WaitForSecondsRealtime {
    float seconds = 0;
};
struct WaitForFixedStep {};

enum class WaitKind : uint8_t { None, NextFrame, GameTime, RealTime, Sequence, FixedStep };

class SequenceHandle {
  public:
    SequenceHandle() = default;
    /// True while the sequence is running or waiting (not ended, not stopped).
    explicit operator bool() const;
    bool operator==(const SequenceHandle&) const = default;
    WaitKind CurrentWait() const;
    /// The nested sequence this one waits on, when `CurrentWait()` is `Sequence`.
    SequenceHandle WaitingOn() const;
    /// Engine internal: a handle from a scheduler slot and generation.
    static SequenceHandle FromSlot(uint32_t s, uint32_t g) { return SequenceHandle(s, g); }

  private:
    friend class Scheduler;
    friend class Coroutine;
    SequenceHandle(uint32_t s, uint32_t g) : slot_(s), gen_(g) {}
    uint32_t slot_ = 0xFFFFFFFFu;
    uint32_t gen_ = 0;
};

class Coroutine {
  public:
    struct promise_type;
    using Handle = coro::coroutine_handle<promise_type>;

    struct promise_type {
        Coroutine get_return_object() { return Coroutine(Handle::from_promise(*this)); }
        coro::suspend_always initial_suspend() noexcept { return {}; }
        coro::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept;

        // Scheduler bookkeeping.
        Behaviour* owner = nullptr;
        promise_type* ownerPrev = nullptr;
        promise_type* ownerNext = nullptr;
        double waitUntil = 0;
        int waitFrame = 0;
        uint32_t slot = 0xFFFFFFFFu;
        uint32_t gen = 0;
        SequenceHandle waitingOn;
        SequenceHandle parent;
        WaitKind wait = WaitKind::None;
        bool running = false;
        bool stopped = false;
        bool released = false;
        bool failed = false;  // an exception escaped the body
    };

    Coroutine() = default;
    Coroutine(Coroutine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Coroutine& operator=(Coroutine&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    ~Coroutine() {
        if (h_) h_.destroy();
    }
    bool valid() const { return static_cast<bool>(h_); }
    /// Transfers the frame to the scheduler.
    Handle Release() { return std::exchange(h_, {}); }

    // Awaiting a Coroutine inside another starts it nested on the same behaviour.
    bool await_ready() const noexcept { return !h_; }
    bool await_suspend(Handle outer);
    void await_resume() const noexcept {}

  private:
    explicit Coroutine(Handle h) : h_(h) {}
    Handle h_;
};

// Awaiter plumbing for the wait types. Each records the wait in the awaiting promise and
// suspends; the scheduler resumes it.
namespace detail {
void SetWait(Coroutine::promise_type& p, WaitKind kind, float seconds);
bool AwaitHandle(Coroutine::promise_type& outer, SequenceHandle inner);
template <class W>
struct WaitAwaiter {
    W w;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Coroutine::Handle h) noexcept {
        if constexpr (std::is_same_v<W, WaitForNextFrame>) {
            SetWait(h.promise(), WaitKind::NextFrame, 0);
        } else if constexpr (std::is_same_v<W, WaitForFixedStep>) {
            SetWait(h.promise(), WaitKind::FixedStep, 0);
        } else if constexpr (std::is_same_v<W, WaitForSeconds>) {
            SetWait(h.promise(), WaitKind::GameTime, w.seconds);
        } else {
            SetWait(h.promise(), WaitKind::RealTime, w.seconds);
        }
    }
    void await_resume() const noexcept {}
};
struct HandleAwaiter {
    SequenceHandle inner;
    bool await_ready() const noexcept { return !inner; }
    bool await_suspend(Coroutine::Handle h) { return AwaitHandle(h.promise(), inner); }
    void await_resume() const noexcept {}
};
}  // namespace detail

inline detail::WaitAwaiter<WaitForNextFrame> operator co_await(WaitForNextFrame w) {
    return {w};
}
inline detail::WaitAwaiter<WaitForFixedStep> operator co_await(WaitForFixedStep w) {
    return {w};
}
inline detail::WaitAwaiter<WaitForSeconds> operator co_await(WaitForSeconds w) {
    return {w};
}
inline detail::WaitAwaiter<WaitForSecondsRealtime> operator co_await(WaitForSecondsRealtime w) {
    return {w};
}
inline detail::HandleAwaiter operator co_await(SequenceHandle h) {
    return {h};
}

/// Runs every started sequence. Owned by the engine; one per engine.
class Scheduler {
  public:
    Scheduler();
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    static Scheduler* current();

    /// Starts `co` on `owner`, running it at once up to its first wait.
    SequenceHandle Start(Behaviour* owner, Coroutine co);
    /// Stops one sequence; harmless for an ended or stopped one.
    void Stop(SequenceHandle h);
    /// Stops every sequence of `owner`.
    void StopAll(Behaviour* owner);
    /// Stops `h` and every sequence waiting on it, outwards (a nested sequence failed).
    void FailChain(SequenceHandle h);
    /// The sequence pass of one frame: resumes every sequence whose wait is over.
    void ResumeReady();
    /// The sequence pass of one fixed step: resumes every sequence that waits for a fixed step
    /// and began its wait before this step.
    void ResumeFixedStep();
    /// Frees frames of ended and stopped sequences that are not executing.
    void Sweep();
    /// Number of live (running or waiting) sequences.
    int LiveCount() const { return live_; }

    Coroutine::promise_type* Lookup(SequenceHandle h) const;

  private:
    friend class Coroutine;
    friend bool detail::AwaitHandle(Coroutine::promise_type&, SequenceHandle);
    friend void detail::SetWait(Coroutine::promise_type&, WaitKind, float);
    // The wait is mirrored in the slot so the sequence pass reads one contiguous array and
    // touches a coroutine frame only when it resumes it.
    struct Slot {
        Coroutine::Handle h;
        double waitUntil = 0;
        int waitFrame = 0;
        uint32_t gen = 1;
        uint32_t nextFree = 0xFFFFFFFFu;
        WaitKind wait = WaitKind::None;
    };
    bool IsReady(const Slot& s) const;
    SequenceHandle Adopt(Behaviour* owner, Coroutine::Handle h);
    void Resume(Coroutine::promise_type& p);
    void Unlink(Coroutine::promise_type& p);

    void Release(Coroutine::promise_type& p);
    void Bury(Coroutine::promise_type& p);

    std::vector<Slot> slots_;
    uint32_t freeHead_ = 0xFFFFFFFFu;
    std::vector<SequenceHandle> order_;  // live sequences in start order (may hold stale ids)
    std::vector<Coroutine::Handle> graveyard_;  // ended or stopped frames not yet freed
    bool dirty_ = false;
    int live_ = 0;
    Scheduler* previous_ = nullptr;
};

}  // namespace eng
