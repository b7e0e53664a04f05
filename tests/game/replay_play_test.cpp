// A recorded game plays back through the board's input seam to the same board at every shot,
// and a changed input is found at the shot it changes.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/log.h"
#include "game/autoplay.h"
#include "game/replay_driver.h"
#include "replay/replay.h"
#include "support/engine_fixture.h"

namespace {

using testsupport::EngineTest;
using testsupport::QuietLog;

/// The autoplay as it plays (1/60 s frames), or its replay at another frame step.
game::AutoplayOptions Recorded(float frameStep = 1.0f / 60.0f) {
    game::AutoplayOptions o;
    o.out = nullptr;
    o.frameStep = frameStep;
    return o;
}

std::uint32_t Checksums(const replay::Replay& r) {
    std::uint32_t n = 0;
    for (const replay::Event& e : r.events) n += e.kind == replay::EventKind::Checksum ? 1 : 0;
    return n;
}

TEST_F(EngineTest, AnAutoplayGamePlaysBackToTheSameBoardAtEveryShot) {
    QuietLog quiet;
    for (const std::uint32_t seed : {1u, 4u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const game::GameResult played = game::PlayGame(seed, Recorded());
        ASSERT_TRUE(played.gameOver);
        ASSERT_TRUE(played.recording.has_value());
        const replay::Replay& r = *played.recording;
        EXPECT_EQ(r.seed, seed);
        EXPECT_EQ(r.ShotCount(), static_cast<std::uint32_t>(played.rounds));
        EXPECT_EQ(Checksums(r), r.ShotCount()) << "one checksum after every shot";
        EXPECT_EQ(r.finalScore, static_cast<std::uint64_t>(played.score));
        // Through the file's bytes, as a replay is kept.
        const replay::ReplayDecodeResult decoded = replay::DecodeReplay(replay::EncodeReplay(r));
        ASSERT_TRUE(decoded.ok()) << decoded.message;
        // A game is its seed and its inputs by world step: played back at the window's 60 Hz,
        // at one step a frame or at 30 Hz, it is the same game shot by shot.
        for (const float frameStep : {1.0f / 60.0f, 0.02f, 1.0f / 30.0f}) {
            SCOPED_TRACE("frame step " + std::to_string(frameStep));
            const game::ReplayCheck check = game::CheckReplay(*decoded.replay, Recorded(frameStep));
            EXPECT_TRUE(check.ok) << check.message;
            EXPECT_EQ(game::GameLine(1, check.result), game::GameLine(1, played));
        }
    }
}

TEST_F(EngineTest, AReplayWithOneDirectionBitFlippedDivergesAtThatShot) {
    QuietLog quiet;
    const game::GameResult played = game::PlayGame(2, Recorded());
    ASSERT_TRUE(played.recording.has_value());
    ASSERT_GE(played.recording->ShotCount(), 4u);
    replay::Replay tampered = *played.recording;
    int shot = 0;
    for (replay::Event& e : tampered.events) {
        if (e.kind != replay::EventKind::Shot || ++shot != 3) continue;
        e.direction.xBits ^= 1u;  // the lowest bit of x
        break;
    }
    const game::ReplayCheck check = game::CheckReplay(tampered, Recorded());
    EXPECT_FALSE(check.ok);
    EXPECT_EQ(check.message.rfind("replay diverged at shot 3: board checksum expected ", 0), 0u)
        << check.message;
}

}  // namespace
