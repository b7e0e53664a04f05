/*
 * Converts a recorded game to and from a compact byte layout. EncodeReplay has EncodeProblem vet
 * the recording, then writes header, payload and CRC through Writer; DecodeReplay checks that
 * frame and pulls the payload through Reader in the same field order, so the two must change
 * together. Steps are stored as differences from the previous event, which is why events must be
 * in step order. ReadReplayFile loads a file and passes its bytes to DecodeReplay.
 * ReplayMismatchMessage then compares a replay's version and data fingerprint with the caller's.
 */
#include "replay/replay.h"

#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifndef BB_REPLAY_GAME_VERSION
// GameVersion returns this as a view, so the macro has to expand to a string literal, whose
// storage lasts for the whole run.
#define BB_REPLAY_GAME_VERSION "unknown"
#endif

namespace replay {
namespace {

/// magic, format version (u16), payload length (u32)
constexpr std::size_t kHeaderBytes = 4 + 2 + 4;
constexpr std::size_t kCrcBytes = 4;
/// An event's tag holds its kind in the low 3 bits and the step delta above them.
constexpr int kKindBits = 3;
// The delta is shifted left by 3 bits in a 64-bit tag, so it may use at most 61 bits; a larger one
// would lose its top bits.
constexpr std::uint64_t kMaxDelta = (std::uint64_t{1} << (64 - kKindBits)) - 1;
constexpr std::uint8_t kFlagHintUsed = 1;

// With exactly eight kinds, each value of the tag's low 3 bits is a kind, so DecodeReplay can cast
// them without a range check.
static_assert(kEventKinds == 1 << kKindBits);

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
    return static_cast<std::uint32_t>(
        ::crc32(::crc32(0L, Z_NULL, 0), data, static_cast<uInt>(size)));
}

class Writer {
  public:
    void U8(std::uint8_t v) { out.push_back(v); }
    // Low byte first, whatever the machine's own order: 258 in two bytes is written as 2, 1.
    // Reader::Fixed undoes it.
    void Fixed(std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    /// LEB128: seven bits a byte, low first, the top bit set on every byte but the last.
    void Varint(std::uint64_t v) {
        // For example, 300 gives 0xAC (its low seven bits, 0x2C, with the top bit set) and then
        // 0x02.
        while (v >= 0x80) {
            out.push_back(static_cast<std::uint8_t>(v | 0x80));
            v >>= 7;
        }
        out.push_back(static_cast<std::uint8_t>(v));
    }
    std::vector<std::uint8_t> out;
};

/// Reads the payload; the first failure sticks, and every later read gives 0.
class Reader {
  public:
    // The reader only views the bytes, so their owner must outlive it.
    explicit Reader(std::span<const std::uint8_t> b) : bytes_(b) {}
    bool failed() const { return !why_.empty(); }
    const std::string& why() const { return why_; }
    std::size_t left() const { return bytes_.size() - at_; }
    void Fail(std::string why) {
        // A non-empty reason is itself the failure flag, so callers must pass a text. Later
        // reasons are dropped because they are usually consequences of the first.
        if (why_.empty()) why_ = std::move(why);
    }
    std::uint64_t Fixed(int bytes, const char* what) {
        if (failed()) return 0;
        // Checked before anything is consumed, so `at_` can never pass the end and left() cannot
        // wrap below zero.
        if (left() < static_cast<std::size_t>(bytes)) {
            Fail(std::string("the payload ends inside ") + what);
            return 0;
        }
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= std::uint64_t{bytes_[at_++]} << (8 * i);
        return v;
    }
    /// Only the shortest form `Writer::Varint` writes is accepted.
    std::uint64_t Varint(const char* what) {
        if (failed()) return 0;
        std::uint64_t v = 0;
        for (int i = 0; i < 10; ++i) {
            if (left() == 0) {
                Fail(std::string("the payload ends inside ") + what);
                return 0;
            }
            const std::uint8_t b = bytes_[at_++];
            // Nine bytes carry 63 bits, so the tenth can add just one. A larger value would
            // overflow 64 bits or announce an eleventh byte.
            if (i == 9 && b > 1) break;
            v |= std::uint64_t{b & 0x7Fu} << (7 * i);
            if ((b & 0x80) == 0) {
                // A last byte of 0 after others adds nothing: 0x80 0x00 would be a second spelling
                // of 0. Refusing it keeps one encoding per value.
                if (b == 0 && i > 0) break;
                return v;
            }
        }
        Fail(std::string("a malformed number in ") + what);
        return 0;
    }
    std::string Text(std::size_t size, const char* what) {
        if (failed()) return {};
        // The size comes from the file, so it is compared with what is left before a string is
        // built from it.
        if (left() < size) {
            Fail(std::string("the payload ends inside ") + what);
            return {};
        }
        std::string s(reinterpret_cast<const char*>(bytes_.data() + at_), size);
        at_ += size;
        return s;
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
    std::string why_;
};

bool PrintableAscii(std::string_view s) {
    // Bytes above 0x7F are refused whether char is signed or not: as negative values they fall
    // below 0x20, as positive ones they exceed 0x7E.
    for (char c : s)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

/// Why `r` cannot be written, or the empty text.
std::string EncodeProblem(const Replay& r) {
    // EncodeReplay writes this length as a single byte, and DecodeReplay applies the same limit.
    if (r.gameVersion.size() > kMaxGameVersionBytes)
        return "the game version is longer than " + std::to_string(kMaxGameVersionBytes) + " bytes";
    if (!PrintableAscii(r.gameVersion)) return "the game version is not printable ASCII";
    if (r.kind != GameKind::Normal && r.kind != GameKind::Daily) return "an unknown game kind";
    if (r.kind == GameKind::Daily && !IsValidDate(r.date)) return "an invalid daily date";
    if (r.events.size() > kMaxEvents) return "more than " + std::to_string(kMaxEvents) + " events";
    std::uint64_t last = 0;
    std::uint32_t shots = 0;
    for (const Event& e : r.events) {
        // Steps are unsigned, so this test must come before the subtraction below, which would
        // otherwise wrap to a huge gap. Equal steps are allowed.
        if (e.step < last) return "events out of step order";
        if (e.step - last > kMaxDelta) return "a step gap too large to store";
        if (static_cast<int>(e.kind) >= kEventKinds) return "an unknown event kind";
        if (e.kind == EventKind::Shot) ++shots;
        // Shots are indexed from 0 and only those earlier in the list count: after two shots,
        // indexes 0 and 1 pass and 2 is refused.
        if (e.kind == EventKind::Checksum && e.shotIndex >= shots)
            return "a checksum of a shot not yet fired";
        last = e.step;
    }
    // EncodeReplay stores the step count as its distance from the last event, which must not be
    // negative.
    if (r.stepCount < last) return "an event after the last step";
    return {};
}

ReplayDecodeResult Failure(ReplayError error, std::string message) {
    ReplayDecodeResult r;
    r.error = error;
    r.message = std::move(message);
    return r;
}

}  // namespace

std::string_view GameVersion() {
    return BB_REPLAY_GAME_VERSION;
}

bool IsValidDate(const UtcDate& d) {
    // The month has to be in range before it indexes `kDays` below.
    if (d.year < 1970 || d.year > 9999 || d.month < 1 || d.month > 12 || d.day < 1) return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Under this rule 2000 and 2024 are leap years and 2100 is not.
    const bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
    return d.day <= kDays[d.month - 1] + (d.month == 2 && leap ? 1 : 0);
}

std::string DateText(const UtcDate& d) {
    char text[16];
    // Nothing is validated here. The remainders keep the text within the buffer even for an
    // impossible date: a month of -1 prints as 99.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year % 10000, (d.month % 100 + 100) % 100,
                  (d.day % 100 + 100) % 100);
    return text;
}

// The compilers' builtin bit cast: the browser build's C++ library has no std::bit_cast.
Direction Direction::FromFloats(float x, float y) {
    // Keeping the raw bits means a direction goes through a file without any rounding or change of
    // sign on zero.
    return Direction{__builtin_bit_cast(std::uint32_t, x), __builtin_bit_cast(std::uint32_t, y)};
}
float Direction::x() const {
    return __builtin_bit_cast(float, xBits);
}
float Direction::y() const {
    return __builtin_bit_cast(float, yBits);
}

// The Add methods append in call order without checking; a wrong order shows up only when
// EncodeReplay refuses the recording.
void Replay::AddShot(std::uint64_t step, float x, float y) {
    Event e;
    e.step = step;
    e.kind = EventKind::Shot;
    e.direction = Direction::FromFloats(x, y);
    events.push_back(e);
}

// For kinds that carry no data: the direction, shot index and checksum stay at Event's defaults.
void Replay::Add(std::uint64_t step, EventKind kind) {
    Event e;
    e.step = step;
    e.kind = kind;
    events.push_back(e);
}

// `shotIndex` counts shots from 0, not events, and its shot must already be in the list.
void Replay::AddChecksum(std::uint64_t step, std::uint32_t shotIndex, std::uint64_t checksum) {
    Event e;
    e.step = step;
    e.kind = EventKind::Checksum;
    e.shotIndex = shotIndex;
    e.checksum = checksum;
    events.push_back(e);
}

std::uint32_t Replay::ShotCount() const {
    std::uint32_t n = 0;
    for (const Event& e : events) n += e.kind == EventKind::Shot ? 1 : 0;
    return n;
}

std::vector<std::uint8_t> EncodeReplay(const Replay& r, std::string* error) {
    // A refusal gives an empty vector, which a success never does, so callers may pass null for
    // `error` and still tell the two apart.
    if (std::string why = EncodeProblem(r); !why.empty()) {
        if (error) *error = "cannot write the replay: " + why;
        return {};
    }
    Writer w;
    for (std::uint8_t b : kMagic) w.U8(b);
    w.Fixed(kFormatVersion, 2);
    w.Fixed(0, 4);  // the payload length, set below
    w.U8(static_cast<std::uint8_t>(r.gameVersion.size()));
    for (char c : r.gameVersion) w.U8(static_cast<std::uint8_t>(c));
    w.Fixed(r.dataFingerprint, 8);
    w.U8(static_cast<std::uint8_t>(r.kind));
    if (r.kind == GameKind::Daily) {
        w.Fixed(static_cast<std::uint64_t>(r.date.year), 2);
        w.U8(static_cast<std::uint8_t>(r.date.month));
        w.U8(static_cast<std::uint8_t>(r.date.day));
    }
    w.Fixed(r.seed, 4);
    w.U8(r.hintUsed ? kFlagHintUsed : 0);
    w.Varint(r.events.size());
    // Starting at 0 makes the first event's delta its absolute step; DecodeReplay starts its
    // running sum the same way.
    std::uint64_t last = 0;
    for (const Event& e : r.events) {
        // A delta of 5 with kind 2 becomes 5 * 8 + 2 = 42. Tags up to 127, meaning deltas up to
        // 15, take one byte.
        w.Varint(((e.step - last) << kKindBits) | static_cast<std::uint64_t>(e.kind));
        last = e.step;
        if (e.kind == EventKind::Shot) {
            w.Fixed(e.direction.xBits, 4);
            w.Fixed(e.direction.yBits, 4);
        } else if (e.kind == EventKind::Checksum) {
            w.Varint(e.shotIndex);
            w.Fixed(e.checksum, 8);
        }
    }
    w.Varint(r.finalScore);
    // With the last event at step 90 and 100 steps in all, this stores 10. Without events it
    // stores the whole count.
    w.Varint(r.stepCount - last);
    const std::size_t payload = w.out.size() - kHeaderBytes;
    // Offset 6 follows the four magic bytes and the two version bytes. The length leaves out both
    // the header and the CRC.
    for (int i = 0; i < 4; ++i) w.out[6 + i] = static_cast<std::uint8_t>(payload >> (8 * i));
    // The CRC covers the header too, so it can be computed only once the length is in place.
    w.Fixed(Crc32(w.out.data(), w.out.size()), 4);
    if (error) error->clear();
    // `out` is a member, not a local variable, so without the move the whole buffer would be
    // copied.
    return std::move(w.out);
}

ReplayDecodeResult DecodeReplay(std::span<const std::uint8_t> bytes) {
    // The checks go from the outside in: what the file is, which layout, whether it is whole,
    // whether its bytes are the ones written, and only then what they say.
    const std::size_t magicSeen = std::min(bytes.size(), sizeof kMagic);
    // Only the bytes present are compared, so an empty file or one cut inside the mark counts as
    // truncated rather than foreign.
    for (std::size_t i = 0; i < magicSeen; ++i)
        if (bytes[i] != kMagic[i])
            return Failure(ReplayError::Foreign, "not a replay file (no BBRP mark at its start)");
    if (bytes.size() < kHeaderBytes)
        return Failure(ReplayError::Truncated,
                       "the replay file is truncated: " + std::to_string(bytes.size()) +
                           " bytes, shorter than its header");
    const std::uint16_t version = static_cast<std::uint16_t>(bytes[4] | (bytes[5] << 8));
    // Tested before the length and the CRC, since a later layout may place those differently and
    // would then be reported as broken instead of newer.
    if (version > kFormatVersion)
        return Failure(ReplayError::Newer, "the replay file has layout version " +
                                               std::to_string(version) + "; this program reads " +
                                               std::to_string(kFormatVersion) + " and older");
    if (version == 0) return Failure(ReplayError::Damaged, "the replay file has layout version 0");
    std::uint64_t payload = 0;
    for (int i = 0; i < 4; ++i)
        payload |= std::uint64_t{bytes[6 + static_cast<std::size_t>(i)]} << (8 * i);
    // A payload of 100 bytes makes a file of 10 + 100 + 4 = 114. The sum is 64 bits wide, so a
    // 32-bit length cannot wrap it.
    const std::uint64_t whole = kHeaderBytes + payload + kCrcBytes;
    if (bytes.size() < whole)
        return Failure(ReplayError::Truncated,
                       "the replay file is truncated: " + std::to_string(bytes.size()) +
                           " of its " + std::to_string(whole) + " bytes");
    if (bytes.size() > whole)
        return Failure(
            ReplayError::Damaged,
            "the replay file has " + std::to_string(bytes.size() - whole) + " bytes after its end");
    const std::size_t crcAt = kHeaderBytes + static_cast<std::size_t>(payload);
    std::uint32_t stored = 0;
    for (std::size_t i = 0; i < 4; ++i) stored |= std::uint32_t{bytes[crcAt + i]} << (8 * i);
    if (stored != Crc32(bytes.data(), crcAt))
        return Failure(ReplayError::Damaged, "the replay file is damaged (its checksum differs)");

    // The reader gets the payload alone, so it cannot run into the CRC, and left() must be 0 after
    // the last field.
    Reader in(bytes.subspan(kHeaderBytes, static_cast<std::size_t>(payload)));
    Replay r;
    // Most reads below go unchecked: after a failure they yield 0, and the test before the return
    // catches it. Checks on values ask failed() first where a 0 could mislead them.
    const auto versionBytes = static_cast<std::size_t>(in.Fixed(1, "the game version"));
    r.gameVersion = in.Text(versionBytes, "the game version");
    if (!in.failed() && (versionBytes > kMaxGameVersionBytes || !PrintableAscii(r.gameVersion)))
        in.Fail("a game version that is not printable ASCII of at most 64 bytes");
    r.dataFingerprint = in.Fixed(8, "the data fingerprint");
    const auto kind = in.Fixed(1, "the game kind");
    if (kind > static_cast<std::uint64_t>(GameKind::Daily))
        in.Fail("an unknown game kind " + std::to_string(kind));
    r.kind = static_cast<GameKind>(kind);
    if (r.kind == GameKind::Daily) {
        r.date.year = static_cast<int>(in.Fixed(2, "the daily date"));
        r.date.month = static_cast<int>(in.Fixed(1, "the daily date"));
        r.date.day = static_cast<int>(in.Fixed(1, "the daily date"));
        if (!in.failed() && !IsValidDate(r.date)) in.Fail("an invalid daily date");
    }
    r.seed = static_cast<std::uint32_t>(in.Fixed(4, "the seed"));
    const auto flags = in.Fixed(1, "the flags");
    // Unknown bits are refused, not ignored: a value of 1 means the hint was used, 2 is an error.
    if (flags & ~std::uint64_t{kFlagHintUsed}) in.Fail("unknown flags");
    r.hintUsed = (flags & kFlagHintUsed) != 0;
    const std::uint64_t count = in.Varint("the event count");
    // Every event takes at least one byte, so the count cannot promise more than is there.
    if (!in.failed() && (count > kMaxEvents || count > in.left()))
        in.Fail("an event count of " + std::to_string(count) + " that the file cannot hold");
    // Reserving only after the count has been checked keeps a corrupt number from requesting a
    // huge block of memory.
    if (!in.failed()) r.events.reserve(static_cast<std::size_t>(count));
    std::uint64_t step = 0;
    std::uint32_t shots = 0;
    for (std::uint64_t i = 0; i < count && !in.failed(); ++i) {
        const std::uint64_t tag = in.Varint("an event");
        const std::uint64_t delta = tag >> kKindBits;
        // Written as a subtraction because `step + delta` would wrap around before it could be
        // compared.
        if (delta > ~std::uint64_t{0} - step) {
            in.Fail("an event step beyond the range of steps");
            break;
        }
        step += delta;
        Event e;
        e.step = step;
        // The mask reverses the packing: a tag of 42 yields kind 2 here and a delta of 5 above.
        e.kind = static_cast<EventKind>(tag & ((1u << kKindBits) - 1));
        if (e.kind == EventKind::Shot) {
            e.direction.xBits = static_cast<std::uint32_t>(in.Fixed(4, "a shot"));
            e.direction.yBits = static_cast<std::uint32_t>(in.Fixed(4, "a shot"));
            ++shots;
        } else if (e.kind == EventKind::Checksum) {
            const std::uint64_t shot = in.Varint("a board checksum");
            e.checksum = in.Fixed(8, "a board checksum");
            // Compared at 64 bits, before the cast below; otherwise an index of 2^32 would be cut
            // to 0 and pass.
            if (!in.failed() && shot >= shots) in.Fail("a checksum of a shot not yet fired");
            e.shotIndex = static_cast<std::uint32_t>(shot);
        }
        r.events.push_back(e);
    }
    r.finalScore = in.Varint("the final score");
    const std::uint64_t rest = in.Varint("the step count");
    if (!in.failed() && rest > ~std::uint64_t{0} - step)
        in.Fail("a step count beyond the range of steps");
    r.stepCount = step + rest;
    if (!in.failed() && in.left() != 0)
        in.Fail(std::to_string(in.left()) + " bytes after the step count");
    // The one exit for payload errors. The partly filled replay is dropped, so callers get either
    // a complete one or none.
    if (in.failed())
        return Failure(ReplayError::Damaged, "the replay file is damaged: " + in.why());
    ReplayDecodeResult ok;
    ok.replay = std::move(r);
    return ok;
}

ReplayDecodeResult ReadReplayFile(const std::string& path) {
    constexpr std::size_t kMaxBytes = std::size_t{64} << 20;
    // O_NONBLOCK keeps the open from waiting on a named pipe that has no writer; the file type
    // check below then turns the pipe away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return Failure(ReplayError::Unreadable, std::strerror(errno));
    struct stat st {};
    // The open descriptor is examined, not the path, so the answer concerns the very file that is
    // read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Failure(ReplayError::Unreadable, "not a regular file");
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[16384];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        // A signal interrupted the read before any data arrived, so it is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first because close may overwrite errno.
            const int e = errno;
            ::close(fd);
            return Failure(ReplayError::Unreadable, std::strerror(e));
        }
        if (n == 0) break;
        // Tested before the insert and against the bytes really read, so the limit also holds for
        // a file that grows meanwhile.
        if (bytes.size() + static_cast<std::size_t>(n) > kMaxBytes) {
            ::close(fd);
            return Failure(ReplayError::Damaged, "the replay file is longer than 64 MiB");
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    ::close(fd);
    return DecodeReplay(bytes);
}

std::string_view ReplayErrorName(ReplayError error) {
    switch (error) {
        case ReplayError::None:
            return "no error";
        case ReplayError::Foreign:
            return "not a replay file";
        case ReplayError::Newer:
            return "a newer replay layout";
        case ReplayError::Truncated:
            return "a truncated replay file";
        case ReplayError::Damaged:
            return "a damaged replay file";
        case ReplayError::Unreadable:
            return "an unreadable file";
    }
    // Reached only by a value outside the enumerators listed above.
    return "an unknown error";
}

std::optional<std::string> ReplayMismatchMessage(const Replay& replay, std::string_view gameVersion,
                                                 std::uint64_t dataFingerprint) {
    // The version is compared first, so when both differ only the version is reported. Both must
    // match exactly for nullopt.
    if (replay.gameVersion != gameVersion)
        return "replay recorded with game version " + replay.gameVersion + " (this is " +
               std::string(gameVersion) + ")";
    if (replay.dataFingerprint != dataFingerprint)
        return std::string("replay recorded against other data files");
    return std::nullopt;
}

}  // namespace replay
