// A recorded game: the value that a finished game is kept as, and its file codec.
//
// A replay holds what decides a game (the seed, the kind of game, the player's inputs with the
// world step each came at) and what a player of it checks against (the board's checksum after
// each shot, the final score and step count). It also names the game version and the data files
// it was recorded with, so a caller can tell a replay of other rules before playing it: such a
// file still decodes, and `ReplayMismatchMessage` says what differs.
//
// The byte layout is in docs/replay.md. `DecodeReplay` accepts exactly what `EncodeReplay` can
// write: any other bytes give a `ReplayError` naming what is wrong, never a crash or a read
// outside the input, and nothing is allocated beyond what the input's size can hold.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace replay {

/// The file layout's version that `EncodeReplay` writes and the newest that `DecodeReplay` reads.
inline constexpr std::uint16_t kFormatVersion = 1;
/// The file's first four bytes: "BBRP".
inline constexpr std::uint8_t kMagic[4] = {'B', 'B', 'R', 'P'};
/// The recorded game version is at most this many bytes of printable ASCII.
inline constexpr std::size_t kMaxGameVersionBytes = 64;
/// The most events a file may hold (about 50 hours of play at a shot every second).
inline constexpr std::uint32_t kMaxEvents = 1u << 20;

/// The game's version as `brickball --version` prints it (the project version).
std::string_view GameVersion();

/// A day of the UTC calendar (year 1970 to 9999).
struct UtcDate {
    int year = 1970, month = 1, day = 1;
    friend bool operator==(const UtcDate&, const UtcDate&) = default;
};

/// True when `date` is a day of the Gregorian calendar from 1970-01-01 to 9999-12-31.
bool IsValidDate(const UtcDate& date);
/// The date as YYYY-MM-DD.
std::string DateText(const UtcDate& date);

enum class GameKind : std::uint8_t { Normal = 0, Daily = 1 };

/// What the player did, in the order the board saw it.
enum class EventKind : std::uint8_t {
    Shot = 0,       ///< balls released along `direction`
    Hurry = 1,      ///< the >> button
    Recall = 2,     ///< the recall button
    Pause = 3,      ///< the pause panel opened
    Continue = 4,   ///< the pause panel's Resume
    Restart = 5,    ///< a new game asked for (ends this one)
    HintShown = 6,  ///< a hint was shown
    Checksum = 7,   ///< the board's checksum once shot `shotIndex` has ended
};
inline constexpr int kEventKinds = 8;

/// A release direction as the exact bits of its two floats, so a replay aims exactly as the
/// recorded game did (no decimal round trip, every NaN and signed zero kept).
struct Direction {
    std::uint32_t xBits = 0, yBits = 0;
    static Direction FromFloats(float x, float y);
    float x() const;
    float y() const;
    friend bool operator==(const Direction&, const Direction&) = default;
};

struct Event {
    /// The world step (fixed physics steps since the game began) at which the event happened.
    std::uint64_t step = 0;
    EventKind kind = EventKind::Shot;
    Direction direction;          ///< Shot only
    std::uint32_t shotIndex = 0;  ///< Checksum only: the shot (0 = the first) it follows
    std::uint64_t checksum = 0;   ///< Checksum only: `BoardHash::Value()` of the board
    friend bool operator==(const Event&, const Event&) = default;
};

struct Replay {
    std::string gameVersion;            ///< `GameVersion()` of the recording program
    std::uint64_t dataFingerprint = 0;  ///< `DataFingerprint` of its data folder
    GameKind kind = GameKind::Normal;
    UtcDate date;  ///< Daily only: the day whose board this is
    std::uint32_t seed = 0;
    bool hintUsed = false;
    /// In step order (equal steps keep the order they happened in).
    std::vector<Event> events;
    std::uint64_t finalScore = 0;
    std::uint64_t stepCount = 0;  ///< world steps of the whole game; no event comes later

    /// Append an event; `EncodeReplay` refuses events out of step order.
    void AddShot(std::uint64_t step, float x, float y);
    void Add(std::uint64_t step, EventKind kind);
    void AddChecksum(std::uint64_t step, std::uint32_t shotIndex, std::uint64_t checksum);
    /// The number of Shot events.
    std::uint32_t ShotCount() const;
    friend bool operator==(const Replay&, const Replay&) = default;
};

enum class ReplayError {
    None,
    Foreign,     ///< not a replay file (no magic)
    Newer,       ///< a layout version this program does not know yet
    Truncated,   ///< the file ends before its recorded length
    Damaged,     ///< bytes changed or out of their range
    Unreadable,  ///< the file cannot be read (`ReadReplayFile` only)
};

struct ReplayDecodeResult {
    std::optional<Replay> replay;
    ReplayError error = ReplayError::None;
    std::string message;  ///< what is wrong, in one line; empty when `replay` is set

    bool ok() const { return replay.has_value(); }
    explicit operator bool() const { return ok(); }
};

/// The file's bytes. Fails (empty result, `error` set) only for values out of the format's
/// range: a game version longer than `kMaxGameVersionBytes` or not printable ASCII, an invalid
/// daily date, more than `kMaxEvents` events, events out of step order or after `stepCount`,
/// or a checksum of a shot not yet fired.
std::vector<std::uint8_t> EncodeReplay(const Replay& replay, std::string* error = nullptr);

ReplayDecodeResult DecodeReplay(std::span<const std::uint8_t> bytes);

/// The file at `path` decoded; a file that is missing, not a regular file or unreadable gives
/// `ReplayError::Unreadable` with the reason. Reads at most 64 MiB (a longer file is Damaged).
ReplayDecodeResult ReadReplayFile(const std::string& path);

/// What `DecodeReplay` says about `error`, without the details.
std::string_view ReplayErrorName(ReplayError error);

/// Why `replay` may not play as recorded here, or nullopt when it was recorded by `gameVersion`
/// against data of fingerprint `dataFingerprint`: "replay recorded with game version X (this is
/// Y)" or "replay recorded against other data files" (the version first when both differ).
std::optional<std::string> ReplayMismatchMessage(const Replay& replay, std::string_view gameVersion,
                                                 std::uint64_t dataFingerprint);

}  // namespace replay
