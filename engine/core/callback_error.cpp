/*
 * Keeps the first exception that escapes game code in one global slot until the engine is ready to
 * throw it. `Record` fills the slot and logs; `RethrowPending` empties it by throwing, `Discard`
 * by dropping the error. While the slot is full, later errors reach only the log.
 */
#include "engine/core/callback_error.h"

#include <exception>
#include <string>

#include "engine/core/component.h"
#include "engine/core/log.h"

namespace eng::callback_error {

namespace {
std::exception_ptr g_pending;
}

void Record(const Component* owner, std::string_view callback) noexcept {
    std::exception_ptr error = std::current_exception();
    if (!error) return;
    if (!g_pending) g_pending = error;
    try {
        std::string line;
        if (owner) {
            line += owner->TypeName();
            line += ": ";
        }
        line += callback;
        line += " failed: ";
        // Rethrowing gives access to the message behind an `exception_ptr`; both handlers keep it
        // inside this `noexcept` function.
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            line += e.what();
        } catch (...) {
            line += "an exception of unknown type";
        }
        Debug::LogError(line);
    } catch (...) {
        // The log line is a courtesy; the error itself is kept above.
    }
}

bool Pending() noexcept {
    return static_cast<bool>(g_pending);
}

void RethrowPending() {
    if (!g_pending) return;
    std::exception_ptr error = std::move(g_pending);
    // Emptied before the throw, so a handler further up can record a new error.
    g_pending = nullptr;
    std::rethrow_exception(error);
}

void Discard() noexcept {
    g_pending = nullptr;
}

}  // namespace eng::callback_error
