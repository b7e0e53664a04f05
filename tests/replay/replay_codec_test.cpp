// The replay file: every field survives a round trip, a 500-shot game fits in 16 KB, and each
// kind of bad file (foreign, newer, truncated, damaged) is named; a replay of another game
// version or other data decodes and says so.
#include "replay/replay.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

using replay::DecodeReplay;
using replay::EncodeReplay;
using replay::EventKind;
using replay::Replay;
using replay::ReplayError;

// Other tests rely on this exact content: they change or read events by index (2 is the recall, 3
// the first checksum, 7 the second shot), and the five characters of the version fix the byte
// offsets used for damaged files. Several values sit at an edge: the largest 32-bit seed, a
// checksum with all 64 bits set, two events sharing step 300.
Replay Small() {
    Replay r;
    r.gameVersion = "0.9.0";
    r.dataFingerprint = 0x0123456789ABCDEFull;
    r.seed = 4294967295u;
    r.hintUsed = true;
    r.AddShot(30, 0.25f, 0.968f);
    r.Add(180, EventKind::Hurry);
    r.Add(200, EventKind::Recall);
    r.AddChecksum(210, 0, 0xFFFFFFFFFFFFFFFFull);
    r.Add(300, EventKind::Pause);
    r.Add(300, EventKind::Continue);
    r.Add(301, EventKind::HintShown);
    r.AddShot(320, -0.0f, std::numeric_limits<float>::quiet_NaN());
    r.AddChecksum(500, 1, 42);
    r.Add(510, EventKind::Restart);
    r.finalScore = 1234;
    r.stepCount = 600;
    return r;
}

/// A game as the board plays it: aim for 1-3 s, a shot of 4-12 s with a hurry on long ones,
/// the checksum once the balls are back.
Replay FiveHundredShots() {
    Replay r;
    r.gameVersion = std::string(replay::GameVersion());
    r.dataFingerprint = 0x9E3779B97F4A7C15ull;
    r.kind = replay::GameKind::Daily;
    r.date = {2031, 12, 31};
    r.seed = 0x6A09E667u;
    std::uint64_t step = 0, lcg = 7;
    // The state starts at 7, so every run builds the same game. The result comes from the top 31
    // bits, because the low bits of such a generator repeat after few steps.
    const auto next = [&lcg](std::uint64_t n) {
        lcg = lcg * 6364136223846793005ull + 1442695040888963407ull;
        return (lcg >> 33) % n;
    };
    for (std::uint32_t shot = 0; shot < 500; ++shot) {
        step += 50 + next(100);
        // Angles run from 0.2 to about 2.9 radians, short of pi, so the sine stays positive.
        const float angle = 0.2f + static_cast<float>(next(1000)) * 0.0027f;
        r.AddShot(step, std::cos(angle), std::sin(angle));
        const std::uint64_t length = 200 + next(400);
        // A hurry needs more than 350 steps, so it comes at least 201 steps before the shot's
        // checksum and the events stay in step order. A length of 400 puts the hurry 150 steps
        // after the shot and the checksum 400 after it.
        if (length > 150 + 200) r.Add(step + 150, EventKind::Hurry);
        step += length;
        r.AddChecksum(step, shot, lcg * 0xBF58476D1CE4E5B9ull);
    }
    r.finalScore = 98765;
    // The encoder refuses an event after the last step, so this may not fall below the step of the
    // last checksum.
    r.stepCount = step + 120;
    return r;
}

TEST(ReplayCodec, EveryFieldSurvivesARoundTrip) {
    for (const Replay& r : {Small(), FiveHundredShots(), Replay{}}) {
        // Starts non-empty, so the check for an empty text shows that a successful encode clears
        // it.
        std::string why = "unset";
        const std::vector<std::uint8_t> bytes = EncodeReplay(r, &why);
        ASSERT_FALSE(bytes.empty()) << why;
        EXPECT_EQ(why, "");
        const replay::ReplayDecodeResult d = DecodeReplay(bytes);
        ASSERT_TRUE(d.ok()) << d.message;
        EXPECT_EQ(d.error, ReplayError::None);
        // Small() holds a NaN, which differs from itself under plain float comparison, so replays
        // must compare their directions in another way for this to pass.
        EXPECT_EQ(*d.replay, r);
        EXPECT_EQ(EncodeReplay(*d.replay), bytes);
    }
    // The bits of the directions, NaN and the signed zero included.
    const Replay back = *DecodeReplay(EncodeReplay(Small())).replay;
    // Plain comparison takes 0.0 and -0.0 as equal, so the sign bit is read instead.
    EXPECT_TRUE(std::signbit(back.events[7].direction.x()));
    EXPECT_TRUE(std::isnan(back.events[7].direction.y()));
    EXPECT_EQ(back.events[0].direction.y(), 0.968f);
    EXPECT_EQ(back.ShotCount(), 2u);
}

TEST(ReplayCodec, AFiveHundredShotGameTakesAtMost16KB) {
    // 16,384 bytes leave about 32 for each of the 500 shots; two floats of direction and a 64-bit
    // checksum take 16 of them if stored as they are.
    const std::vector<std::uint8_t> bytes = EncodeReplay(FiveHundredShots());
    std::printf("a 500-shot game with a hurry on long shots: %zu bytes\n", bytes.size());
    // A refused encode gives no bytes, which the upper limit alone would accept.
    EXPECT_GT(bytes.size(), 0u);
    EXPECT_LE(bytes.size(), 16u * 1024u);
}

TEST(ReplayCodec, ValuesOutOfTheFormatAreNotWritten) {
    // Each change breaks an otherwise valid Small(). Event 2 moved to step 1 falls before event 1
    // at step 180, a count of 509 ends before the restart at 510, and the checksum at index 3
    // follows shot 0 only, so it cannot belong to shot 1.
    const struct {
        void (*change)(Replay&);
        const char* why;
    } cases[] = {
        {[](Replay& r) { r.gameVersion = std::string(65, '1'); }, "longer than 64 bytes"},
        {[](Replay& r) { r.gameVersion = "0.9\n"; }, "not printable ASCII"},
        {[](Replay& r) {
             r.kind = replay::GameKind::Daily;
             r.date = {2023, 2, 29};
         },
         "an invalid daily date"},
        {[](Replay& r) { r.events[2].step = 1; }, "events out of step order"},
        {[](Replay& r) { r.stepCount = 509; }, "an event after the last step"},
        {[](Replay& r) { r.events[3].shotIndex = 1; }, "a checksum of a shot not yet fired"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Replay r = Small();
        c.change(r);
        std::string why;
        EXPECT_TRUE(EncodeReplay(r, &why).empty());
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
}

/// `bytes` with the CRC-32 at its end made to match again.
std::vector<std::uint8_t> Resealed(std::vector<std::uint8_t> bytes) {
    // Needs at least four bytes, or the subtraction wraps around. The CRC covers everything before
    // those four and is stored lowest byte first.
    const std::size_t n = bytes.size() - 4;
    const auto crc = static_cast<std::uint32_t>(::crc32(0L, bytes.data(), static_cast<uInt>(n)));
    for (std::size_t i = 0; i < 4; ++i) bytes[n + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    return bytes;
}

TEST(ReplayCodec, BadFilesAreNamedAndNeverCrash) {
    const std::vector<std::uint8_t> good = EncodeReplay(Small());
    const auto with = [&good](std::size_t at, std::uint8_t value) {
        std::vector<std::uint8_t> b = good;
        b[at] = value;
        return b;
    };
    std::vector<std::uint8_t> longer = good;
    longer.push_back(0);
    // Bytes out of their range under a matching CRC: damaged by their value.
    const std::size_t flagsAt = 10 + 1 + 5 + 8 + 1 + 4;
    // The offset adds up the header (10), the version's length (1) and text (5), the fingerprint
    // (8), the kind (1) and the seed (4), giving 29. If the layout moves, the test stops here
    // rather than change the wrong bytes below.
    ASSERT_EQ(good[flagsAt], 1);
    const std::size_t kindAt = 10 + 1 + 5 + 8;
    // The changed layout versions keep the old CRC and must still be named by version, so that
    // check comes before the checksum. Byte 30 also keeps the old CRC and must fail on it, while
    // the resealed files pass it and reach the checks of single values.
    const struct {
        std::vector<std::uint8_t> bytes;
        ReplayError error;
        const char* message;
    } cases[] = {
        {{}, ReplayError::Truncated, "truncated: 0 bytes"},
        {{'B', 'B'}, ReplayError::Truncated, "shorter than its header"},
        {{'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0, 0}, ReplayError::Foreign, "not a replay file"},
        {with(4, 2), ReplayError::Newer, "layout version 2; this program reads 1"},
        {with(4, 0), ReplayError::Damaged, "layout version 0"},
        {std::vector<std::uint8_t>(good.begin(), good.end() - 1), ReplayError::Truncated,
         "truncated"},
        {std::vector<std::uint8_t>(good.begin(), good.begin() + 20), ReplayError::Truncated,
         "truncated: 20 of its"},
        {longer, ReplayError::Damaged, "1 bytes after its end"},
        {with(30, good[30] ^ 0x10), ReplayError::Damaged, "its checksum differs"},
        {Resealed(with(flagsAt, 3)), ReplayError::Damaged, "damaged: unknown flags"},
        {Resealed(with(kindAt, 2)), ReplayError::Damaged, "an unknown game kind 2"},
        {Resealed(with(10, 200)), ReplayError::Damaged, "damaged: "},
        {Resealed(with(flagsAt + 1, 0x80)), ReplayError::Damaged, "damaged: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const replay::ReplayDecodeResult d = DecodeReplay(c.bytes);
        EXPECT_FALSE(d.ok());
        EXPECT_EQ(d.error, c.error) << d.message;
        EXPECT_NE(d.message.find(c.message), std::string::npos) << d.message;
    }
    // Every cut of a good file is a clear error.
    for (std::size_t n = 0; n < good.size(); ++n) {
        const replay::ReplayDecodeResult d =
            DecodeReplay(std::span<const std::uint8_t>(good.data(), n));
        EXPECT_EQ(d.error, ReplayError::Truncated) << n;
    }
}

TEST(ReplayCodec, OtherVersionOrDataDecodesAndIsNamed) {
    Replay r = Small();
    const Replay d = *DecodeReplay(EncodeReplay(r)).replay;
    EXPECT_EQ(replay::ReplayMismatchMessage(d, "0.9.0", r.dataFingerprint), std::nullopt);
    EXPECT_EQ(replay::ReplayMismatchMessage(d, "1.0.0", r.dataFingerprint).value_or(""),
              "replay recorded with game version 0.9.0 (this is 1.0.0)");
    EXPECT_EQ(replay::ReplayMismatchMessage(d, "0.9.0", 1).value_or(""),
              "replay recorded against other data files");
}

TEST(ReplayCodec, DailyDates) {
    EXPECT_EQ(replay::DateText({2025, 1, 2}), "2025-01-02");
    // 2100 divides by 100 but not by 400, so it has no 29 February, while 2000 divides by 400 and
    // has one.
    const struct {
        replay::UtcDate date;
        bool valid;
    } dates[] = {{{2024, 2, 29}, true},   {{2100, 2, 29}, false}, {{2000, 2, 29}, true},
                 {{1969, 12, 31}, false}, {{2025, 4, 31}, false}, {{9999, 12, 31}, true},
                 {{2025, 13, 1}, false},  {{2025, 1, 0}, false}};
    for (const auto& d : dates)
        EXPECT_EQ(replay::IsValidDate(d.date), d.valid) << replay::DateText(d.date);
}

}  // namespace
