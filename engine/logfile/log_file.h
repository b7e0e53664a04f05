// The game's log routing: every line of the engine log kept in a rotating log file, and the
// terminal shown the notices, warnings and errors (every line when verbose).
//
// The files are `<folder>/brickball.log` (the newest) and `brickball.1.log` ...
// `brickball.<N-1>.log` (older ones): when a line would take the newest file past its bound, the
// files move one name up, the oldest is removed and a new file starts, so the log never takes more
// than N files of the bound each (a single line longer than the bound gets a file of its own).
// That holds from the first line on: at opening, a file of the set over the bound (left by
// another program, or by a larger bound) is cut to its newest whole lines, which a line in the
// file says. The files are never written through a link: a link at one of their names is
// removed at opening (the link, never what it leads to), and so is one found at the newest
// file's name when a rotation opens it again; the log goes on in files of its own, and one
// warning, in the file and on the terminal, names the links. Every line is flushed as it is
// written, so a crash loses none. The file never stops the game:
// when it cannot be opened, or a write to it fails later (full disk), one warning goes to the
// terminal and the log goes on there alone.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "engine/core/log.h"

namespace eng {

/// Where the game keeps its log files: the "logs" folder of `Application::persistentDataPath()`.
std::string DefaultLogFolder();
/// The newest log file of `folder`.
std::string LogFilePath(const std::string& folder);

/// While it lives, the engine log's lines go to the log file and to the terminal; the sink it
/// replaced comes back when it is destroyed. A `LogCapture` made meanwhile takes every line as
/// before and hands them back to this routing when it ends.
class LogFile {
  public:
    struct Options {
        /// Folder of the files, made when missing; empty: `DefaultLogFolder()`.
        std::string folder;
        /// Bound of one file, in bytes (at least 1).
        std::size_t maxFileBytes = 1024 * 1024;
        /// Files kept, the newest one included (at least 1).
        std::size_t maxFiles = 3;
        /// Every line reaches the terminal too; otherwise notices, warnings and errors only.
        bool verbose = false;
        /// The terminal's sink.
        LogSink terminal = Debug::StderrSink;
    };

    explicit LogFile(Options options);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    /// The newest file, written or not.
    const std::string& path() const;
    /// True while lines reach the file (false once it could not be opened or written).
    bool writing() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
    LogSink previous_;
};

}  // namespace eng
