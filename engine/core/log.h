// The engine log: info, notice, warning and error lines. A notice is information that the user
// asked for (a report that an environment variable turns on): the game's terminal shows it
// whatever the verbosity, where plain info lines show only when verbose.
//
// Lines go to the current sink (stderr by default; the game's executable installs the log
// file's routing of engine/logfile/). Tests install a capturing sink with `LogCapture`, which
// restores the previous sink when it goes out of scope. The log is
// main-thread only, like the rest of the engine. Never log secrets.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

enum class LogLevel { Info, Notice, Warning, Error };

using LogSink = std::function<void(LogLevel, std::string_view)>;

namespace Debug {
void Log(std::string_view line);
/// An information line that the terminal always shows (see the file comment).
void LogNotice(std::string_view line);
void LogWarning(std::string_view line);
void LogError(std::string_view line);
/// Replaces the sink; returns the previous one. An empty sink discards every line.
LogSink SetSink(LogSink sink);
/// The default sink: writes "[info] line" (a notice too), "[warning] line" and "[error] line"
/// to stderr.
void StderrSink(LogLevel level, std::string_view line);
}  // namespace Debug

/// Captures every log line while it lives; restores the previous sink when destroyed.
class LogCapture {
  public:
    struct Entry {
        LogLevel level;
        std::string line;
    };
    /// When `echo` is true, lines are also passed on to the previous sink.
    explicit LogCapture(bool echo = false);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<Entry>& entries() const { return entries_; }
    /// Number of lines at `level` equal to `line`.
    int Count(LogLevel level, std::string_view line) const;
    /// Number of lines at any level that contain `fragment`.
    int CountContaining(std::string_view fragment) const;
    /// Number of lines at `level` that contain `fragment`.
    int CountContaining(LogLevel level, std::string_view fragment) const;
    bool Contains(std::string_view fragment) const { return CountContaining(fragment) > 0; }
    void Clear() { entries_.clear(); }

  private:
    std::vector<Entry> entries_;
    LogSink previous_;
    bool echo_;
};

}  // namespace eng
