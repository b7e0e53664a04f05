// The executable: parses the command line, then runs the game on the chosen host.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include "engine/application.h"
#include "engine/audio.h"
#include "engine/backend/sdl/sdl_host.h"
#include "engine/data.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/time.h"
#include "game/autoplay.h"
#include "game/registry.h"
#include "localization/multi_language_manager.h"
#include "platform/fps_display.h"
#include "platform/screen_shot.h"

namespace {
void Usage() {
    std::puts(
        "usage: brickball [--scene NAME] [--lang EN|SC] [--frames N] [--screenshot FILE]\n"
        "                 [--overlays]\n"
        "       brickball --headless [--scene NAME] [--frames N] [--data DIR]\n"
        "       brickball --autoplay [--headless] [--seed N] [--games N] [--verbose]\n"
        "  --headless     run without a window on a virtual clock; with --autoplay, print the\n"
        "                 board after every round\n"
        "  --scene NAME   scene under data/scenes (default: game)\n"
        "  --lang L       interface language: EN (English) or SC (Simplified Chinese)\n"
        "  --frames N     frames to run (headless default: 600; window: until closed)\n"
        "  --screenshot F save the window's last frame as a PNG file when it closes\n"
        "  --overlays     show the frame-rate overlays and save a screenshot on key P\n"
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

/// Switches on the scene's diagnostics overlays and screenshot key, which scenes keep off.
void EnableOverlays(eng::Scene& scene) {
    if (auto* c = scene.FindObjectOfType<FPSDisplay>(true)) c->SetEnabled(true);
    if (auto* c = scene.FindObjectOfType<FpsDisplay>(true)) c->SetEnabled(true);
    if (auto* c = scene.FindObjectOfType<ScreenShot>(true)) c->SetEnabled(true);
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
    std::string scene = "game";
    std::string dataDir, lang, screenshot;
    int frames = -1;
    bool headless = false, autoplay = false, verbose = false, overlays = false;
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
        } else if (a == "--lang") {
            lang = next("--lang");
            if (lang != "EN" && lang != "SC") {
                std::fprintf(stderr, "brickball: --lang expects EN or SC, got \"%s\"\n",
                             lang.c_str());
                return 2;
            }
        } else if (a == "--screenshot") {
            screenshot = next("--screenshot");
        } else if (a == "--overlays") {
            overlays = true;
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
    if (!headless) {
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
    eng::Engine::Options opt;
    opt.headless = headless;
    opt.dataPath = dataDir;
    if (!headless) {
        opt.screenWidth = 540;
        opt.screenHeight = 960;
        opt.seed = static_cast<uint32_t>(std::time(nullptr));
    }
    eng::Engine engine(opt);
    if (!lang.empty())
        MultiLanguageManager::OverrideLanguageAtLoad(lang == "SC" ? LanguageType::SC
                                                                  : LanguageType::EN);
    // The device mixer exists before the scene's sources, so music starts with the first frame.
    if (!headless) eng::AudioMixer::GetOrCreate();
    try {
        engine.LoadSceneNow(scene);
    } catch (const eng::DataError& e) {
        std::fprintf(stderr, "brickball: cannot load the scene: %s\n", e.what());
        return 1;
    }
    if (overlays) EnableOverlays(engine.scene());
    if (!headless) {
        eng::sdl::WindowOptions w;
        w.maxFrames = frames > 0 ? frames : 0;
        w.screenshotAtExit = screenshot;
        return eng::sdl::RunWindow(engine, w);
    }
    if (frames < 0) frames = 600;
    engine.Step(frames, 1.0f / 60.0f);
    std::printf("brickball: ran %d frames of scene \"%s\" headless (%.2f s of game time)\n", frames,
                scene.c_str(), eng::Time::time());
    return 0;
}
