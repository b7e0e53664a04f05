// The executable: parses the command line, then runs the game on the chosen host.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/application.h"
#include "engine/data.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/time.h"
#include "game/autoplay.h"
#include "game/registry.h"

namespace {
void Usage() {
    std::puts(
        "usage: brickball [--headless] [--scene NAME] [--frames N] [--data DIR]\n"
        "       brickball --autoplay [--headless] [--seed N] [--games N] [--verbose]\n"
        "  --headless     run without a window on a virtual clock; with --autoplay, print the\n"
        "                 board after every round\n"
        "  --scene NAME   scene under data/scenes (default: hello)\n"
        "  --frames N     frames to run in headless mode (default: 600)\n"
        "  --data DIR     data folder (default: the installed data folder)\n"
        "  --autoplay     a bot plays whole games of the game scene (stored settings go to a\n"
        "                 temporary file, never to the player's scores)\n"
        "  --seed N       seed of the first autoplay game (default: 1); game i uses N + i\n"
        "  --games N      autoplay games to play (default: 1)\n"
        "  --verbose      keep the game's diagnostic log lines during autoplay");
}

/// Parses a whole decimal number in [lo, hi]; exits with a message otherwise.
long ParseNumber(const char* option, const std::string& text, long lo, long hi) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || v < lo || v > hi) {
        std::fprintf(stderr, "brickball: %s expects a whole number from %ld to %ld, got \"%s\"\n",
                     option, lo, hi, text.c_str());
        std::exit(2);
    }
    return v;
}

/// Keeps warnings and errors on stderr and drops the info lines of the contact handlers.
void QuietLog(eng::LogLevel level, std::string_view line) {
    if (level != eng::LogLevel::Info) eng::Debug::StderrSink(level, line);
}

int RunAutoplayMode(const game::AutoplayOptions& options, bool verbose) {
    if (!verbose) eng::Debug::SetSink(QuietLog);
    auto settings = std::filesystem::temp_directory_path() /
                    ("brickball-autoplay-" + std::to_string(::getpid()) + ".db");
    eng::PlayerPrefs::Open(settings.string());
    int rc = 2;
    try {
        rc = game::RunAutoplay(options);
    } catch (const eng::DataError& e) {
        std::fprintf(stderr, "brickball: cannot load the game: %s\n", e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brickball: autoplay stopped: %s\n", e.what());
    }
    eng::PlayerPrefs::Close();
    // Cached assets are objects: release them while the object table is certainly alive, not
    // in the unordered destruction of statics at exit.
    eng::DataLibrary::Clear();
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(settings.string() + suffix, ec);
    return rc;
}
}  // namespace

int main(int argc, char** argv) {
    std::string scene = "hello";
    std::string dataDir;
    int frames = 600;
    bool headless = false, autoplay = false, verbose = false;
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
            headless = true;
        } else if (a == "--scene") {
            scene = next("--scene");
        } else if (a == "--frames") {
            frames = static_cast<int>(ParseNumber("--frames", next("--frames"), 0, 100000000));
        } else if (a == "--data") {
            dataDir = next("--data");
        } else if (a == "--autoplay") {
            autoplay = true;
        } else if (a == "--seed") {
            autoOptions.seed =
                static_cast<uint32_t>(ParseNumber("--seed", next("--seed"), 0, 4294967295L));
        } else if (a == "--games") {
            autoOptions.games =
                static_cast<int>(ParseNumber("--games", next("--games"), 1, 1000000));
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
    game::RegisterAllTypes();
    if (!dataDir.empty()) eng::Application::SetDataPath(dataDir);
    if (autoplay) {
        autoOptions.printBoard = headless;
        autoOptions.dataPath = dataDir;
        return RunAutoplayMode(autoOptions, verbose);
    }
    eng::Engine::Options opt;
    opt.headless = true;
    opt.dataPath = dataDir;
    eng::Engine engine(opt);
    try {
        engine.LoadSceneNow(scene);
    } catch (const eng::DataError& e) {
        std::fprintf(stderr, "brickball: cannot load the scene: %s\n", e.what());
        return 1;
    }
    engine.Step(frames, 1.0f / 60.0f);
    std::printf("brickball: ran %d frames of scene \"%s\" headless (%.2f s of game time)\n", frames,
                scene.c_str(), eng::Time::time());
    return 0;
}
