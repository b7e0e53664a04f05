#include "engine/logfile/log_file.h"

#include <fcntl.h>
#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/core/application.h"

namespace eng {

namespace {
spdlog::level::level_enum FileLevel(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
        case LogLevel::Notice:
            return spdlog::level::info;
        case LogLevel::Warning:
            return spdlog::level::warn;
        case LogLevel::Error:
            break;
    }
    return spdlog::level::err;
}
namespace fs = std::filesystem;

/// The name of the set's file `index` (0: the newest), as the rotating sink names them.
fs::path SetFileName(const fs::path& newest, std::size_t index) {
    if (index == 0) return newest;
    return newest.parent_path() /
           (newest.stem().string() + "." + std::to_string(index) + newest.extension().string());
}

/// Removes a link at `file` (the link only, never what it leads to); returns a note naming
/// both, or the empty text when `file` is no link.
std::string RemoveLink(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(file, ec))) return "";
    const fs::path target = fs::read_symlink(file, ec);
    std::string note = file.filename().string() + " -> " + (ec ? "?" : target.string());
    if (!fs::remove(file, ec) || ec) note += " (cannot be removed: " + ec.message() + ")";
    return note;
}

/// Keeps the newest whole lines of the regular file `file` that fit in `bound` bytes, when it
/// holds more. The cut copy is written to a new file of its own and renamed over the old one, so
/// nothing is written through a link and a crash leaves one of the two. Returns a note when it
/// cut the file.
std::string CutToBound(const fs::path& file, std::size_t bound) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(file, ec))) return "";
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec || size <= bound) return "";
    // One byte more than the bound, to know whether the kept part starts a line.
    std::string tail(bound + 1, '\0');
    {
        std::ifstream in(file, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(size - bound - 1));
        if (!in.read(tail.data(), static_cast<std::streamsize>(tail.size())))
            return file.filename().string() + " is over the bound and cannot be read";
    }
    const std::size_t newline = tail.find('\n');
    const std::string kept = newline == std::string::npos ? "" : tail.substr(newline + 1);
    // Built by appending: GCC's -O2 takes "." + string for an overlapping copy (-Wrestrict).
    std::string tempName = ".";
    tempName += file.filename().string();
    tempName += ".XXXXXX";
    std::string temp = (file.parent_path() / tempName).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return file.filename().string() + " is over the bound and cannot be cut";
    bool written = true;
    for (std::size_t done = 0; written && done < kept.size();) {
        const ssize_t n = ::write(fd, kept.data() + done, kept.size() - done);
        written = n > 0;
        if (written) done += static_cast<std::size_t>(n);
    }
    written = ::close(fd) == 0 && written;
    if (!written || std::rename(temp.c_str(), file.c_str()) != 0) {
        ::unlink(temp.c_str());
        return file.filename().string() + " is over the bound and cannot be cut";
    }
    return file.filename().string() + " held " + std::to_string(size) +
           " bytes, over the bound; its newest lines are kept";
}
}  // namespace

std::string DefaultLogFolder() {
    return (std::filesystem::path(Application::persistentDataPath()) / "logs").string();
}

std::string LogFilePath(const std::string& folder) {
    return (std::filesystem::path(folder) / "brickball.log").string();
}

struct LogFile::State {
    std::string path;
    bool verbose = false;
    LogSink terminal;
    std::mutex mutex;  // guards `file`, which the first failure drops, and `links`
    std::shared_ptr<spdlog::sinks::rotating_file_sink_mt> file;
    /// Links found at the newest file's name when the sink opened it (the sink's own thread,
    /// under `mutex`): said on the next line.
    std::vector<std::string> links;

    /// Writes one line to the file and, when it passes the terminal's threshold (every line but
    /// plain info ones, or every line when verbose), to the terminal.
    /// A failing write drops the file and says so on the terminal, once.
    void Route(LogLevel level, std::string_view line) {
        std::string failure;
        std::vector<std::string> replaced;
        {
            std::lock_guard<std::mutex> lock(mutex);
            replaced.swap(links);
            if (file) {
                try {
                    const spdlog::details::log_msg msg(
                        spdlog::source_loc{}, spdlog::string_view_t{}, FileLevel(level),
                        spdlog::string_view_t(line.data(), line.size()));
                    file->log(msg);
                    file->flush();
                } catch (const std::exception& e) {
                    failure = e.what();
                    if (failure.empty()) failure = "unknown error";
                    file.reset();
                }
            }
        }
        if (!failure.empty()) Warn("written", failure);
        if (terminal && (verbose || level != LogLevel::Info)) terminal(level, line);
        if (!replaced.empty()) SayLinksReplaced(replaced);
    }

    /// One warning, in the file and on the terminal, for the links removed at the set's names.
    void SayLinksReplaced(const std::vector<std::string>& notes) {
        std::string list;
        for (const std::string& n : notes) list += (list.empty() ? "" : ", ") + n;
        Route(LogLevel::Warning,
              "The log file " + path + ": links at its names are removed, never followed (" + list +
                  "); what they lead to is left as it was, and the log goes on in files "
                  "of its own");
    }

    void Warn(const char* what, const std::string& why) const {
        if (terminal)
            terminal(LogLevel::Warning, "The log file " + path + " cannot be " + what + " (" + why +
                                            "); the log goes on in the terminal only");
    }
};

LogFile::LogFile(Options options) : state_(std::make_shared<State>()) {
    State& s = *state_;
    if (options.folder.empty()) options.folder = DefaultLogFolder();
    s.path = LogFilePath(options.folder);
    s.verbose = options.verbose;
    s.terminal = std::move(options.terminal);
    std::string failure;
    std::vector<std::string> opening;  // what opening did to the set, for the file's first lines
    std::error_code ec;
    std::filesystem::create_directories(options.folder, ec);
    if (ec) {
        failure = ec.message();
    } else {
        // The set keeps to its bounds from its first line on, and is never written through a
        // link: links at its names go (and, when the sink opens the newest file again after a
        // rotation, a link found there goes too), and a file over the bound keeps its newest
        // lines.
        const std::size_t bound = options.maxFileBytes > 0 ? options.maxFileBytes : 1;
        const std::size_t files = options.maxFiles > 0 ? options.maxFiles : 1;
        for (std::size_t i = 0; i < files; ++i) {
            const fs::path name = SetFileName(s.path, i);
            if (std::string note = RemoveLink(name); !note.empty()) s.links.push_back(note);
            if (std::string note = CutToBound(name, bound); !note.empty()) opening.push_back(note);
        }
        try {
            spdlog::file_event_handlers handlers;
            std::weak_ptr<State> weak = state_;
            handlers.before_open = [weak](const spdlog::filename_t& name) {
                if (auto state = weak.lock()) {
                    if (std::string note = RemoveLink(name); !note.empty())
                        state->links.push_back(note);
                }
            };
            // spdlog counts the older files only: N files in all are the newest and N - 1 more.
            s.file = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
                s.path, bound, files - 1, false, handlers);
            s.file->set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%P] [%l] %v");
        } catch (const std::exception& e) {
            failure = e.what();
            s.file.reset();
        }
    }
    previous_ = Debug::SetSink(
        [state = state_](LogLevel level, std::string_view line) { state->Route(level, line); });
    if (!failure.empty()) s.Warn("opened", failure);
    for (const std::string& note : opening)
        s.Route(LogLevel::Info, "The log file " + s.path + ": " + note);
    std::vector<std::string> links;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        links.swap(s.links);
    }
    if (!links.empty()) s.SayLinksReplaced(links);
}

// Nested instances must be destroyed in reverse order of creation, since each restores the sink it
// found.
LogFile::~LogFile() {
    Debug::SetSink(std::move(previous_));
}

const std::string& LogFile::path() const {
    return state_->path;
}

bool LogFile::writing() const {
    // `Route` may drop the file on another thread, so the pointer is read under the same mutex.
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->file != nullptr;
}

}  // namespace eng
