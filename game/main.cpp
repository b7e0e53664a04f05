// The executable: parses the command line, then runs the game on the chosen host.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/data.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/time.h"
#include "game/registry.h"

namespace {
void Usage() {
    std::puts(
        "usage: brickball [--headless] [--scene NAME] [--frames N] [--data DIR]\n"
        "  --headless     run without a window on a virtual clock\n"
        "  --scene NAME   scene under data/scenes (default: hello)\n"
        "  --frames N     frames to run in headless mode (default: 600)\n"
        "  --data DIR     data folder (default: the installed data folder)");
}
}  // namespace

int main(int argc, char** argv) {
    std::string scene = "hello";
    std::string dataDir;
    int frames = 600;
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
        } else if (a == "--scene") {
            scene = next("--scene");
        } else if (a == "--frames") {
            frames = std::atoi(next("--frames").c_str());
        } else if (a == "--data") {
            dataDir = next("--data");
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
