// The folder of kept games: the last 20 games, the best normal game and each day's best daily
// game stay, older ones go, other files are left alone; every write is whole or nothing, a
// link at a name is replaced and never written through, and a folder that cannot be written
// costs one warning.
#include "replay/replay_store.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "replay/data_fingerprint.h"
#include "support/engine_fixture.h"

namespace {

namespace fs = std::filesystem;
using replay::Replay;
using replay::ReplayStore;

Replay Game(std::uint64_t score, bool daily = false, int day = 1) {
    Replay r;
    r.gameVersion = "0.9.0";
    r.seed = static_cast<std::uint32_t>(score);
    if (daily) {
        r.kind = replay::GameKind::Daily;
        r.date = {2030, 1, day};
    }
    r.AddShot(10, 0.5f, 0.5f);
    r.AddChecksum(100, 0, score);
    r.finalScore = score;
    r.stepCount = 120;
    return r;
}

std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

std::uint64_t ScoreOf(const fs::path& file) {
    const replay::ReplayDecodeResult r = replay::ReadReplayFile(file.string());
    EXPECT_TRUE(r.ok()) << file << ": " << r.message;
    return r ? r.replay->finalScore : 0;
}

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ReplayStore, KeepsTheLastTwentyGamesAndTheBest) {
    testsupport::TempDir dir;
    const fs::path folder = dir.path() / "replays";
    fs::create_directories(folder);
    std::ofstream(folder / "notes.txt") << "mine";
    ReplayStore store(folder);
    const std::uint64_t scores[] = {5, 90, 7, 90, 3};  // each 90 beats the one before by its i
    for (int i = 0; i < 25; ++i) {
        ASSERT_TRUE(store.Save(Game(scores[i % 5] * 100 + static_cast<std::uint64_t>(i))));
        EXPECT_EQ(
            store.lastGameFile().filename().string(),
            "game-0000" + std::string(i + 1 < 10 ? "0" : "") + std::to_string(i + 1) + ".bbr");
    }
    std::set<std::string> expected = {"notes.txt", "best.bbr"};
    for (int i = 6; i <= 25; ++i)
        expected.insert("game-0000" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".bbr");
    EXPECT_EQ(Names(folder), expected);
    EXPECT_EQ(ScoreOf(folder / "best.bbr"), 9023u);  // 90 * 100 + the last i scoring 90
    EXPECT_EQ(ScoreOf(folder / "game-000025.bbr"), 324u);
    EXPECT_EQ(Slurp(folder / "notes.txt"), "mine");

    // Numbering goes on from the highest number found, in a new store too.
    ReplayStore again(folder);
    ASSERT_TRUE(again.Save(Game(1)));
    EXPECT_EQ(again.lastGameFile().filename(), "game-000026.bbr");
    EXPECT_FALSE(fs::exists(folder / "game-000006.bbr"));
}

TEST(ReplayStore, KeepsEachDaysBestDailyGameForThirtyOneDays) {
    testsupport::TempDir dir;
    ReplayStore store(dir.path());
    ASSERT_TRUE(store.Save(Game(50, true, 1)));
    ASSERT_TRUE(store.Save(Game(40, true, 1)));
    ASSERT_TRUE(store.Save(Game(60, true, 2)));
    EXPECT_EQ(ScoreOf(dir.path() / "daily-2030-01-01.bbr"), 50u);
    EXPECT_EQ(ScoreOf(dir.path() / "daily-2030-01-02.bbr"), 60u);
    EXPECT_FALSE(fs::exists(dir.path() / "best.bbr"));  // daily games have bests of their own
    for (int day = 3; day <= 31; ++day) ASSERT_TRUE(store.Save(Game(1, true, day)));
    Replay february = Game(1, true, 1);
    february.date = {2030, 2, 1};
    ASSERT_TRUE(store.Save(february));
    EXPECT_FALSE(fs::exists(dir.path() / "daily-2030-01-01.bbr"));
    EXPECT_TRUE(fs::exists(dir.path() / "daily-2030-01-02.bbr"));
    EXPECT_TRUE(fs::exists(dir.path() / "daily-2030-02-01.bbr"));
}

// Every file the store writes, and every file its rule removes, is announced through core's
// stored hook in the call that writes it, with the file already whole (or gone): what a
// browser page copies into its storage at once, as it copies each settings commit.
struct Announced {
    std::string path;
    bool there = false;
    std::uint64_t score = 0;
};
std::vector<Announced> announced;

TEST(ReplayStore, EachFileWrittenOrRemovedIsAnnouncedWhenItIsThere) {
    testsupport::TempDir dir;
    const fs::path folder = dir.path() / "replays";
    announced.clear();
    eng::Engine::SetStoredHook([](const std::string& path) {
        Announced a{path, fs::exists(path)};
        if (a.there) a.score = ScoreOf(path);
        announced.push_back(a);
    });
    ReplayStore store(folder);
    ASSERT_TRUE(store.Save(Game(70)));
    ASSERT_EQ(announced.size(), 2u);
    EXPECT_EQ(announced[0].path, (folder / "game-000001.bbr").string());
    EXPECT_EQ(announced[1].path, (folder / "best.bbr").string());
    for (const Announced& a : announced) {
        EXPECT_TRUE(a.there) << a.path;
        EXPECT_EQ(a.score, 70u) << a.path;
    }
    announced.clear();
    ASSERT_TRUE(store.Save(Game(10)));  // no new best
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0].path, (folder / "game-000002.bbr").string());
    for (int i = 3; i <= ReplayStore::kKeptGames; ++i) ASSERT_TRUE(store.Save(Game(1)));
    announced.clear();
    ASSERT_TRUE(store.Save(Game(1)));  // the 21st game: the first goes
    ASSERT_EQ(announced.size(), 2u);
    EXPECT_EQ(announced[0].path, (folder / "game-000021.bbr").string());
    EXPECT_TRUE(announced[0].there);
    EXPECT_EQ(announced[1].path, (folder / "game-000001.bbr").string());
    EXPECT_FALSE(announced[1].there) << "a removed file is announced once it is gone";
    for (const auto& e : fs::directory_iterator(folder))
        EXPECT_NE(e.path().filename().string().front(), '.') << "no temporary file is left";
    eng::Engine::SetStoredHook(nullptr);
}

TEST(ReplayStore, WritesAreWholeAndNeverThroughALink) {
    testsupport::TempDir dir;
    const fs::path folder = dir.path() / "replays", outside = dir.path() / "outside.txt";
    fs::create_directories(folder);
    std::ofstream(outside) << "not yours";
    fs::create_symlink(outside, folder / "best.bbr");
    fs::create_symlink(outside, folder / "game-000001.bbr");
    ReplayStore store(folder);
    ASSERT_TRUE(store.Save(Game(10)));
    ASSERT_TRUE(store.Save(Game(20)));
    EXPECT_EQ(Slurp(outside), "not yours");
    EXPECT_FALSE(fs::is_symlink(folder / "best.bbr"));
    EXPECT_EQ(ScoreOf(folder / "best.bbr"), 20u);
    // The link counted as game 1; the games went on from there. No temporary file is left.
    EXPECT_EQ(Names(folder), (std::set<std::string>{"best.bbr", "game-000001.bbr",
                                                    "game-000002.bbr", "game-000003.bbr"}));
    EXPECT_TRUE(fs::is_symlink(folder / "game-000001.bbr"));

    // Replacing a file gives the new bytes whole; a name that is not a plain name is refused.
    const std::vector<std::uint8_t> bytes = replay::EncodeReplay(Game(30));
    EXPECT_EQ(replay::WriteFileAtomically(folder, "best.bbr", bytes), "");
    EXPECT_EQ(ScoreOf(folder / "best.bbr"), 30u);
    EXPECT_NE(replay::WriteFileAtomically(folder, "../x.bbr", bytes), "");
    EXPECT_FALSE(fs::exists(dir.path() / "x.bbr"));
}

TEST(ReplayStore, AFolderThatCannotBeWrittenCostsOneWarning) {
    testsupport::TempDir dir;
    std::ofstream(dir.path() / "a-file") << "x";
    fs::create_directories(dir.path() / "real");
    fs::create_directory_symlink(dir.path() / "real", dir.path() / "link");
    for (const fs::path& folder : {dir.path() / "a-file" / "replays", dir.path() / "link"}) {
        SCOPED_TRACE(folder.string());
        eng::LogCapture log;
        ReplayStore store(folder);
        EXPECT_FALSE(store.Save(Game(1)));
        EXPECT_FALSE(store.Save(Game(2)));
        ASSERT_EQ(log.entries().size(), 1u);
        EXPECT_EQ(log.entries()[0].level, eng::LogLevel::Warning);
        EXPECT_TRUE(log.Contains("Finished games are not kept in " + folder.string()));
    }
    EXPECT_TRUE(fs::is_empty(dir.path() / "real"));
}

TEST(ReplayStore, LivesInTheUserDataFolder) {
    const std::string saved = eng::Application::persistentDataPath();
    eng::Application::SetPersistentDataPath("/home/p/.local/share/brickball");
    EXPECT_EQ(replay::DefaultReplayFolder(), fs::path("/home/p/.local/share/brickball/replays"));
    eng::Application::SetPersistentDataPath(saved);
}

TEST(DataFingerprint, CoversTheFilesThatDecidePlay) {
    const struct {
        const char* path;
        bool decides;
    } files[] = {{"layers.json", true},
                 {"scenes/game.json", true},
                 {"templates/ball.json", true},
                 {"assets/BrickConfigBand1.json", true},
                 {"assets/BlockConfig.json", true},
                 {"assets/LanguageText_EN.json", false},
                 {"assets/sub/BrickConfigBand1.json", false},
                 {"pictures/portrait_tao.png", false},
                 {"audio/ball.wav", false},
                 {"scenes/readme.txt", false}};
    for (const auto& f : files) EXPECT_EQ(replay::DecidesPlay(f.path), f.decides) << f.path;

    testsupport::TempDir dir;
    fs::copy(BB_DEFAULT_DATA_DIR, dir.path() / "data", fs::copy_options::recursive);
    const fs::path data = dir.path() / "data";
    const replay::FingerprintResult base = replay::DataFingerprint(data);
    ASSERT_TRUE(base.ok()) << base.error;
    EXPECT_EQ(replay::DataFingerprint(BB_DEFAULT_DATA_DIR).value, base.value);
    std::ofstream(data / "assets" / "LanguageText_EN.json", std::ios::app) << " ";
    EXPECT_EQ(replay::DataFingerprint(data).value, base.value);
    std::ofstream(data / "templates" / "ball.json", std::ios::app) << " ";
    EXPECT_NE(replay::DataFingerprint(data).value, base.value);
}

}  // namespace
