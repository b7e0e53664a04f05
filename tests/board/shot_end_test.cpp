// Every shot ends: a broken template stops the game with its file and field (its values when the
// scene loads, its references to objects when it is first built), whatever else goes wrong with
// a ball the round completes, and every roll to the launch point ends within its limit.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "board_support.h"
#include "engine/assets/data.h"
#include "engine/core/application.h"
#include "engine/physics/physics2d.h"

namespace {

using boardtest::GameSceneTest;
using eng::DataError;
using eng::Vector3;
namespace fs = std::filesystem;

/// When the broken template stops the game: its values, and the references of a template built
/// at load, when the scene loads; the references of one first built in play, then.
enum class Use { SceneLoad, Shot };

// One broken field and the moment at which the game meets it. Several templates are listed when
// the use may build any of them first; the error may then name any of their files.
struct BrokenCase {
    const char* name;
    std::vector<const char*> templates;  // each gets the same broken field
    const char* component;
    const char* field;
    Use use;
};

// GoogleTest prints the parameter with this; without it a failure would show the struct as raw
// bytes.
std::ostream& operator<<(std::ostream& os, const BrokenCase& c) {
    return os << c.name;
}

/// Copies the game's data folder to `to`, with `field` of `component` in each of `templates`
/// replaced by a value that cannot be applied (a missing part, or text where a number belongs).
void CopyDataWithBrokenField(const fs::path& to, const std::vector<const char*>& templates,
                             const char* component, const char* field) {
    // Works whether or not the folder `to` exists yet, but throws if a file to be copied is
    // already there, as no overwrite option is given.
    fs::copy(BB_DEFAULT_DATA_DIR, to, fs::copy_options::recursive);
    for (const char* t : templates) {
        fs::path file = to / "templates" / (std::string(t) + ".json");
        nlohmann::json j = nlohmann::json::parse(std::ifstream(file));
        bool found = false;
        for (auto& comp : j["components"])
            if (comp["type"] == component) {
                comp[field] = "NoSuchPart";
                found = true;
            }
        // Keeps a renamed component from leaving the template intact unnoticed. ASSERT needs a
        // function returning void and leaves only this one, so the caller carries on after a
        // failure.
        ASSERT_TRUE(found) << t << " has no " << component;
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before the game reads it.
        std::ofstream(file) << j.dump(2);
    }
}

class BrokenTemplateTest : public GameSceneTest, public ::testing::WithParamInterface<BrokenCase> {
  protected:
    void SetUp() override {
        const BrokenCase& c = GetParam();
        CopyDataWithBrokenField(data_.path(), c.templates, c.component, c.field);
        eng::Engine::Options o;
        o.dataPath = data_.str();
        Restart(o);
        eng::DataLibrary::Clear();
        if (c.use == Use::SceneLoad) {
            BrickManager::addtiveBallList.clear();
            try {
                engine().LoadSceneNow("game");
            } catch (const DataError& e) {
                loadError_ = e;
            }
            return;
        }
        GameSceneTest::SetUp();
    }
    void TearDown() override {
        GameSceneTest::TearDown();
        eng::DataLibrary::Clear();
        eng::Application::SetDataPath(BB_DEFAULT_DATA_DIR);
    }
    /// Plays a shot; returns the error that left a frame, if any did.
    std::optional<DataError> Play() {
        try {
            ClearBoard();
            Step(2);
            ShootAt(LaunchPoint() + Vector3(0, 3, 0));
            RunFor(10.0f);
        } catch (const DataError& e) {
            return e;
        }
        return std::nullopt;
    }

    testsupport::TempDir data_;
    std::optional<DataError> loadError_;
};

TEST_P(BrokenTemplateTest, TheErrorNamesTheTemplatesFileAndFieldAndStopsTheGame) {
    const BrokenCase& c = GetParam();
    std::optional<DataError> error = c.use == Use::SceneLoad ? loadError_ : Play();
    ASSERT_TRUE(error.has_value()) << "the game went on";
    std::vector<std::string> files;
    for (const char* t : c.templates) files.push_back("templates/" + std::string(t) + ".json");
    EXPECT_NE(std::find(files.begin(), files.end(), error->file()), files.end()) << error->what();
    const std::string path = error->path();
    EXPECT_TRUE(path.ends_with(std::string(".") + c.field)) << error->what();
    EXPECT_NE(std::string(error->what()).find(error->file()), std::string::npos);
    EXPECT_NE(std::string(error->what()).find(c.field), std::string::npos);
    if (c.use == Use::Shot) {
        // Stopped, never half-launched: the board still waits for the launch that failed.
        EXPECT_TRUE(board().IsFired());
        EXPECT_TRUE(board().BallList().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Templates, BrokenTemplateTest,
    ::testing::Values(
        BrokenCase{"Ball", {"ball"}, "BounceBallController", "trailRenderer", Use::Shot},
        BrokenCase{"Brick", {"brick"}, "BrickController", "numberText", Use::SceneLoad},
        BrokenCase{"Burst",
                   {"break_effect_burst", "break_effect_sparks"},
                   "ParticleSystem",
                   "startLifetime",
                   Use::SceneLoad},
        BrokenCase{
            "ExtraBall", {"extra_ball"}, "AddtiveBallController", "speedRate", Use::SceneLoad},
        BrokenCase{"AimDot", {"aim_dot"}, "SpriteRenderer", "size", Use::SceneLoad}),
    [](const ::testing::TestParamInfo<BrokenCase>& i) { return std::string(i.param.name); });

// Starts the real program in a process of its own, to check what the tests above cannot: its exit
// code and the text it prints when the error ends it.
TEST(ShotEndCommandLineTest, ABrokenBallTemplateEndsTheAutoplayRunWithItsMessage) {
    testsupport::TempDir dir;
    const fs::path data = dir.path() / "data";
    CopyDataWithBrokenField(data, {"ball"}, "BounceBallController", "trailRenderer");
    const fs::path out = dir.path() / "out.txt";
    // XDG_DATA_HOME keeps the run's user files inside the temporary folder. timeout ends the
    // program after 120 s and kills it 5 s later if it is still there. Both output streams go to
    // one file, which is quoted in each failure message.
    const std::string cmd = "XDG_DATA_HOME='" + (dir.path() / "user").string() +
                            "' timeout -k 5 120 '" + std::string(BB_GAME_EXE) +
                            "' --headless --autoplay --games 1 --data '" + data.string() + "' > '" +
                            out.string() + "' 2>&1";
    const int status = std::system(cmd.c_str());
    std::stringstream text;
    text << std::ifstream(out).rdbuf();
    const std::string log = text.str();
    ASSERT_TRUE(WIFEXITED(status)) << log;
    // The code must lie between 1 and 123. 124 is timeout's own code for a run that took too long,
    // and death by a signal shows as 128 plus its number, such as 139 for signal 11.
    const int rc = WEXITSTATUS(status);
    EXPECT_NE(rc, 0) << log;
    EXPECT_LT(rc, 124) << "no end within the time limit, or a crash\n" << log;
    EXPECT_NE(log.find("templates/ball.json"), std::string::npos) << log;
    EXPECT_NE(log.find("trailRenderer"), std::string::npos) << log;
    // These are the words the C++ runtime prints for an uncaught exception, so their absence shows
    // that the error was caught and reported.
    EXPECT_EQ(log.find("terminate called"), std::string::npos) << log;
}

TEST_F(GameSceneTest, ABrickTemplateBrokenDuringPlayStopsTheGameAtTheNextRow) {
    ClearBoard();
    Step(1);
    // Swaps the template in a running game. The builder throws when it is run, and it is
    // registered outside the try, so the test relies on it not running before a brick is next
    // built.
    board().brickTemplate = eng::DataLibrary::AddTemplate("broken_brick", [](eng::GameObject*) {
        throw DataError("templates/brick.json", "components[1].numberText",
                        "no object with id \"NoSuchPart\"");
    });
    ShootAt(LaunchPoint() + Vector3(0, 3, 0));
    try {
        RunFor(10.0f);
        // Reached only if ten seconds of play, enough to finish the shot and bring the next row,
        // threw nothing.
        ADD_FAILURE() << "the game went on";
    } catch (const DataError& e) {
        EXPECT_EQ(e.file(), "templates/brick.json");
        EXPECT_EQ(e.path(), "components[1].numberText");
    }
}

/// What goes wrong with the balls of a three-ball shot.
enum class Fault { NoBallComponent, NoTemplate, DestroyedInFlight, StoppedInFlight, LeftTheWalls };

// Indexed by the enum's value: the names must stay in the order of Fault, with one for each fault.
const char* FaultName(Fault f) {
    static const char* const names[] = {"NoBallComponent", "NoTemplate", "DestroyedInFlight",
                                        "StoppedInFlight", "LeftTheWalls"};
    return names[static_cast<int>(f)];
}

void PrintTo(Fault f, std::ostream* os) {
    *os << FaultName(f);
}

class LostBallTest : public GameSceneTest, public ::testing::WithParamInterface<Fault> {};

// Template faults are set before the shot and the others are done to balls already in flight. All
// must lead to the same end: an open board, the next level and the full number of balls.
TEST_P(LostBallTest, TheRoundStillCompletes) {
    const Fault fault = GetParam();
    ClearBoard();
    board().SetCurBallNumber(3);
    // An empty builder gives an object with no ball component on it.
    if (fault == Fault::NoBallComponent)
        board().ballTemplate = eng::DataLibrary::AddTemplate("plain_ball", [](eng::GameObject*) {});
    if (fault == Fault::NoTemplate) board().ballTemplate = nullptr;
    Step(1);
    ShootAt(LaunchPoint() + Vector3(0.4f, 3, 0));
    RunFor(0.3f);  // every launch has happened
    ASSERT_TRUE(board().IsFired());
    const double shotTime = eng::Time::timeAsDouble();
    for (BounceBallController* ball : Balls()) {
        eng::Rigidbody2D* body = ball->rigid2d.get();
        if (fault == Fault::DestroyedInFlight) eng::Destroy(ball->gameObject());
        if (fault == Fault::StoppedInFlight) body->SetVelocity({0, 0});
        // Put outside the side walls and sent further out, the ball has nothing to bring it back
        // to the bottom, so only the flight limit can end its flight.
        if (fault == Fault::LeftTheWalls) {
            ball->transform()->SetPosition(Vector3(20, 0, 0));
            body->SetVelocity({10, 0});
        }
    }
    const float limit = BounceBallController::kMaxFlightSeconds;

    ASSERT_TRUE(RunUntil([&] { return Open(); }, limit + 5, 1.0f / 20)) << "the shot never ended";
    if (fault == Fault::StoppedInFlight || fault == Fault::LeftTheWalls) {
        // shotTime was taken 0.3 s after the shot, so a ball launched at the start and landed at
        // the limit shows about limit - 0.3 here. The margin of 1 s covers that.
        EXPECT_GE(eng::Time::timeAsDouble() - shotTime, limit - 1) << "landed by the flight limit";
    }
    EXPECT_EQ(board().CurLevel(), 2);
    // Lost balls are not taken from the player: the next shot has all three again.
    EXPECT_EQ(board().CurBallNumber(), 3);
    EXPECT_TRUE(board().BallList().empty());
    EXPECT_TRUE(Balls().empty());
    // The next launch point is on the board.
    EXPECT_LE(std::fabs(LaunchPoint().x), 3.0f);
}

INSTANTIATE_TEST_SUITE_P(Faults, LostBallTest,
                         ::testing::Values(Fault::NoBallComponent, Fault::NoTemplate,
                                           Fault::DestroyedInFlight, Fault::StoppedInFlight,
                                           Fault::LeftTheWalls),
                         [](const auto& info) { return std::string(FaultName(info.param)); });

// The counterpart to the faults above: the flight limit must not be what ends an ordinary shot.
TEST_F(GameSceneTest, ASoundBallLandsOnTheBottomLongBeforeItsFlightLimit) {
    ClearBoard();
    Step(1);
    ShootAt(LaunchPoint() + Vector3(0.4f, 3, 0));
    Step(3);
    ASSERT_EQ(Balls().size(), 1u);
    // The ball may be destroyed while the condition below is still being tested; the Ref then
    // turns false where a plain pointer would dangle.
    eng::Ref<BounceBallController> ball(Balls()[0]);
    float flown = 0;
    // The ball may roll no distance and go in the frame in which it lands.
    ASSERT_TRUE(RunUntil(
        [&] {
            if (!ball || ball->Landed()) return true;
            // Keeps the last time read in flight, because the ball may no longer be there to ask
            // after landing.
            flown = ball->FlightTime();
            return false;
        },
        10));
    // The lower bound shows that a real flight was seen and not just the value flown started with.
    EXPECT_GT(flown, 0.5f);
    EXPECT_LT(flown, 5.0f);
    ASSERT_TRUE(RunUntil([&] { return Open(); }, 10));
    EXPECT_EQ(board().CurLevel(), 2);
}

TEST_F(GameSceneTest, AnExtraBallRollEndsWithinTheRollLimitWhateverItsSpeed) {
    // Speeds the data bound refuses, set in code: the limit holds whatever the value.
    for (const float speed : {0.01f, 1e-30f}) {
        SCOPED_TRACE(speed);
        ClearBoard();
        Step(1);
        const int balls = board().CurBallNumber();
        PlaceCircle(LaunchPoint() + Vector3(1.2f, 4, 0));
        Step(1);
        ShootAt(LaunchPoint() + Vector3(0.9f, 3, 0));
        ASSERT_TRUE(RunUntil([&] { return BrickManager::addtiveBallList.size() == 1; }, 5));
        BrickManager::addtiveBallList[0]->speedRate = speed;
        ASSERT_TRUE(RunUntil([&] { return board().BallList().empty(); }, 20));
        const double back = eng::Time::timeAsDouble();
        // Far from the launch point: at this speed the roll alone would take ages.
        eng::Transform* extra = BrickManager::addtiveBallList[0]->transform();
        const Vector3 p = extra->position();
        extra->SetPosition(Vector3(LaunchPoint().x > 0 ? -2.5f : 2.5f, p.y, p.z));
        ASSERT_TRUE(RunUntil([&] { return Open(); }, 30, 1.0f / 20)) << "the shot never ended";
        // The collection wait, the roll and the move-down, all bounded.
        EXPECT_LE(eng::Time::timeAsDouble() - back, board().addtiveBallDelayTime +
                                                        BallBoard::kMaxRollSeconds +
                                                        board().brickDownDuration + 1.0);
        EXPECT_EQ(board().CurBallNumber(), balls + 1) << "the extra ball is counted";
        EXPECT_TRUE(BrickManager::addtiveBallList.empty());
    }
}

TEST_F(GameSceneTest, ALandedBallRollEndsWithinTheRollLimitWhateverItsSpeed) {
    ClearBoard();
    board().SetCurBallNumber(2);
    Step(1);
    ShootAt(LaunchPoint() + Vector3(0.4f, 3, 0));
    RunFor(0.3f);  // both balls are out
    ASSERT_EQ(Balls().size(), 2u);
    eng::Ref<BounceBallController> first(Balls()[0]), last(Balls()[1]);
    // The first ball back fixes the launch point; the other lands far from it, with a speed the
    // data bounds refuse.
    const auto back = [](const eng::Ref<BounceBallController>& b) { return !b || b->Landed(); };
    ASSERT_TRUE(RunUntil([&] { return back(first) || back(last); }, 20));
    if (back(last)) std::swap(first, last);
    ASSERT_FALSE(back(last));
    last->speedRate = 1e-30f;
    const Vector3 p = last->transform()->position();
    last->transform()->SetPosition(Vector3(LaunchPoint().x > 0 ? -2.5f : 2.5f, p.y, p.z));
    last->Land();
    const double landed = eng::Time::timeAsDouble();
    ASSERT_TRUE(RunUntil([&] { return Open(); }, 30, 1.0f / 20)) << "the shot never ended";
    EXPECT_LE(eng::Time::timeAsDouble() - landed,
              BallBoard::kMaxRollSeconds + board().brickDownDuration + 1.0);
    EXPECT_EQ(board().CurLevel(), 2);
    EXPECT_TRUE(Balls().empty());
}

TEST_F(GameSceneTest, AnExtraBallRemovedDuringItsRollDoesNotHoldTheRound) {
    ClearBoard();
    Step(1);
    // The circle lies exactly on the line of the shot: a direction of (0.9, 3) reaches x = 0.9 * 4
    // / 3 = 1.2 at a height of 4.
    PlaceCircle(LaunchPoint() + Vector3(1.2f, 4, 0));
    Step(1);
    ShootAt(LaunchPoint() + Vector3(0.9f, 3, 0));
    ASSERT_TRUE(RunUntil([&] { return BrickManager::addtiveBallList.size() == 1; }, 5));
    AddtiveBallController* extra = BrickManager::addtiveBallList[0].get();
    extra->speedRate = 0.5f;  // a long roll
    // Waits until the shot's own ball is done, so that the extra ball is the only one the round
    // can still be waiting for.
    ASSERT_TRUE(RunUntil([&] { return board().BallList().empty(); }, 20));
    // Waiting on the launch line, far from the launch point: its roll takes seconds.
    Vector3 p = extra->transform()->position();
    // Takes the side away from the launch point, which leaves at least 2.5 units to roll: a launch
    // point at x = 1 gives a start at -2.5, 3.5 units off.
    const float startX = LaunchPoint().x > 0 ? -2.5f : 2.5f;
    extra->transform()->SetPosition(Vector3(startX, p.y, p.z));
    // Movement away from the start shows that the roll has begun, so the removal falls in the
    // middle of it.
    ASSERT_TRUE(
        RunUntil([&] { return std::fabs(extra->transform()->position().x - startX) > 0.05f; }, 2));
    eng::Destroy(extra->gameObject());
    ASSERT_TRUE(RunUntil([&] { return Open(); }, 5)) << "the round waited for the lost extra ball";
    EXPECT_EQ(board().CurLevel(), 2);
    // Only the shot's own ball is left; the extra one would have made it two.
    EXPECT_EQ(board().CurBallNumber(), 1) << "a lost extra ball is not counted";
}

}  // namespace
