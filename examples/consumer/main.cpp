// Uses two toolkit parts without a window: a numbered timer of the timer manager, counted on the
// headless engine's fixed frame steps, and the string compressor's round trip. Exit code 0 when
// both behave.
#include <cstdio>
#include <string>

#include "core/compress_string.h"
#include "core/timer_manager.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"

int main() {
    eng::Engine engine;  // headless, fixed steps
    auto* timers = engine.scene().CreateGameObject("Timers")->AddComponent<TimerManager>();
    int fired = 0;
    timers->AddTimer(
        0.5f, [&] { ++fired; }, false, nullptr);
    engine.Step(60, 1.0f / 60.0f);  // one second of game time

    const std::string text = "bricks and balls, bricks and balls, bricks and balls";
    const std::string packed = CompressString::StringCompressor::CompressString(text);
    const std::string back = CompressString::StringCompressor::DecompressString(packed);

    std::printf("timer fired %d time(s); %zu characters packed into %zu and back %s\n", fired,
                text.size(), packed.size(), back == text ? "unchanged" : "CHANGED");
    return fired == 1 && back == text ? 0 : 1;
}
