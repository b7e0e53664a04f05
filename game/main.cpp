// The executable: parses the command line, then runs the game on the chosen host.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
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
#include "game/data_folder.h"
#include "game/registry.h"
#include "localization/multi_language_manager.h"
#include "platform/fps_display.h"
#include "platform/screen_shot.h"

namespace {
void Usage() {
    std::puts(
        "usage: brickball [--scene NAME] [--lang L] [--frames N] [--screenshot FILE]\n"
        "                 [--overlays] [--verbose]\n"
        "       brickball --headless [--scene NAME] [--frames N] [--data DIR] [--verbose]\n"
        "       brickball --autoplay [--seed N] [--games N] [--lang L] [--frames N]\n"
        "                 [--screenshot FILE] [--verbose]\n"
        "       brickball --headless --autoplay [--seed N] [--games N] [--pace P] [--verbose]\n"
        "  --headless     run without a window on a virtual clock; with --autoplay, print the\n"
        "                 board after every round\n"
        "  --scene NAME   name of a scene of the data folder's scenes/ (default: game);\n"
        "                 another name lists the scenes\n"
        "  --lang L       interface language: EN or en (English); SC, zh, zh-CN, zh_CN or\n"
        "                 zh-Hans (Simplified Chinese); any letter case\n"
        "  --frames N     frames to run (headless default: 600; window: until closed)\n"
        "  --screenshot F save the window's last frame as a PNG file when it closes (a file\n"
        "                 that cannot be written is refused before the window opens)\n"
        "  --overlays     show the frame-rate overlays and save a screenshot on key P\n"
        "  --data DIR     data folder (default: the installed data folder)\n"
        "  --autoplay     a bot plays whole games of the game scene (stored settings go to a\n"
        "                 temporary file, never to the player's scores); in the window it\n"
        "                 aims with the dotted line at real time, round after round, until a\n"
        "                 key, click or touch hands the game to the player; after its last\n"
        "                 game it stops on the game-over panel, where the player may go on\n"
        "  --seed N       seed of the first autoplay game (default: 1); game i uses N + i\n"
        "  --games N      autoplay games to play (default: 1 in the terminal, no end in the\n"
        "                 window)\n"
        "  --pace P       terminal autoplay at P times real time (1: a game lasts as long as\n"
        "                 in a window; 2: twice as fast; 0.5: half; default: as fast as it\n"
        "                 can); pacing only waits: boards and scores stay the same\n"
        "  --verbose      show every log line on the terminal, not only warnings and errors\n"
        "Numbers are decimal digits only (P may have one decimal point). Exit codes: 0 done,\n"
        "1 the run failed, 2 a bad command line.");
    const eng::LogFile::Options log;
    std::printf("Every log line is kept in %s (%zu files of at most %zu KiB).\n",
                eng::LogFilePath(eng::DefaultLogFolder()).c_str(), log.maxFiles,
                log.maxFileBytes / 1024);
}

/// Parses a number written as decimal digits only (no sign, space or other character) in
/// [lo, hi]; exits with code 2 and a message otherwise. None of the options takes a negative.
unsigned long long ParseNumber(const char* option, const std::string& text, unsigned long long lo,
                               unsigned long long hi) {
    unsigned long long v = 0;
    const char* end = text.data() + text.size();
    const bool digits = !text.empty() && std::all_of(text.begin(), text.end(),
                                                     [](char c) { return c >= '0' && c <= '9'; });
    const auto [ptr, ec] = std::from_chars(text.data(), end, v, 10);
    if (!digits || ec != std::errc() || ptr != end || v < lo || v > hi) {
        std::fprintf(stderr, "brickball: %s expects a whole number from %llu to %llu, got \"%s\"\n",
                     option, lo, hi, text.c_str());
        std::exit(2);
    }
    return v;
}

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

/// Why `path` cannot take the screenshot, or the empty text when it can: an existing file must
/// open for writing, and otherwise a new file must be creatable in its folder (the probe file is
/// removed again). Checked before the window opens, so a bad path costs no play.
std::string ScreenshotPathProblem(const std::string& path) {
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

int RunAutoplayMode(const game::AutoplayOptions& options) {
    auto settings = std::filesystem::temp_directory_path() /
                    ("brickball-autoplay-" + std::to_string(::getpid()) + ".db");
    eng::PlayerPrefs::Open(settings.string());
    int rc = 1;
    try {
        rc = game::RunAutoplay(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brickball: autoplay stopped: %s\n", OneLine(e.what()).c_str());
    } catch (...) {
        std::fprintf(stderr, "brickball: autoplay stopped: unknown error\n");
    }
    EndRun();
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(settings.string() + suffix, ec);
    return rc;
}

struct RunOptions {
    std::string scene, dataDir, lang, screenshot;
    int frames = -1;
    bool headless = false, overlays = false;
    /// The window's bot (`--autoplay` without `--headless`).
    bool autoplay = false;
    game::WindowAutoplay::Options bot;
};

/// Loads the scene and plays it headless or in a window; errors leave as exceptions.
int RunScene(const RunOptions& o) {
    eng::Engine::Options opt;
    opt.headless = o.headless;
    opt.dataPath = o.dataDir;
    if (!o.headless) {
        opt.screenWidth = 540;
        opt.screenHeight = 960;
        opt.seed = o.autoplay ? o.bot.seed : static_cast<uint32_t>(std::time(nullptr));
    }
#ifdef __EMSCRIPTEN__
    // In a browser the frames run after main has returned (see sdl::RunWindow), so the engine
    // lives as long as the page.
    eng::Engine& engine = *new eng::Engine(opt);
#else
    eng::Engine engine(opt);
#endif
    if (!o.lang.empty()) MultiLanguageManager::OverrideLanguageAtLoad(LanguageFromName(o.lang));
    // The device mixer exists before the scene's sources, so music starts with the first frame.
    if (!o.headless) eng::AudioMixer::GetOrCreate();
    try {
        engine.LoadSceneNow(o.scene);
    } catch (const eng::DataError& e) {
        std::fprintf(stderr, "brickball: cannot load the scene: %s\n", OneLine(e.what()).c_str());
        return 1;
    }
    if (o.overlays) EnableOverlays(engine.scene());
    std::unique_ptr<game::WindowAutoplay> bot;
    if (o.autoplay) bot = std::make_unique<game::WindowAutoplay>(engine, o.bot);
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
    // The window's bot keeps its scores out of the player's, as the terminal autoplay does.
    const std::filesystem::path botSettings =
        std::filesystem::temp_directory_path() /
        ("brickball-autoplay-" + std::to_string(::getpid()) + ".db");
    if (o.autoplay) eng::PlayerPrefs::Open(botSettings.string());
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
    // The page goes on running the window's frames: its settings and assets stay open.
    if (rc == 0 && !o.headless) return rc;
#endif
    EndRun();
    if (o.autoplay) {
        std::error_code ec;
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(botSettings.string() + suffix, ec);
    }
    return rc;
}
}  // namespace

int main(int argc, char** argv) {
    RunOptions run;
    run.scene = "game";
    bool sceneGiven = false, screenshotGiven = false, autoplay = false, verbose = false;
    // The options that only the autoplay reads, as given (the first one named in an error).
    std::string autoplayOnly, terminalAutoplayOnly;
    bool gamesGiven = false;
    game::AutoplayOptions autoOptions;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&](const char* what) -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "brickball: %s needs a value\n", what);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--headless") {
            run.headless = true;
        } else if (a == "--scene") {
            run.scene = next("--scene");
            sceneGiven = true;
        } else if (a == "--frames") {
            run.frames = static_cast<int>(ParseNumber("--frames", next("--frames"), 0, 100000000));
        } else if (a == "--data") {
            run.dataDir = next("--data");
        } else if (a == "--lang") {
            run.lang = next("--lang");
            if (!LanguageFromName(run.lang)) {
                std::fprintf(stderr, "brickball: --lang expects %s, got \"%s\"\n",
                             kLanguageNamesAccepted, run.lang.c_str());
                return 2;
            }
        } else if (a == "--screenshot") {
            run.screenshot = next("--screenshot");
            screenshotGiven = true;
        } else if (a == "--overlays") {
            run.overlays = true;
        } else if (a == "--autoplay") {
            autoplay = true;
        } else if (a == "--seed") {
            autoOptions.seed =
                static_cast<uint32_t>(ParseNumber("--seed", next("--seed"), 0, 4294967295ULL));
            if (autoplayOnly.empty()) autoplayOnly = "--seed";
        } else if (a == "--games") {
            autoOptions.games =
                static_cast<int>(ParseNumber("--games", next("--games"), 1, 1000000));
            gamesGiven = true;
            if (autoplayOnly.empty()) autoplayOnly = "--games";
        } else if (a == "--pace") {
            const std::string text = next("--pace");
            const std::optional<double> pace = game::ParsePace(text);
            if (!pace) {
                std::fprintf(stderr,
                             "brickball: --pace expects a number above 0 and at most 1000, such "
                             "as 1, 2 or 0.5, got \"%s\"\n",
                             text.c_str());
                return 2;
            }
            autoOptions.pace = *pace;
            terminalAutoplayOnly = "--pace";
        } else if (a == "--verbose") {
            verbose = true;
        } else if (a == "--help" || a == "-h") {
            Usage();
            return 0;
        } else {
            std::fprintf(stderr, "brickball: unknown option %s\n", a.c_str());
            Usage();
            return 2;
        }
    }
    // Every line to the log file; warnings and errors (every line with --verbose) to stderr.
    eng::LogFile::Options logOptions;
    logOptions.verbose = verbose;
    eng::LogFile log(std::move(logOptions));
    if (!autoplay && !autoplayOnly.empty()) {
        std::fprintf(stderr, "brickball: %s needs --autoplay\n", autoplayOnly.c_str());
        return 2;
    }
    if (!(autoplay && run.headless) && !terminalAutoplayOnly.empty()) {
        std::fprintf(stderr, "brickball: %s needs --headless --autoplay\n",
                     terminalAutoplayOnly.c_str());
        return 2;
    }
    game::RegisterAllTypes();
    eng::Application::SetDataPath(run.dataDir.empty() ? game::DefaultDataFolder() : run.dataDir);
    if (sceneGiven) CheckSceneName(run.scene);
    if (autoplay && !run.headless) {
        run.autoplay = true;
        run.scene = "game";
        run.bot.seed = autoOptions.seed;
        run.bot.games = gamesGiven ? autoOptions.games : 0;
    }
    if (autoplay && run.headless) {
        autoOptions.printBoard = run.headless;
        autoOptions.dataPath = run.dataDir;
        return RunAutoplayMode(autoOptions);
    }
    if (!run.headless) {
        if (screenshotGiven) {
            if (std::string why = ScreenshotPathProblem(run.screenshot); !why.empty()) {
                std::fprintf(stderr, "brickball: cannot write the screenshot %s: %s\n",
                             run.screenshot.c_str(), why.c_str());
                return 2;
            }
        }
        std::string why;
        if (!eng::sdl::DisplayAvailable(&why)) {
            std::fprintf(
                stderr,
                "brickball: no display available (%s); try `brickball --headless --autoplay` "
                "to watch the game play in the terminal\n",
                why.c_str());
            return 1;
        }
    }
    return RunSceneMode(run);
}
