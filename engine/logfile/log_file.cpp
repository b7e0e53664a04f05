#include "engine/logfile/log_file.h"

#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/rotating_file_sink.h>

#include <exception>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <system_error>
#include <utility>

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
    std::mutex mutex;  // guards `file`, which the first failure drops
    std::shared_ptr<spdlog::sinks::rotating_file_sink_mt> file;

    /// Writes one line to the file and, when it passes the terminal's threshold (every line but
    /// plain info ones, or every line when verbose), to the terminal.
    /// A failing write drops the file and says so on the terminal, once.
    void Route(LogLevel level, std::string_view line) {
        std::string failure;
        {
            std::lock_guard<std::mutex> lock(mutex);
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
    std::error_code ec;
    std::filesystem::create_directories(options.folder, ec);
    if (ec) {
        failure = ec.message();
    } else {
        try {
            // spdlog counts the older files only: N files in all are the newest and N - 1 more.
            s.file = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
                s.path, options.maxFileBytes > 0 ? options.maxFileBytes : 1,
                options.maxFiles > 0 ? options.maxFiles - 1 : 0);
            s.file->set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%P] [%l] %v");
        } catch (const std::exception& e) {
            failure = e.what();
            s.file.reset();
        }
    }
    previous_ = Debug::SetSink(
        [state = state_](LogLevel level, std::string_view line) { state->Route(level, line); });
    if (!failure.empty()) s.Warn("opened", failure);
}

LogFile::~LogFile() {
    Debug::SetSink(std::move(previous_));
}

const std::string& LogFile::path() const {
    return state_->path;
}

bool LogFile::writing() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->file != nullptr;
}

}  // namespace eng
