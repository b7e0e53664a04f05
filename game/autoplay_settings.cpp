#include "game/autoplay_settings.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/core/log.h"
#include "engine/services/prefs.h"

namespace game {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "brickball-autoplay-";
constexpr std::size_t kUniqueChars = 6;  // mkdtemp's XXXXXX

/// The pid in a folder name of the autoplay's pattern (`<prefix><pid>-XXXXXX`), or 0.
pid_t PidOfName(std::string_view name) {
    if (name.substr(0, kPrefix.size()) != kPrefix) return 0;
    name.remove_prefix(kPrefix.size());
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos || name.size() - dash - 1 != kUniqueChars) return 0;
    for (char c : name.substr(dash + 1)) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!plain) return 0;
    }
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + dash, pid);
    if (ec != std::errc() || end != name.data() + dash || pid <= 0) return 0;
    return pid;
}

/// The pid in a file name that earlier builds gave the autoplay's store in the temporary folder
/// (`<prefix><pid>.db`, with SQLite's `-wal`, `-shm` and `-journal` beside it), or 0.
pid_t PidOfEarlierName(std::string_view name) {
    if (name.substr(0, kPrefix.size()) != kPrefix) return 0;
    name.remove_prefix(kPrefix.size());
    const std::size_t dot = name.find(".db");
    if (dot == std::string_view::npos) return 0;
    const std::string_view rest = name.substr(dot + 3);
    if (!rest.empty() && rest != "-wal" && rest != "-shm" && rest != "-journal") return 0;
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + dot, pid);
    if (ec != std::errc() || end != name.data() + dot || pid <= 0) return 0;
    return pid;
}

/// True when no process has `pid` (a pid that one still has may be the run's).
bool PidIsGone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

/// Removes an earlier build's store file of a run that is gone: a plain file of this user's only,
/// never a link or what it leads to.
bool RemoveEarlierStoreFile(const fs::path& file, pid_t pid) {
    if (pid == ::getpid() || !PidIsGone(pid)) return false;
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    return ::unlink(file.c_str()) == 0;
}

/// Opens `folder` (not through a link) and takes its lock without waiting: the descriptor, or -1
/// when it is no folder of this user's or another process holds the lock.
int LockFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int RemoveStaleAutoplayFolders(const fs::path& tempRoot) {
    int removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(tempRoot, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path folder = it->path();
        if (const pid_t earlier = PidOfEarlierName(folder.filename().native())) {
            if (RemoveEarlierStoreFile(folder, earlier)) ++removed;
            continue;
        }
        const pid_t pid = PidOfName(folder.filename().native());
        if (pid == 0 || pid == ::getpid()) continue;
        std::error_code statError;
        if (!fs::is_directory(fs::symlink_status(folder, statError))) continue;
        // A pid that a process still has may be the run's: its folder stays.
        if (!PidIsGone(pid)) continue;
        const int fd = LockFolder(folder);
        if (fd < 0) continue;
        std::error_code removeError;
        fs::remove_all(folder, removeError);  // removes links inside, never what they lead to
        ::close(fd);
        if (!removeError) ++removed;
    }
    return removed;
}

AutoplaySettings::AutoplaySettings(const fs::path& tempRoot) {
    RemoveStaleAutoplayFolders(tempRoot);
    std::string name =
        (tempRoot / (std::string(kPrefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (::mkdtemp(name.data())) {
        std::error_code ec;
        // SQLite refuses a link anywhere on the way; the temporary folder itself may be reached
        // through one (/tmp a link elsewhere), which is not planted.
        folder_ = fs::canonical(name, ec);
        if (ec) folder_ = name;
        lock_ = LockFolder(folder_);
    } else {
        eng::Debug::LogWarning("The autoplay's settings folder cannot be made in " +
                               tempRoot.string() + " (" + std::strerror(errno) +
                               "); its settings are kept in memory");
    }
    eng::PlayerPrefs::Open(folder_.empty() ? std::string() : (folder_ / "settings.db").string(),
                           eng::PrefsLinks::Refuse);
}

namespace {
fs::path SystemTempFolder() {
    std::error_code ec;
    fs::path folder = fs::temp_directory_path(ec);
    return ec ? fs::path("/tmp") : folder;
}
}  // namespace

AutoplaySettings::AutoplaySettings() : AutoplaySettings(SystemTempFolder()) {}

AutoplaySettings::~AutoplaySettings() {
    eng::PlayerPrefs::Close();
    if (!folder_.empty()) {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    if (lock_ >= 0) ::close(lock_);
}

}  // namespace game
