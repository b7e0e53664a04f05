// The executable's command line, run as a child process: exit codes and what it says.
//
// Every run gets its own stored-settings folder (XDG_DATA_HOME) and SDL's dummy video driver, so
// no run touches a player's scores or opens a window; the runs under Xvfb are skipped where
// xvfb-run is not installed.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/command_line.h"
#include "replay/replay.h"
#include "support/engine_fixture.h"
#include "ui/daily_board.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int code = -1;  // the exit status, or 128 + the signal that ended the process
    std::string out, err;
};

std::string Slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

/// The lines of `text` that start with `prefix`.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
}

struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;  // a fragment of what the run prints on stderr (empty: no check)
};

class CommandLineTest : public ::testing::Test {
  protected:
    /// Starts the game with `args` (under `xvfb-run -a` when `underXvfb`); -1 when it cannot.
    pid_t Start(const std::vector<std::string>& args, bool underXvfb = false) {
        std::vector<std::string> argv;
        if (underXvfb) argv = {"xvfb-run", "-a"};
        argv.push_back(BB_BRICKBALL_EXE);
        argv.insert(argv.end(), args.begin(), args.end());

        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string_view v(*e);
            bool drop = false;
            for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_DATA_HOME=",
                                     "SDL_VIDEODRIVER=", "SDL_AUDIODRIVER="})
                drop = drop || v.rfind(name, 0) == 0;
            if (!drop) env.emplace_back(v);
        }
        // Under LeakSanitizer the child reports leaks inside system libraries unless it gets the
        // project's suppressions, as scripts/test gives them to every process it starts.
        const fs::path supp =
            fs::path(BB_DEFAULT_DATA_DIR).parent_path() / "scripts" / "sanitizer" / "lsan.supp";
        if (!std::getenv("LSAN_OPTIONS") && fs::exists(supp))
            env.push_back("LSAN_OPTIONS=suppressions=" + supp.string());
        env.push_back("XDG_DATA_HOME=" + userData().string());
        env.push_back("SDL_AUDIODRIVER=dummy");
        if (!underXvfb) env.push_back("SDL_VIDEODRIVER=dummy");

        const fs::path outPath = dir_.path() / "stdout", errPath = dir_.path() / "stderr";
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        std::vector<char*> cargv, cenv;
        for (auto& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        for (auto& e : env) cenv.push_back(e.data());
        cenv.push_back(nullptr);
        pid_t pid = -1;
        const int rc = posix_spawnp(&pid, cargv[0], &fa, nullptr, cargv.data(), cenv.data());
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0) {
            ADD_FAILURE() << "cannot start " << cargv[0] << ": " << std::strerror(rc);
            return -1;
        }
        return pid;
    }

    /// Waits for the run that `Start` began and collects what it printed.
    Outcome Wait(pid_t pid) {
        Outcome o;
        if (pid < 0) return o;
        const fs::path outPath = dir_.path() / "stdout", errPath = dir_.path() / "stderr";
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        o.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        o.out = Slurp(outPath);
        o.err = Slurp(errPath);
        return o;
    }

    Outcome Run(const std::vector<std::string>& args, bool underXvfb = false) {
        return Wait(Start(args, underXvfb));
    }

    /// Runs each case without a display and checks its exit code and message.
    void ExpectCases(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            std::string line;
            for (const auto& a : c.args) line += " [" + a + "]";
            SCOPED_TRACE("brickball" + line);
            const Outcome o = Run(c.args);
            EXPECT_EQ(o.code, c.code) << o.err;
            EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
        }
    }

    static bool XvfbAvailable() { return std::system("command -v xvfb-run >/dev/null 2>&1") == 0; }

    fs::path userData() const { return dir_.path() / "user"; }

    /// A copy of the data folder, in a new folder `name`, whose template `file` is `text`.
    fs::path DataWithTemplate(const std::string& name, const std::string& file,
                              const std::string& text) {
        const fs::path data = dir_.path() / name;
        fs::copy(BB_DEFAULT_DATA_DIR, data, fs::copy_options::recursive);
        std::ofstream(data / "templates" / file, std::ios::trunc) << text;
        return data;
    }

    /// The brick template has a field of the wrong type: the game scene fails as it builds its
    /// first row of bricks.
    fs::path BrokenBrickData() {
        return DataWithTemplate(
            "brick-data", "brick.json",
            R"({"name": "Brick", "components": [{"type": "BoxCollider2D", "size": "wide"}]})");
    }

    /// The ball template has a field of the wrong type: the game fails when the scene loads,
    /// though the first ball is built only when it is fired.
    fs::path BrokenBallData() {
        return DataWithTemplate(
            "ball-data", "ball.json",
            R"({"name": "Ball", "components": [{"type": "CircleCollider2D", "radius": "small"}]})");
    }

    /// A regular file, under which no file can be made.
    fs::path RegularFile() {
        const fs::path f = dir_.path() / "a-file";
        std::ofstream(f) << "x";
        return f;
    }

    testsupport::TempDir dir_;
};

TEST_F(CommandLineTest, NumbersAreWholeDecimalDigitsInRange) {
    const std::string seedRange = "--seed expects a whole number from 0 to 4294967295";
    const std::string framesRange = "--frames expects a whole number from 0 to 100000000";
    const std::string gamesRange = "--games expects a whole number from 1 to 1000000";
    const std::vector<Case> cases = {
        {{"--autoplay", "--seed", " 5"}, 2, seedRange + R"(, got " 5")"},
        {{"--autoplay", "--seed", "5x"}, 2, seedRange + R"(, got "5x")"},
        {{"--autoplay", "--seed", "+5"}, 2, seedRange},
        {{"--autoplay", "--seed", "-1"}, 2, seedRange},
        {{"--autoplay", "--seed", "4294967296"}, 2, seedRange},
        {{"--autoplay", "--seed", "99999999999999999999999"}, 2, seedRange},
        {{"--autoplay", "--seed", ""}, 2, seedRange + R"(, got "")"},
        {{"--autoplay", "--seed", "0x10"}, 2, seedRange},
        {{"--headless", "--frames", "\t3"}, 2, framesRange},
        {{"--headless", "--frames", "3 "}, 2, framesRange},
        {{"--headless", "--frames", "3.0"}, 2, framesRange},
        {{"--headless", "--frames", "100000001"}, 2, framesRange},
        {{"--autoplay", "--games", "1e3"}, 2, gamesRange},
        {{"--autoplay", "--games", "0"}, 2, gamesRange},
        {{"--autoplay", "--games", "\xd9\xa3"}, 2, gamesRange},  // ARABIC-INDIC DIGIT THREE
        {{"--autoplay", "--seed"}, 2, "--seed needs a value"},
        {{"--headless", "--frames", "0002"}, 0, ""},
        {{"--headless", "--frames", "0"}, 0, ""},
    };
    ExpectCases(cases);
    const Outcome o = Run({"--headless", "--frames", "2"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.out.find(R"(ran 2 frames of scene "game" headless)"), std::string::npos) << o.out;
}

// The program itself prints what the parser gives: the version, the short usage of a bad line
// on stderr, and, without a display, the command that runs from its build folder.
TEST_F(CommandLineTest, VersionUsageAndTheNoDisplayHint) {
    Outcome o = Run({"--version"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, std::string("brickball ") + BB_VERSION + "\n");

    o = Run({"--headless", "--nosuch"});
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err.rfind("brickball: unknown option --nosuch\nusage: brickball ", 0), 0u) << o.err;
    EXPECT_NE(o.err.find("run brickball --help for more\n"), std::string::npos) << o.err;

    o = Run({});
    EXPECT_EQ(o.code, 1);
    const auto lines = LinesStartingWith(o.err, "brickball: no display available");
    ASSERT_EQ(lines.size(), 1u) << o.err;
    EXPECT_NE(lines[0].find("try `scripts/play --headless --autoplay` in "), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[0].find(std::string(BB_BRICKBALL_EXE) + " --headless --autoplay`"),
              std::string::npos)
        << lines[0];
}

TEST_F(CommandLineTest, SceneIsANameFromTheSceneFolder) {
    const std::string list = "(scenes: effects, game, hello, showcase, toolkit_audio)";
    const std::vector<Case> cases = {
        {{"--headless", "--scene", "../x"}, 2, R"(not a path: "../x" )" + list},
        {{"--headless", "--scene", "/tmp/x"}, 2, R"(not a path: "/tmp/x" )" + list},
        {{"--headless", "--scene", "a/b"}, 2, R"(not a path: "a/b" )" + list},
        {{"--headless", "--scene", ".."}, 2, list},
        {{"--headless", "--scene", "../data/scenes/hello"}, 2, list},
        {{"--headless", "--scene", "nosuch"}, 2, R"(unknown scene "nosuch" )" + list},
        {{"--headless", "--scene", "hello.json"}, 2, R"(unknown scene "hello.json" )" + list},
        {{"--headless", "--scene", ""}, 2, list},
        {{"--scene", "nosuch"}, 2, list},
        {{"--headless", "--scene", "hello", "--frames", "1"}, 0, ""},
    };
    ExpectCases(cases);
    // The list is that of the data folder in use.
    const fs::path data = dir_.path() / "data";
    fs::create_directories(data / "scenes");
    fs::copy_file(fs::path(BB_DEFAULT_DATA_DIR) / "scenes" / "hello.json",
                  data / "scenes" / "only.json");
    const Outcome o = Run({"--headless", "--data", data.string(), "--scene", "game"});
    EXPECT_EQ(o.code, 2);
    EXPECT_NE(o.err.find(R"(unknown scene "game" (scenes: only))"), std::string::npos) << o.err;
}

// A replay that cannot be played is a clear error with exit code 2 in either mode, never a
// crash; one of another game version still reads, with a warning.
TEST_F(CommandLineTest, ABadReplayFileIsExitCode2) {
    replay::Replay r;
    r.gameVersion = std::string(replay::GameVersion());
    r.seed = 9;
    r.AddShot(20, 0.6f, 0.8f);
    r.AddChecksum(300, 0, 77);
    r.finalScore = 12;
    r.stepCount = 400;
    const std::vector<std::uint8_t> good = replay::EncodeReplay(r);
    const auto file = [this](const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const fs::path p = dir_.path() / name;
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return p.string();
    };
    std::vector<std::uint8_t> newer = good, damaged = good;
    newer[4] = 9;
    damaged[good.size() / 2] ^= 0x40;
    const std::string missing = (dir_.path() / "nosuch.bbr").string();
    const std::string truncated =
        file("cut.bbr", std::vector<std::uint8_t>(good.begin(), good.end() - 3));
    const std::vector<Case> cases = {
        {{"--replay", missing}, 2, "cannot read the replay " + missing + ": No such file"},
        {{"--headless", "--replay", dir_.path().string()}, 2, "not a regular file"},
        {{"--headless", "--replay", truncated},
         2,
         "cannot play the replay " + truncated + ": the replay file is truncated"},
        {{"--replay", file("png.bbr", {0x89, 'P', 'N', 'G'})}, 2, "not a replay file"},
        {{"--headless", "--replay", file("newer.bbr", newer)}, 2, "has layout version 9"},
        {{"--headless", "--replay", file("damaged.bbr", damaged)}, 2, "is damaged"},
    };
    ExpectCases(cases);

    r.gameVersion = "0.1.0";
    const std::string old = file("old.bbr", replay::EncodeReplay(r));
    const Outcome o = Run({"--headless", "--replay", old});
    EXPECT_NE(o.err.find("brickball: warning: " + old +
                         ": replay recorded with game version "
                         "0.1.0 (this is " +
                         std::string(replay::GameVersion()) + ")"),
              std::string::npos)
        << o.err;
    EXPECT_NE(o.code, 2) << o.err;
}

// The terminal autoplay's --daily game is recorded as a daily game of today's UTC date, so its
// replay shows the daily label and best; the games after it (other seeds) are normal ones.
TEST_F(CommandLineTest, ADailyAutoplayGameIsRecordedAsTodaysDailyGame) {
    const std::string file = (dir_.path() / "daily.bbr").string();
    const Outcome played =
        Run({"--headless", "--autoplay", "--daily", "--games", "2", "--record", file});
    ASSERT_EQ(played.code, 0) << played.err;
    const DailyDate today = DailyBoard::TodayUtc();
    for (int game : {1, 2}) {
        const replay::ReplayDecodeResult r =
            replay::ReadReplayFile(game::RecordFileForGame(file, game, 2));
        ASSERT_TRUE(r.ok()) << r.message;
        SCOPED_TRACE("game " + std::to_string(game));
        if (game == 1) {
            EXPECT_EQ(r.replay->kind, replay::GameKind::Daily);
            EXPECT_EQ(r.replay->seed, DailyBoard::Seed(today));
            EXPECT_EQ(r.replay->date, (replay::UtcDate{today.year, today.month, today.day}));
        } else {
            EXPECT_EQ(r.replay->kind, replay::GameKind::Normal);
        }
    }
}

// A recorded autoplay game checks out with the autoplay's own line; one shot's direction
// changed in one bit stops at that shot with exit code 1.
TEST_F(CommandLineTest, ARecordedGameReplaysAndATamperedOneDiverges) {
    const std::string file = (dir_.path() / "run.bbr").string();
    const Outcome played = Run({"--headless", "--autoplay", "--seed", "2", "--record", file});
    ASSERT_EQ(played.code, 0) << played.err;
    const Outcome replayed = Run({"--headless", "--replay", file});
    EXPECT_EQ(replayed.code, 0) << replayed.err;
    const auto line = LinesStartingWith(replayed.out, "game 1 seed 2: ");
    ASSERT_EQ(line.size(), 1u) << replayed.out;
    EXPECT_NE(played.out.find(line[0] + "\n"), std::string::npos) << played.out;

    replay::ReplayDecodeResult r = replay::ReadReplayFile(file);
    ASSERT_TRUE(r.ok()) << r.message;
    int shot = 0;
    for (replay::Event& e : r.replay->events)
        if (e.kind == replay::EventKind::Shot && ++shot == 2) {
            e.direction.xBits ^= 1u << 12;  // a bit whose change moves the landing point
            break;
        }
    const std::vector<std::uint8_t> bytes = replay::EncodeReplay(*r.replay);
    const std::string tampered = (dir_.path() / "tampered.bbr").string();
    std::ofstream(tampered, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    const Outcome o = Run({"--headless", "--replay", tampered});
    EXPECT_EQ(o.code, 1) << o.err;
    EXPECT_NE(o.err.find("brickball: replay diverged at shot 2: board checksum expected "),
              std::string::npos)
        << o.err;
}

TEST_F(CommandLineTest, ARecordingIntoAFolderThatCannotBeWrittenIsRefused) {
    const fs::path file = RegularFile();
    const std::string into = (file / "r.bbr").string(), first = (file / "r-1.bbr").string();
    const std::vector<Case> cases = {
        {{"--headless", "--autoplay", "--record", into}, 2, "cannot write the recording " + into},
        {{"--headless", "--autoplay", "--games", "2", "--record", into},
         2,
         "cannot write the recording " + first},
    };
    ExpectCases(cases);
}

TEST_F(CommandLineTest, ScreenshotIntoAFolderThatCannotBeWrittenIsRefusedBeforeTheWindow) {
    const fs::path file = RegularFile();
    const std::vector<Case> cases = {
        {{"--screenshot", (file / "x.png").string()},
         2,
         "cannot write the screenshot " + (file / "x.png").string()},
        {{"--screenshot", (dir_.path() / "missing" / "x.png").string()},
         2,
         "cannot write the screenshot"},
        {{"--screenshot", dir_.path().string()}, 2, "is a folder"},
        {{"--screenshot", ""}, 2, "cannot write the screenshot"},
    };
    ExpectCases(cases);
    // A path that can be written goes on to the display check.
    const Outcome o = Run({"--screenshot", (dir_.path() / "shot.png").string()});
    EXPECT_EQ(o.code, 1);
    EXPECT_NE(o.err.find("no display available"), std::string::npos) << o.err;
}

// An error while the scene builds, or one that leaves the engine's frame during play, ends the
// run with one line and exit code 1, after the stored settings are closed (SQLite removes its
// write-ahead log on the last close).
TEST_F(CommandLineTest, AnErrorInTheGameEndsTheRunWithOneLine) {
    const fs::path brick = BrokenBrickData(), ball = BrokenBallData();
    struct PlayCase {
        std::vector<std::string> args;
        std::string line;  // the start of the one line
    } cases[] = {
        {{"--headless", "--data", brick.string(), "--frames", "120"},
         "brickball: cannot load the scene: templates/brick.json: components[0].size: "},
        {{"--autoplay", "--headless", "--data", brick.string()},
         "brickball: autoplay stopped: templates/brick.json: components[0].size: "},
        {{"--autoplay", "--headless", "--data", ball.string()},
         "brickball: autoplay stopped: templates/ball.json: components[0].radius: "},
        {{"--headless", "--data", ball.string(), "--frames", "120"},
         "brickball: cannot load the scene: templates/ball.json: components[0].radius: "},
    };
    for (const PlayCase& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        fs::remove_all(userData());
        const Outcome o = Run(c.args);
        const auto lines = LinesStartingWith(o.err, "brickball: ");
        if (c.line.empty()) {
            EXPECT_EQ(o.code, 0) << o.err;
            EXPECT_TRUE(lines.empty()) << o.err;
        } else {
            EXPECT_EQ(o.code, 1) << o.err;
            ASSERT_EQ(lines.size(), 1u) << o.err;
            EXPECT_EQ(lines[0].rfind(c.line, 0), 0u) << lines[0];
        }
        EXPECT_FALSE(fs::exists(userData() / "brickball" / "settings.db-wal"));
    }
}

TEST_F(CommandLineTest, WindowRunsUnderXvfb) {
    if (!XvfbAvailable()) GTEST_SKIP() << "xvfb-run is not installed";
    const fs::path shot = dir_.path() / "shot.png";
    Outcome o = Run({"--frames", "3", "--screenshot", shot.string()}, true);
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_GT(fs::exists(shot) ? fs::file_size(shot) : 0, 0u);

    // The folder passes the check before the window opens and is gone when the window closes.
    // The stored settings appear while the scene loads, after the check; the run then has
    // about two seconds of frames left.
    const fs::path folder = dir_.path() / "gone";
    fs::create_directories(folder);
    fs::remove_all(userData());
    const pid_t pid = Start({"--frames", "120", "--screenshot", (folder / "x.png").string()}, true);
    const fs::path settings = userData() / "brickball" / "settings.db";
    for (int i = 0; i < 3000 && !fs::exists(settings); ++i) usleep(10000);
    fs::remove_all(folder);
    o = Wait(pid);
    EXPECT_EQ(o.code, 1) << o.err;
    EXPECT_NE(o.err.find("Cannot save the screenshot " + (folder / "x.png").string()),
              std::string::npos)
        << o.err;

    o = Run({"--data", BrokenBrickData().string(), "--frames", "60"}, true);
    EXPECT_EQ(o.code, 1) << o.err;
    const auto lines = LinesStartingWith(o.err, "brickball: ");
    ASSERT_EQ(lines.size(), 1u) << o.err;
    EXPECT_NE(lines[0].find("templates/brick.json: components[0].size: "), std::string::npos);
}

// Every log line is kept in the log file of the user data folder; the terminal shows warnings
// and errors, and every line with --verbose. A log folder that cannot be made costs one warning
// and neither the run nor the stored settings.
TEST_F(CommandLineTest, LogLinesGoToTheLogFileAndTheTerminalShowsWarnings) {
    const fs::path folder = userData() / "brickball" / "logs", file = folder / "brickball.log";
    const std::string row = "GenerateNewBricksInRow brickNumber: ";
    struct LogCase {
        std::vector<std::string> args;
        bool infoOnTerminal;
    } cases[] = {
        {{"--headless", "--frames", "30"}, false},
        {{"--headless", "--frames", "30", "--verbose"}, true},
    };
    for (const LogCase& c : cases) {
        SCOPED_TRACE(c.args.back());
        fs::remove_all(userData());
        const Outcome o = Run(c.args);
        EXPECT_EQ(o.code, 0) << o.err;
        EXPECT_NE(Slurp(file).find("[info] " + row), std::string::npos) << Slurp(file);
        EXPECT_EQ(o.err.find("[info] " + row) != std::string::npos, c.infoOnTerminal) << o.err;
        EXPECT_EQ(o.err.find("[info]") != std::string::npos, c.infoOnTerminal) << o.err;
    }

    fs::remove_all(userData());
    fs::create_directories(folder.parent_path());
    std::ofstream(folder) << "not a folder";
    const Outcome o = Run({"--headless", "--frames", "30"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(LinesStartingWith(o.err, "[warning] The log file " + file.string()).size(), 1u)
        << o.err;
    EXPECT_EQ(o.err.find("[info]"), std::string::npos) << o.err;
    EXPECT_TRUE(fs::exists(userData() / "brickball" / "settings.db"));

    const Outcome help = Run({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find(file.string()), std::string::npos) << help.out;
}

}  // namespace
