/*
 * Sends each log line to one replaceable sink, which starts as the stderr writer. LogCapture swaps
 * in a sink that records lines and puts the former one back when destroyed, so nested captures
 * must end in reverse order.
 */
#include "engine/core/log.h"

#include <cstdio>

namespace eng {

namespace {
// A function-local static is built on first use, so logging also works during static
// initialisation.
LogSink& CurrentSink() {
    static LogSink sink = Debug::StderrSink;
    return sink;
}
void Emit(LogLevel level, std::string_view line) {
    LogSink& s = CurrentSink();
    if (s) s(level, line);
}
}  // namespace

namespace Debug {
void Log(std::string_view line) {
    Emit(LogLevel::Info, line);
}
void LogNotice(std::string_view line) {
    Emit(LogLevel::Notice, line);
}
void LogWarning(std::string_view line) {
    Emit(LogLevel::Warning, line);
}
void LogError(std::string_view line) {
    Emit(LogLevel::Error, line);
}
LogSink SetSink(LogSink sink) {
    LogSink prev = std::move(CurrentSink());
    CurrentSink() = std::move(sink);
    return prev;
}
void StderrSink(LogLevel level, std::string_view line) {
    const char* tag = level == LogLevel::Warning ? "warning"
                      : level == LogLevel::Error ? "error"
                                                 : "info";
    // The view need not end in a zero byte, so its length is passed explicitly.
    std::fprintf(stderr, "[%s] %.*s\n", tag, static_cast<int>(line.size()), line.data());
}
}  // namespace Debug

LogCapture::LogCapture(bool echo) : echo_(echo) {
    previous_ = Debug::SetSink([this](LogLevel level, std::string_view line) {
        // The text is copied because the view may not outlive the call.
        entries_.push_back({level, std::string(line)});
        if (echo_ && previous_) previous_(level, line);
    });
}

LogCapture::~LogCapture() {
    Debug::SetSink(std::move(previous_));
}

int LogCapture::Count(LogLevel level, std::string_view line) const {
    int n = 0;
    for (const auto& e : entries_)
        if (e.level == level && e.line == line) ++n;
    return n;
}

// Counts lines, not occurrences: a line holding the fragment twice adds one, and an empty fragment
// matches every line.
int LogCapture::CountContaining(std::string_view fragment) const {
    int n = 0;
    for (const auto& e : entries_)
        if (e.line.find(fragment) != std::string::npos) ++n;
    return n;
}

int LogCapture::CountContaining(LogLevel level, std::string_view fragment) const {
    int n = 0;
    for (const auto& e : entries_)
        if (e.level == level && e.line.find(fragment) != std::string::npos) ++n;
    return n;
}

}  // namespace eng
