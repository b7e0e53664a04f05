/*
 * Runs timed sequences as coroutines, each held in a numbered slot and linked into its owner's
 * list. Starting one runs its body to the first wait; the wait is recorded in the promise and
 * copied to the slot, and the per-frame and fixed-step walks resume those whose wait is over. A
 * sequence that ends resumes the one waiting on it, while one that fails stops the whole chain
 * above it. Ended frames go to a graveyard and are destroyed only in the sweep after a walk, so a
 * promise stays readable until then.
 */
#include "engine/core/coroutine.h"

#include <string>

#include "engine/core/callback_error.h"
#include "engine/core/component.h"
#include "engine/core/log.h"
#include "engine/core/time.h"

namespace eng {

namespace {
Scheduler* g_scheduler = nullptr;
}

void Coroutine::promise_type::unhandled_exception() noexcept {
    // The sequence ends here (final suspend follows); the scheduler ends the ones waiting on it.
    failed = true;
    // The owner is null here when the sequence was stopped while running, since stopping unlinks
    // it; `Record` accepts that.
    callback_error::Record(owner, "timed sequence");
}

SequenceHandle::operator bool() const {
    Scheduler* s = Scheduler::current();
    return s && s->Lookup(*this) != nullptr;
}

WaitKind SequenceHandle::CurrentWait() const {
    Scheduler* s = Scheduler::current();
    auto* p = s ? s->Lookup(*this) : nullptr;
    return p ? p->wait : WaitKind::None;
}

SequenceHandle SequenceHandle::WaitingOn() const {
    Scheduler* s = Scheduler::current();
    auto* p = s ? s->Lookup(*this) : nullptr;
    return p && p->wait == WaitKind::Sequence ? p->waitingOn : SequenceHandle{};
}

bool Coroutine::await_suspend(Handle outer) {
    Scheduler* s = Scheduler::current();
    Behaviour* owner = outer.promise().owner;
    if (!s || !owner) return false;
    // The inner frame stays allocated until the scheduler's next sweep, which never runs inside
    // a start, so its outcome can be read after a start that ran it to its end.
    const promise_type& innerPromise = h_.promise();
    SequenceHandle inner = s->Start(owner, std::move(*this));
    if (innerPromise.failed) {
        // A nested sequence that failed at once ends the awaiting one too, which suspends here
        // and is freed by the scheduler once its resume returns.
        s->FailChain(SequenceHandle::FromSlot(outer.promise().slot, outer.promise().gen));
        return true;
    }
    // If the inner sequence already ran to its end, its handle is stale and the outer body goes on
    // without suspending.
    return detail::AwaitHandle(outer.promise(), inner);
}

namespace detail {
void SetWait(Coroutine::promise_type& p, WaitKind kind, float seconds) {
    p.wait = kind;
    // `IsReady` wants a later frame than this one, so even a wait of 0 seconds lasts until the
    // next frame.
    p.waitFrame = Time::frameCount();
    if (kind == WaitKind::GameTime) p.waitUntil = Time::timeAsDouble() + seconds;
    if (kind == WaitKind::RealTime) p.waitUntil = Time::realtimeSinceStartupAsDouble() + seconds;
    if (kind == WaitKind::FixedStep) p.waitUntil = static_cast<double>(Time::fixedStepCount());
    // A released sequence no longer owns its slot, which may already hold another one, so only its
    // promise is written.
    if (Scheduler* s = Scheduler::current(); s && p.slot < s->slots_.size() && !p.released) {
        Scheduler::Slot& sl = s->slots_[p.slot];
        sl.wait = kind;
        sl.waitFrame = p.waitFrame;
        sl.waitUntil = p.waitUntil;
    }
}

bool AwaitHandle(Coroutine::promise_type& outer, SequenceHandle inner) {
    Scheduler* s = Scheduler::current();
    Coroutine::promise_type* ip = s ? s->Lookup(inner) : nullptr;
    if (!ip) return false;  // already ended: go on without suspending
    outer.wait = WaitKind::Sequence;
    outer.waitingOn = inner;
    outer.waitFrame = Time::frameCount();
    // The outer sequence may have been stopped while the inner one started; its slot must then be
    // left alone.
    if (!outer.released) s->slots_[outer.slot].wait = WaitKind::Sequence;
    ip->parent = SequenceHandle::FromSlot(outer.slot, outer.gen);
    return true;
}
}  // namespace detail

Scheduler::Scheduler() : previous_(g_scheduler) {
    // The newest scheduler is the current one and its destructor puts the previous one back, so
    // nested schedulers must be destroyed in reverse order.
    g_scheduler = this;
    slots_.reserve(1024);
    order_.reserve(1024);
    graveyard_.reserve(256);
}

Scheduler::~Scheduler() {
    for (auto& s : slots_)
        if (s.h) s.h.destroy();
    for (auto h : graveyard_) h.destroy();
    g_scheduler = previous_;
}

Scheduler* Scheduler::current() {
    return g_scheduler;
}

Coroutine::promise_type* Scheduler::Lookup(SequenceHandle h) const {
    if (h.slot_ >= slots_.size()) return nullptr;
    const Slot& s = slots_[h.slot_];
    // The generation tells a slot's present sequence from earlier ones: a handle to slot 5,
    // generation 2, finds nothing once a release has raised the slot to 3.
    return s.gen == h.gen_ && s.h ? &s.h.promise() : nullptr;
}

SequenceHandle Scheduler::Adopt(Behaviour* owner, Coroutine::Handle h) {
    uint32_t idx;
    if (freeHead_ != 0xFFFFFFFFu) {
        idx = freeHead_;
        freeHead_ = slots_[idx].nextFree;
    } else {
        idx = static_cast<uint32_t>(slots_.size());
        slots_.push_back({});
    }
    Slot& s = slots_[idx];
    s.h = h;
    s.wait = WaitKind::None;
    auto& p = h.promise();
    p.slot = idx;
    p.gen = s.gen;
    p.owner = owner;
    p.ownerNext = owner->seqHead_;
    if (owner->seqHead_) owner->seqHead_->ownerPrev = &p;
    owner->seqHead_ = &p;
    SequenceHandle handle(idx, s.gen);
    // Appended in start order, which is the order the walks resume in.
    order_.push_back(handle);
    ++live_;
    return handle;
}

void Scheduler::Unlink(Coroutine::promise_type& p) {
    if (!p.owner) return;
    if (p.ownerPrev)
        p.ownerPrev->ownerNext = p.ownerNext;
    else
        p.owner->seqHead_ = p.ownerNext;
    if (p.ownerNext) p.ownerNext->ownerPrev = p.ownerPrev;
    p.ownerPrev = p.ownerNext = nullptr;
    // A null owner marks the promise as unlinked, so a second call does nothing.
    p.owner = nullptr;
}

// Takes the sequence out of its slot and its owner's list, which makes its handles stale at once.
// The coroutine frame itself lives on until it is buried and swept.
void Scheduler::Release(Coroutine::promise_type& p) {
    if (p.released) return;
    p.released = true;
    Unlink(p);
    Slot& s = slots_[p.slot];
    s.h = {};
    // Skips 0 when the counter wraps, so a reused slot never has generation 0.
    if (++s.gen == 0) s.gen = 1;
    s.nextFree = freeHead_;
    freeHead_ = p.slot;
    --live_;
    dirty_ = true;
}

void Scheduler::Bury(Coroutine::promise_type& p) {
    graveyard_.push_back(Coroutine::Handle::from_promise(p));
}

SequenceHandle Scheduler::Start(Behaviour* owner, Coroutine co) {
    if (!co.valid() || !owner) return {};
    SequenceHandle h = Adopt(owner, co.Release());
    // The body may end within this call, in which case the returned handle is already stale.
    Resume(slots_[h.slot_].h.promise());
    return h;
}

void Scheduler::Resume(Coroutine::promise_type& p) {
    auto h = Coroutine::Handle::from_promise(p);
    SequenceHandle self(p.slot, p.gen);
    p.wait = WaitKind::None;
    slots_[p.slot].wait = WaitKind::None;
    p.running = true;
    h.resume();
    p.running = false;
    if (p.stopped) {
        // `Stop` leaves the frame of a running sequence unburied, because only here, after the
        // resume has returned, is it suspended.
        Bury(p);  // already released by Stop
        if (p.failed) FailChain(p.parent);
        return;
    }
    if (h.done()) {
        SequenceHandle parent = p.parent;
        bool failed = p.failed;
        Release(p);
        Bury(p);
        if (failed) {
            FailChain(parent);
            return;
        }
        if (Coroutine::promise_type* q = Lookup(parent)) {
            // The waiting sequence goes on in the same call, with no frame lost between the end of
            // the inner one and its next line. The checks make sure it still waits on this very
            // sequence.
            if (!q->running && q->wait == WaitKind::Sequence && q->waitingOn == self) Resume(*q);
        }
    }
}

void Scheduler::Stop(SequenceHandle h) {
    Coroutine::promise_type* p = Lookup(h);
    if (!p || p->stopped) return;
    p->stopped = true;
    Release(*p);
    if (!p->running) Bury(*p);
}

// Climbs from a sequence to the one waiting on it, stopping each: if C fails while B waits on C
// and A on B, it is called with B and stops B, then A.
void Scheduler::FailChain(SequenceHandle h) {
    while (Coroutine::promise_type* p = Lookup(h)) {
        SequenceHandle next = p->parent;
        Stop(h);
        h = next;
    }
}

void Scheduler::StopAll(Behaviour* owner) {
    if (!owner) return;
    while (Coroutine::promise_type* p = owner->seqHead_) Stop(SequenceHandle(p->slot, p->gen));
}

// Waits on another sequence or on a fixed step are never ready here: the first is resumed by the
// inner sequence's end, the second by `ResumeFixedStep`.
bool Scheduler::IsReady(const Slot& p) const {
    if (Time::frameCount() <= p.waitFrame) return false;
    switch (p.wait) {
        case WaitKind::NextFrame:
            return true;
        case WaitKind::GameTime:
            return Time::timeAsDouble() >= p.waitUntil;
        case WaitKind::RealTime:
            return Time::realtimeSinceStartupAsDouble() >= p.waitUntil;
        default:
            return false;
    }
}

void Scheduler::ResumeReady() {
    // Read once, so sequences started during the walk are not visited until the next one. Entries
    // are removed only in the sweep, so the indices stay good.
    const size_t n = order_.size();
    for (size_t i = 0; i < n; ++i) {
        SequenceHandle h = order_[i];
        const Slot& s = slots_[h.slot_];
        if (s.gen != h.gen_ || !s.h || !IsReady(s)) continue;
        // The promise lives in the coroutine frame, so `p` survives a resumed body that starts
        // sequences and makes `slots_` grow; `s` may not, and is not used after the resume.
        Coroutine::promise_type& p = s.h.promise();
        if (!p.running) Resume(p);
    }
    Sweep();
}

void Scheduler::ResumeFixedStep() {
    const double step = static_cast<double>(Time::fixedStepCount());
    const size_t n = order_.size();
    for (size_t i = 0; i < n; ++i) {
        SequenceHandle h = order_[i];
        const Slot& s = slots_[h.slot_];
        // Strictly less: a wait begun at step count 7 ends when the count reads 8, not in the same
        // step.
        if (s.gen != h.gen_ || !s.h || s.wait != WaitKind::FixedStep || !(s.waitUntil < step))
            continue;
        Coroutine::promise_type& p = s.h.promise();
        if (!p.running) Resume(p);
    }
    Sweep();
}

void Scheduler::Sweep() {
    if (!graveyard_.empty()) {
        size_t w = 0;
        for (size_t i = 0; i < graveyard_.size(); ++i) {
            auto h = graveyard_[i];
            if (h.promise().running)
                graveyard_[w++] = h;  // still executing: free later
            else
                h.destroy();
        }
        graveyard_.resize(w);
    }
    if (dirty_) {
        size_t w = 0;
        for (size_t i = 0; i < order_.size(); ++i)
            if (Lookup(order_[i])) order_[w++] = order_[i];
        order_.resize(w);
        dirty_ = false;
    }
}

}  // namespace eng
