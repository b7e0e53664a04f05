// The executable: parses the command line, then runs the game on the chosen host.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/assets/data.h"
#include "engine/audio/audio.h"
#include "engine/backend/sdl/sdl_host.h"
#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/logfile/log_file.h"
#include "engine/services/prefs.h"
#include "game/autoplay.h"
#include "game/autoplay_settings.h"
#include "game/command_line.h"
#include "game/data_folder.h"
#include "game/game_watch.h"
#include "game/registry.h"
#include "game/replay_driver.h"
#include "localization/multi_language_manager.h"
#include "platform/fps_display.h"
#include "platform/screen_shot.h"
#include "replay/data_fingerprint.h"
#include "replay/replay.h"
#include "replay/replay_store.h"
#include "ui/daily_board.h"

namespace {
/// The scenes of the data folder: the names of the .json files under scenes/, sorted.
std::vector<std::string> SceneNames() {
    std::vector<std::string> names;
    std::error_code ec;
    const std::filesystem::path folder =
        std::filesystem::path(eng::Application::dataPath()) / "scenes";
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code fileError;
        if (it->path().extension() == ".json" && it->is_regular_file(fileError))
            names.push_back(it->path().stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

/// Exits with code 2 and the list of scenes unless `scene` is the name of one. A name is never
/// taken as a path, so no file outside the scene folder can be named.
void CheckSceneName(const std::string& scene) {
    const std::vector<std::string> names = SceneNames();
    if (std::find(names.begin(), names.end(), scene) != names.end()) return;
    std::string list;
    for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
    if (list.empty()) list = "none in " + eng::Application::dataPath() + "/scenes";
    const bool path = scene.find_first_of("/\\") != std::string::npos || scene == "..";
    std::fprintf(stderr, "brickball: %s \"%s\" (scenes: %s)\n",
                 path ? "--scene takes the name of a scene, not a path:" : "unknown scene",
                 scene.c_str(), list.c_str());
    std::exit(2);
}

/// Why the file at `path` (a screenshot, a recording) cannot be written, or the empty text when
/// it can: an existing file must open for writing, and otherwise a new file must be creatable in
/// its folder (the probe file is removed again). Checked before anything runs, so a bad path
/// costs no play.
std::string OutputFileProblem(const std::string& path) {
    namespace fs = std::filesystem;
    if (path.empty()) return "no file name";
    std::error_code ec;
    if (fs::is_directory(path, ec)) return "it is a folder";
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return "";
    }
    if (errno != ENOENT) return std::strerror(errno);
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return std::strerror(errno);
    ::close(fd);
    ::unlink(path.c_str());
    return "";
}

/// Reads and checks the replay `file` against the data folder `data`. A file that is missing,
/// unreadable, damaged, truncated, foreign or of a newer layout ends the run with exit code 2 and
/// one line saying what is wrong; one recorded by another game version or against other data
/// files gets one warning line. Returns the replay.
replay::Replay ReadReplayOrExit(const std::string& file, const std::string& data) {
    const replay::ReplayDecodeResult r = replay::ReadReplayFile(file);
    if (!r) {
        if (r.error == replay::ReplayError::Unreadable)
            std::fprintf(stderr, "brickball: cannot read the replay %s: %s\n", file.c_str(),
                         r.message.c_str());
        else
            std::fprintf(stderr, "brickball: cannot play the replay %s: %s\n", file.c_str(),
                         r.message.c_str());
        std::exit(2);
    }
    const replay::FingerprintResult fingerprint = replay::DataFingerprint(data);
    if (!fingerprint) {
        std::fprintf(stderr, "brickball: cannot read the game data: %s\n",
                     fingerprint.error.c_str());
        std::exit(1);
    }
    if (const auto why =
            replay::ReplayMismatchMessage(*r.replay, replay::GameVersion(), *fingerprint.value))
        std::fprintf(stderr, "brickball: warning: %s: %s; it may not play as recorded\n",
                     file.c_str(), why->c_str());
    return *r.replay;
}

/// Writes `recording` as the file `path` (whole or not at all); a failure costs one line.
void WriteRecording(const std::string& path, const replay::Replay& recording) {
    std::string why;
    const std::vector<std::uint8_t> bytes = replay::EncodeReplay(recording, &why);
    if (bytes.empty()) {
        std::fprintf(stderr, "brickball: cannot record the game: %s\n", why.c_str());
        return;
    }
    const std::filesystem::path file(path);
    const std::filesystem::path folder =
        file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    why = replay::WriteFileAtomically(folder, file.filename().string(), bytes);
    if (!why.empty())
        std::fprintf(stderr, "brickball: cannot write the recording %s: %s\n", path.c_str(),
                     why.c_str());
}

/// The message of an exception that ended a run, on one line.
std::string OneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    return text;
}

/// Switches on the scene's diagnostics overlays and screenshot key, which scenes keep off.
void EnableOverlays(eng::Scene& scene) {
    if (auto* c = scene.FindObjectOfType<FPSDisplay>(true)) c->SetEnabled(true);
    if (auto* c = scene.FindObjectOfType<FpsDisplay>(true)) c->SetEnabled(true);
    if (auto* c = scene.FindObjectOfType<ScreenShot>(true)) c->SetEnabled(true);
}

/// Releases what a run leaves behind, on every way out of it: the stored settings are closed,
/// and cached assets, which are objects, are released while the object table is certainly alive
/// rather than in the unordered destruction of statics at exit.
void EndRun() {
    eng::PlayerPrefs::Close();
    eng::DataLibrary::Clear();
}

/// Checks `recorded` headless at full speed: prints the autoplay's line for the game, or says
/// where it diverged (exit code 1).
int CheckReplayMode(const replay::Replay& recorded, const std::string& dataDir) {
    // A replay's scores stay out of the player's, as the autoplay's do.
    game::AutoplaySettings settings;
    int rc = 1;
    try {
        game::AutoplayOptions options;
        options.dataPath = dataDir;
        const game::ReplayCheck check = game::CheckReplay(recorded, options);
        // Every shot's checksum as played back, so two builds' checks can be compared line by
        // line (the browser's page prints the same, web/index.js).
        for (std::size_t i = 0; i < check.shotChecksums.size(); ++i)
            std::fputs(
                game::ShotLine(static_cast<std::uint32_t>(i), check.shotChecksums[i]).c_str(),
                stdout);
        if (check.ok) {
            std::fputs(game::GameLine(1, check.result).c_str(), stdout);
            rc = 0;
        } else {
            std::fprintf(stderr, "brickball: %s\n", check.message.c_str());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brickball: replay stopped: %s\n", OneLine(e.what()).c_str());
    }
    EndRun();
    return rc;
}

int RunAutoplayMode(const game::AutoplayOptions& options) {
    // The bot's scores stay out of the player's (game/autoplay_settings.h).
    game::AutoplaySettings settings;
    int rc = 1;
    try {
        rc = game::RunAutoplay(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brickball: autoplay stopped: %s\n", OneLine(e.what()).c_str());
    } catch (...) {
        std::fprintf(stderr, "brickball: autoplay stopped: unknown error\n");
    }
    EndRun();
    return rc;
}

struct RunOptions {
    std::string scene, dataDir, lang, systemLang, screenshot;
    int frames = -1;
    bool headless = false, overlays = false;
    /// The window's bot (`--autoplay` without `--headless`).
    bool autoplay = false;
    game::WindowAutoplay::Options bot;
    /// The window's seed when set (`--daily`); otherwise the clock's, or the bot's.
    std::optional<uint32_t> seed;
    /// Today's board (`--daily`), with its own best score and the panels' label.
    bool daily = false;
    replay::GameKind kind = replay::GameKind::Normal;
    replay::UtcDate date;
    /// `--record FILE` (the window's autoplay): each game's file.
    std::string recordFile;
    int recordGames = 0;
    /// `--replay FILE` in the window: the game to play back.
    std::optional<replay::Replay> watch;
};

/// What a run of a scene keeps and plays its games with; at its end the board's seam lets go
/// of them.
struct SceneRun {
    std::optional<replay::ReplayStore> store;
    int recorded = 0;
    std::unique_ptr<game::GameWatch> watch;
    std::unique_ptr<game::WindowAutoplay> bot;
    std::unique_ptr<game::ReplayPlayer> player;
    SceneRun() = default;
    SceneRun(const SceneRun&) = delete;
    SceneRun& operator=(const SceneRun&) = delete;
    ~SceneRun() {
        BoardInput::SetPlayer(nullptr);
        BoardInput::onGameOver = nullptr;
    }
};

/// Loads the scene and plays it headless or in a window; errors leave as exceptions.
int RunScene(const RunOptions& o) {
    eng::Engine::Options opt;
    opt.headless = o.headless;
    opt.dataPath = o.dataDir;
    if (!o.headless) {
        opt.screenWidth = 540;
        opt.screenHeight = 960;
        opt.seed =
            o.autoplay ? o.bot.seed : o.seed.value_or(static_cast<uint32_t>(std::time(nullptr)));
    }
    if (o.watch) opt.seed = o.watch->seed;
    BoardInput::SetNextGame(opt.seed, o.watch ? o.watch->kind : o.kind,
                            o.watch ? o.watch->date : o.date);
    // Every game is recorded: a player's are kept in the replay folder, the bot's written where
    // --record says (and nowhere else: its scores stay out of the player's), a watched one not.
    // What keeps and plays them lives as long as the run: in a browser, whose frames run after
    // main has returned (see sdl::RunWindow), as long as the page.
#ifdef __EMSCRIPTEN__
    SceneRun& run = *new SceneRun;
#else
    SceneRun run;
#endif
    if (o.autoplay) {
        BoardInput::onGameOver = [&run, file = o.recordFile,
                                  games = o.recordGames](const replay::Replay& r) {
            if (!file.empty())
                WriteRecording(game::RecordFileForGame(file, ++run.recorded, games), r);
        };
    }
    // The panels' Watch and Best game buttons, in the window (not for the bot's games).
    if (!o.autoplay && !o.headless) {
        run.watch = std::make_unique<game::GameWatch>(replay::DefaultReplayFolder());
        if (!o.watch) {
            run.store.emplace();
            BoardInput::onGameOver = [&run](const replay::Replay& r) {
                run.store->Save(r);
                run.watch->KeepFinished(r);
            };
        }
    }
#ifdef __EMSCRIPTEN__
    // In a browser the frames run after main has returned (see sdl::RunWindow), so the engine
    // lives as long as the page.
    eng::Engine& engine = *new eng::Engine(opt);
#else
    eng::Engine engine(opt);
    // The bot is one of the engine's modules and the player is given inputs in its frames: both
    // go before the engine does.
    struct BeforeTheEngine {
        SceneRun& run;
        ~BeforeTheEngine() {
            BoardInput::SetPlayer(nullptr);
            run.bot.reset();
        }
    } beforeTheEngine{run};
#endif
    if (!o.lang.empty()) MultiLanguageManager::OverrideLanguageAtLoad(LanguageFromName(o.lang));
    if (!o.systemLang.empty())
        MultiLanguageManager::DefaultLanguageAtLoad(LanguageFromName(o.systemLang));
    // The device mixer exists before the scene's sources, so music starts with the first frame.
    if (!o.headless) eng::AudioMixer::GetOrCreate();
    try {
        engine.LoadSceneNow(o.scene);
    } catch (const eng::DataError& e) {
        std::fprintf(stderr, "brickball: cannot load the scene: %s\n", OneLine(e.what()).c_str());
        return 1;
    }
    if (o.overlays) EnableOverlays(engine.scene());
    // The day's board as the panels' Daily button starts it: its best kept apart, its label.
    if (o.daily && !o.autoplay && o.scene == "game") DailyBoard::StartToday();
    if (o.autoplay) run.bot = std::make_unique<game::WindowAutoplay>(engine, o.bot);
    // A replay in the window plays at real time; >> hurries it and the pause panel pauses it.
    if (o.watch && run.watch) {
        // Its game-over panel's Watch plays it once more.
        run.watch->KeepFinished(*o.watch);
        run.watch->WatchFromTheStart(*o.watch);
    } else if (o.watch) {
        run.player = std::make_unique<game::ReplayPlayer>(*o.watch);
        BoardInput::SetPlayer(run.player.get());
    }
    if (!o.headless) {
        eng::sdl::WindowOptions w;
        w.maxFrames = o.frames > 0 ? o.frames : 0;
        w.screenshotAtExit = o.screenshot;
        return eng::sdl::RunWindow(engine, w);
    }
    const int frames = o.frames < 0 ? 600 : o.frames;
    engine.Step(frames, 1.0f / 60.0f);
    std::printf("brickball: ran %d frames of scene \"%s\" headless (%.2f s of game time)\n", frames,
                o.scene.c_str(), eng::Time::time());
    return 0;
}

/// `RunScene`, with any error that leaves the engine reported on one line (exit code 1) and the
/// run's resources released on every path.
int RunSceneMode(const RunOptions& o) {
    // The window's bot keeps its scores out of the player's, as the terminal autoplay does, and
    // so does a replay watched.
    std::unique_ptr<game::AutoplaySettings> botSettings;
    if (o.autoplay || o.watch) botSettings = std::make_unique<game::AutoplaySettings>();
    int rc = 1;
    try {
        rc = RunScene(o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brickball: scene \"%s\" stopped: %s\n", o.scene.c_str(),
                     OneLine(e.what()).c_str());
    } catch (...) {
        std::fprintf(stderr, "brickball: scene \"%s\" stopped: unknown error\n", o.scene.c_str());
    }
#ifdef __EMSCRIPTEN__
    // The page goes on running the window's frames: its settings and assets stay open, the
    // bot's settings folder with them, for as long as the page lives.
    if (rc == 0 && !o.headless) {
        static std::unique_ptr<game::AutoplaySettings> pageLong;
        pageLong = std::move(botSettings);
        return rc;
    }
#endif
    EndRun();
    return rc;
}
}  // namespace

int main(int argc, char** argv) {
    const game::ParsedCommandLine parsed =
        game::ParseCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc),
                               eng::LogFilePath(eng::DefaultLogFolder()));
    std::fputs(parsed.out.c_str(), stdout);
    std::fputs(parsed.err.c_str(), stderr);
    if (!parsed.run) return parsed.exitCode;
    const game::CommandLine& line = *parsed.run;
    RunOptions run;
    run.scene = line.scene;
    run.dataDir = line.dataDir;
    run.lang = line.lang;
    run.systemLang = line.systemLang;
    run.screenshot = line.screenshot;
    run.frames = line.frames;
    run.headless = line.headless;
    run.overlays = line.overlays;
    const bool sceneGiven = line.sceneGiven, screenshotGiven = line.screenshotGiven,
               autoplay = line.autoplay;
    game::AutoplayOptions autoOptions;
    autoOptions.seed = line.seed;
    autoOptions.games = line.games;
    autoOptions.pace = line.pace;
#ifdef __EMSCRIPTEN__
    // In a browser the log is the console, and the page's storage takes each settings commit.
    eng::sdl::ConnectPage(line.verbose);
#else
    // Every line to the log file; notices, warnings and errors (every line with --verbose) to
    // stderr.
    eng::LogFile::Options logOptions;
    logOptions.verbose = line.verbose;
    eng::LogFile log(std::move(logOptions));
#endif
    game::RegisterAllTypes();
    const std::string data =
        run.dataDir.empty() ? game::DefaultDataFolder(BB_PROGRAM_BUILD_DIR) : run.dataDir;
#ifndef __EMSCRIPTEN__
    // Said before anything is read, naming the folder looked in (the page of the browser build
    // always carries its data).
    if (const std::string why = game::DataFolderProblem(data); !why.empty()) {
        std::fprintf(stderr, "brickball: no game data in %s: %s%s\n", data.c_str(), why.c_str(),
                     run.dataDir.empty()
                         ? "; reinstall the game, or name a data folder with --data DIR"
                         : "");
        return 1;
    }
#endif
    eng::Application::SetDataPath(data);
    if (sceneGiven) CheckSceneName(run.scene);
    if (!line.replayFile.empty()) {
        const replay::Replay recorded = ReadReplayOrExit(line.replayFile, data);
        if (run.headless) return CheckReplayMode(recorded, run.dataDir);
        run.scene = "game";
        run.watch = recorded;
    } else {
        // Computed once: every game of the run is recorded with it.
        const replay::FingerprintResult fingerprint = replay::DataFingerprint(data);
        if (fingerprint) BoardInput::SetDataFingerprint(*fingerprint.value);
    }
    if (!line.recordFile.empty()) {
        // The terminal plays one game unless told otherwise, the window plays on without end.
        const int games = line.gamesGiven || run.headless ? line.games : 0;
        const std::string first = game::RecordFileForGame(line.recordFile, 1, games);
        if (std::string why = OutputFileProblem(first); !why.empty()) {
            std::fprintf(stderr, "brickball: cannot write the recording %s: %s\n", first.c_str(),
                         why.c_str());
            return 2;
        }
        const std::string file = line.recordFile;
        autoOptions.onRecorded = [file, games](int game, const replay::Replay& r) {
            WriteRecording(game::RecordFileForGame(file, game, games), r);
        };
        run.recordFile = file;
        run.recordGames = games;
    }
    // Today's board: every player gets the same seed on the same UTC day.
    const std::optional<uint32_t> dailySeed =
        line.daily ? std::optional<uint32_t>(DailyBoard::Seed(DailyBoard::TodayUtc()))
                   : std::nullopt;
    if (dailySeed) {
        autoOptions.seed = *dailySeed;
        run.seed = dailySeed;
        run.daily = true;
        run.kind = replay::GameKind::Daily;
        const DailyDate today = DailyBoard::TodayUtc();
        run.date = replay::UtcDate{today.year, today.month, today.day};
        autoOptions.daily = run.date;
    }
    if (autoplay && !run.headless) {
        run.autoplay = true;
        run.scene = "game";
        run.bot.seed = autoOptions.seed;
        run.bot.games = line.gamesGiven ? autoOptions.games : 0;
        run.bot.hurry = line.hurry;
        run.bot.pauseAfterShots = line.pauseAfter;
    }
    if (autoplay && run.headless) {
        autoOptions.printBoard = run.headless;
        autoOptions.dataPath = run.dataDir;
        return RunAutoplayMode(autoOptions);
    }
    if (!run.headless) {
        if (screenshotGiven) {
            if (std::string why = OutputFileProblem(run.screenshot); !why.empty()) {
                std::fprintf(stderr, "brickball: cannot write the screenshot %s: %s\n",
                             run.screenshot.c_str(), why.c_str());
                return 2;
            }
        }
        std::string why;
        if (!eng::sdl::DisplayAvailable(&why)) {
            std::error_code ec;
            const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
            const char* path = std::getenv("PATH");
            const std::string hint = game::HeadlessCommandHint(
                ec ? std::filesystem::path(argc > 0 ? argv[0] : "brickball") : self,
                argc > 0 ? argv[0] : "", path ? path : "",
                std::filesystem::path(BB_DEFAULT_DATA_DIR).parent_path());
            std::fprintf(stderr,
                         "brickball: no display available (%s); try %s to watch the game play in "
                         "the terminal\n",
                         why.c_str(), hint.c_str());
            return 1;
        }
    }
    return RunSceneMode(run);
}
