/*
 * Writes finished games into one folder, keeps the best ones beside them and removes the oldest.
 * `Save` encodes the game once, opens the folder, lists its names, then hands the same bytes to
 * `WriteAt` for the numbered file and again for the best file if the score beats the stored one.
 * The calls that read, write or remove a file go through the folder's descriptor, so they stay in
 * the folder that was opened. Failures travel as text, with the empty string meaning success, and
 * end in `Fail`. `WriteFileAtomically` offers the same write path without numbering or retention.
 */
#include "replay/replay_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace replay {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kGamePrefix = "game-", kDailyPrefix = "daily-", kExt = ".bbr";
constexpr const char* kBest = "best.bbr";

/// The number of a `game-NNNNNN.bbr` name, or -1.
long long GameNumber(std::string_view name) {
    if (!name.starts_with(kGamePrefix) || !name.ends_with(kExt)) return -1;
    const std::string_view digits =
        name.substr(kGamePrefix.size(), name.size() - kGamePrefix.size() - kExt.size());
    // Twelve digits at most keep `n` far from overflow. Leading zeros do not count:
    // `game-000042.bbr` gives 42.
    if (digits.empty() || digits.size() > 12) return -1;
    long long n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Checks the shape only, not the calendar: 6 + 10 + 4 = 20 characters, with dashes at positions 4
// and 7 of the date. `daily-2024-99-99.bbr` would pass.
bool IsDailyName(std::string_view name) {
    // daily-YYYY-MM-DD.bbr
    if (name.size() != kDailyPrefix.size() + 10 + kExt.size() || !name.starts_with(kDailyPrefix) ||
        !name.ends_with(kExt))
        return false;
    const std::string_view d = name.substr(kDailyPrefix.size(), 10);
    for (std::size_t i = 0; i < d.size(); ++i) {
        const bool dash = i == 4 || i == 7;
        if (dash ? d[i] != '-' : (d[i] < '0' || d[i] > '9')) return false;
    }
    return true;
}

/// Opens `folder` itself (not a link to one) for the *at calls.
int OpenFolder(const fs::path& folder, std::string& why) {
    // With `O_NOFOLLOW` and `O_DIRECTORY` a link or a plain file fails to open, which the two
    // errno values below report. The caller closes the descriptor.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        why = errno == ELOOP || errno == ENOTDIR
                  ? folder.string() + " is not a folder (a link or a file)"
                  : "cannot open " + folder.string() + ": " + std::strerror(errno);
    return fd;
}

/// The score of the replay in `name` of the folder, or -1 when there is none that decodes (a
/// link there counts as none: it is replaced, never read through).
long long StoredScore(int dir, const std::string& name) {
    // `O_NONBLOCK` keeps the open from hanging if the name belongs to a FIFO without a writer.
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[16384];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0 && bytes.size() < (64u << 20);)
        bytes.insert(bytes.end(), chunk, chunk + n);
    ::close(fd);
    const ReplayDecodeResult r = DecodeReplay(bytes);
    if (!r) return -1;
    // The cap at 2^62 keeps the cast from turning a huge score negative, where it could pass for
    // the -1 of "no replay".
    return static_cast<long long>(std::min<std::uint64_t>(r.replay->finalScore, 1ull << 62));
}

std::string WriteAt(int dir, const fs::path& folder, const std::string& name,
                    std::span<const std::uint8_t> bytes) {
    // The leading dot and the `.tmp` ending match neither name pattern, so a leftover is not
    // counted as a game or a day. Being in the same folder lets the rename replace the target in
    // one step.
    const std::string temp = "." + name + "." + std::to_string(::getpid()) + ".tmp";
    // A file of this name is left by an earlier process of the same id that stopped mid-write.
    ::unlinkat(dir, temp.c_str(), 0);
    const int fd =
        ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return "cannot create a file in " + folder.string() + ": " + std::strerror(errno);
    std::size_t done = 0;
    int error = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of zero bytes sets no errno, so it is reported as a full disk instead of
            // looping forever.
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // The flush must come before the rename, or a crash could leave the final name on incomplete
    // data. The first error is the one kept, and the descriptor is closed either way.
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::renameat(dir, temp.c_str(), dir, name.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlinkat(dir, temp.c_str(), 0);
        return "cannot write " + (folder / name).string() + ": " + std::strerror(error);
    }
    ::fsync(dir);
    // A host whose files are a copy of storage kept elsewhere (a browser page) copies it now.
    eng::Engine::Stored((folder / name).string());
    return {};
}

/// Removes `name` of the folder and announces it, as a write is announced.
void RemoveAt(int dir, const fs::path& folder, const std::string& name) {
    if (::unlinkat(dir, name.c_str(), 0) == 0) eng::Engine::Stored((folder / name).string());
}

}  // namespace

fs::path DefaultReplayFolder() {
    return fs::path(eng::Application::persistentDataPath()) / "replays";
}

std::string WriteFileAtomically(const fs::path& folder, const std::string& name,
                                std::span<const std::uint8_t> bytes) {
    // A slash or a dot name would let the *at calls reach outside the folder.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return "\"" + name + "\" is not a plain file name";
    std::string why;
    const int dir = OpenFolder(folder, why);
    if (dir < 0) return why;
    why = WriteAt(dir, folder, name, bytes);
    ::close(dir);
    return why;
}

ReplayStore::ReplayStore(fs::path folder) : folder_(std::move(folder)) {}

// Always returns false, so callers can return its result directly.
bool ReplayStore::Fail(const std::string& why) {
    if (!warned_) {
        warned_ = true;
        eng::Debug::LogWarning("Finished games are not kept in " + folder_.string() + ": " + why);
    }
    return false;
}

bool ReplayStore::Save(const Replay& replay) {
    std::string why;
    const std::vector<std::uint8_t> bytes = EncodeReplay(replay, &why);
    if (bytes.empty()) return Fail(why);
    std::error_code ec;
    fs::create_directories(folder_, ec);
    if (ec) return Fail("cannot make the folder: " + ec.message());
    const int dir = OpenFolder(folder_, why);
    if (dir < 0) return Fail(why);

    std::vector<std::pair<long long, std::string>> games;
    std::vector<std::string> days;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (const long long n = GameNumber(name); n >= 0)
            games.emplace_back(n, std::move(name));
        else if (IsDailyName(name))
            days.push_back(std::move(name));
    }
    // Pairs compare by number first, so game 1000000 sorts after 999999, which text order would
    // reverse.
    std::sort(games.begin(), games.end());
    // Gaps are not refilled: with games 3 and 7 present the next is 8.
    const long long number = games.empty() ? 1 : games.back().first + 1;
    char gameName[32];
    std::snprintf(gameName, sizeof gameName, "game-%06lld.bbr", number);
    why = WriteAt(dir, folder_, gameName, bytes);
    if (!why.empty()) {
        ::close(dir);
        return Fail(why);
    }
    // Set before the best file is tried, so it names the new game even if that later write makes
    // `Save` return false.
    lastGame_ = folder_ / gameName;
    games.emplace_back(number, gameName);

    const long long score =
        static_cast<long long>(std::min<std::uint64_t>(replay.finalScore, 1ull << 62));
    const std::string best = replay.kind == GameKind::Daily
                                 ? std::string(kDailyPrefix) + DateText(replay.date) + ".bbr"
                                 : kBest;
    // A missing or undecodable best counts as -1, so even a score of 0 is stored. A tie keeps the
    // older file.
    if (score > StoredScore(dir, best)) why = WriteAt(dir, folder_, best, bytes);
    if (replay.kind == GameKind::Daily && std::find(days.begin(), days.end(), best) == days.end())
        days.push_back(best);

    // The oldest games and days beyond the bounds go; a file that will not go is tried again by
    // the next save.
    for (std::size_t i = 0; i + kKeptGames < games.size(); ++i)
        RemoveAt(dir, folder_, games[i].second);
    // Dates written year first sort by time as plain text. With 32 days only index 0 satisfies i +
    // 31 < 32, so the earliest day goes, even if it is the one just written.
    std::sort(days.begin(), days.end());
    for (std::size_t i = 0; i + kKeptDays < days.size(); ++i) RemoveAt(dir, folder_, days[i]);
    ::close(dir);
    // A failed best write is reported only here, so the pruning and the close still happen.
    if (!why.empty()) return Fail(why);
    return true;
}

}  // namespace replay
