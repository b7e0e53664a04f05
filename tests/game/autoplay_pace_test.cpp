// The terminal autoplay's pace: the waits it asks for per frame, read from a clock and a sleep
// that the test installs (no wall time is measured), and the same games at every pace.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "game/autoplay.h"
#include "support/engine_fixture.h"

namespace {

using testsupport::EngineTest;

/// A wall clock that moves only by the waits it is asked for and by a fixed cost per reading
/// (the time a frame takes).
struct FakeWall {
    double now = 100, cost = 0;
    std::vector<double> waits;
    void Install(game::AutoplayOptions& o) {
        o.wallClock = [this] {
            const double t = now;
            now += cost;
            return t;
        };
        o.sleepFor = [this](double s) {
            waits.push_back(s);
            now += s;
        };
    }
};

game::AutoplayOptions Quiet() {
    game::AutoplayOptions o;
    o.out = nullptr;
    o.maxRounds = 3;
    return o;
}

// Pace p asks for a wait of frameStep / p per frame, less what the frame itself took, so the
// wall time of a game is its frames over 60 p; the game is the same as unpaced.
TEST_F(EngineTest, EachFrameWaitsOutItsShareOfThePace) {
    const game::GameResult unpaced = game::PlayGame(7, Quiet());
    for (double pace : {1.0, 2.0, 0.5, 1000.0}) {
        SCOPED_TRACE(pace);
        FakeWall wall;
        wall.cost = 0.001;
        game::AutoplayOptions o = Quiet();
        o.pace = pace;
        wall.Install(o);
        const double start = wall.now;
        const game::GameResult r = game::PlayGame(7, o);
        EXPECT_EQ(r.finalBoard, unpaced.finalBoard);
        EXPECT_EQ(r.frames, unpaced.frames);
        const double period = static_cast<double>(o.frameStep) / pace;
        if (period > wall.cost) {
            ASSERT_EQ(static_cast<long long>(wall.waits.size()), r.frames);
            EXPECT_NEAR(wall.waits[0], period, 1e-9);
            for (size_t i = 1; i < wall.waits.size(); ++i)
                ASSERT_NEAR(wall.waits[i], period - wall.cost, 1e-9) << "frame " << i;
            EXPECT_NEAR(wall.now - start, r.frames * period + wall.cost, 1e-6);
        } else {
            // Frames slower than the pace wait no longer than one period, and only when the
            // count starts again (at the start and after falling a quarter second behind).
            EXPECT_LE(wall.waits.size(), 1 + r.frames * wall.cost / 0.25);
            for (double w : wall.waits) EXPECT_LE(w, period + 1e-12);
        }
    }
    // Without a pace the clock is never read and nothing waits.
    FakeWall wall;
    game::AutoplayOptions o = Quiet();
    wall.Install(o);
    EXPECT_EQ(game::PlayGame(7, o).finalBoard, unpaced.finalBoard);
    EXPECT_TRUE(wall.waits.empty());
    EXPECT_EQ(wall.now, 100);
}

// A frame held up far beyond the pace (a stalled terminal) is not made up by frames without
// waits: the count starts again from the late frame.
TEST_F(EngineTest, AStallIsNotMadeUpByRushing) {
    FakeWall wall;
    game::AutoplayOptions o = Quiet();
    o.pace = 1;
    o.maxRounds = 1;
    int readings = 0;
    o.wallClock = [&] {
        if (++readings == 10) wall.now += 2.0;  // two seconds lost in frame 10
        return wall.now;
    };
    o.sleepFor = [&](double s) {
        wall.waits.push_back(s);
        wall.now += s;
    };
    const game::GameResult r = game::PlayGame(3, o);
    ASSERT_EQ(static_cast<long long>(wall.waits.size()), r.frames - 1);
    for (double w : wall.waits) EXPECT_NEAR(w, static_cast<double>(o.frameStep), 1e-9);
}

TEST(ParsePace, TakesPositiveDecimalsUpToAThousand) {
    const struct {
        const char* text;
        std::optional<double> pace;
    } cases[] = {
        {"1", 1.0},
        {"2", 2.0},
        {"0.5", 0.5},
        {"1000", 1000.0},
        {"007", 7.0},
        {"1.25", 1.25},
        {"0", std::nullopt},
        {"0.0", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"1e2", std::nullopt},
        {"1000.5", std::nullopt},
        {"", std::nullopt},
        {".", std::nullopt},
        {"1.2.3", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"x", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"0x1", std::nullopt},
        {"1,5", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        EXPECT_EQ(game::ParsePace(c.text), c.pace);
    }
}

}  // namespace
