// Errors that escape game code.
//
// The engine's rule: an exception that escapes a behaviour callback (creation, per-frame,
// destruction, contact and trigger handlers), a timed sequence or an engine module's step is
// never swallowed, and it never unwinds through the engine's own walks. The call site records it
// with `Record` and the engine goes on with the frame as if the failing callback had returned at
// the throw: every walk over behaviours, sequences and contacts completes, deferred destructions
// are carried out, and no coroutine frame is destroyed while it runs (a failed sequence ends, and
// so does every sequence waiting on it). The first error of a frame then leaves `Engine::Tick`
// (and so `Engine::Step`, `Engine::RunFor` and the window host) as the original exception, with
// its type and message: a `DataError` still names its file and field. Errors after the first in
// the same frame are only logged. An error recorded outside a frame (a direct call from the host,
// a scene's creation callbacks) leaves the next `Engine::LoadSceneNow` or `Engine::Tick`.
//
// Every exception counts, not only data errors: the game's own code throws none, so one that
// escapes means broken data, an exhausted resource or a bug, and carrying on could leave a round
// waiting for ever. Each recorded error is also written to the error log with the place it came
// from, e.g. "BrickManager: Update failed: ..." or "BrickManager: timed sequence failed: ...".
//
// Main thread only, like the rest of the engine.
#pragma once

#include <string_view>

namespace eng {

class Component;

namespace callback_error {

/// Records the exception being handled (call from inside a `catch` handler). `owner` and
/// `callback` name the place for the log line; `owner` may be null.
void Record(const Component* owner, std::string_view callback) noexcept;
/// True while a recorded error has not been raised yet.
bool Pending() noexcept;
/// Throws the first recorded error and forgets it; does nothing when none is pending.
void RethrowPending();
/// Forgets a pending error without raising it (it was logged when recorded).
void Discard() noexcept;

/// Runs `fn`, recording any exception that escapes it.
template <class F>
void Guard(const Component* owner, std::string_view callback, F&& fn) noexcept {
    try {
        fn();
    } catch (...) {
        Record(owner, callback);
    }
}

}  // namespace callback_error
}  // namespace eng
