// The board's headless frame with sound on, as every player has it, next to the same board with
// sound off (the anchor), and the heap calls per steady frame of each.
//
//   sound_bench [--balls N] [--rounds R] [--frames F]
//
// The board is the real game scene with six full rows of bricks that never break and a real
// shot of N balls kept in flight (bench/support/balls_in_flight.h; default 500). Every contact
// runs the game's handlers, and with sound on every brick and wall hit asks for its sound: the
// mixer is driven as a device drives it (`AudioMixer::SetDeviceDriven`), and after each frame's
// tick one device callback's worth of samples (1/60 s at 48 kHz) is mixed on the same thread,
// so the mixing, its voices, their 5 ms fades and the master limiter are measured with the
// frame. The clips a shot can start are read before measuring, and the frames are steady (the
// trails, the contact buffers, the settings store's statements at their steady sizes) before F
// frames (default 1,200) are measured.
//
// Sound on and sound off run one after the other, R rounds (default 5), so slow spells of a
// shared machine fall on both alike. The closing lines give min and median of the wall time per
// frame of each, their ratio (median to median, min to min), the heap calls per measured frame
// (every thread; bench/support/alloc_counter.h) and the brick hits per frame. BB_ALLOC_TRAP=1
// raises SIGTRAP at each heap call of the measured sound-on frames, so gdb stops at each with its
// call stack.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "audio/music_player.h"
#include "bench/support/alloc_counter.h"
#include "bench/support/balls_in_flight.h"
#include "bench/support/temp_settings.h"
#include "board/brick_manager.h"
#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/services/prefs.h"
#include "ui/data_save_manager.h"
#include "ui/score_panel_controller.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kRate = 48000;
constexpr int kBlock = kRate / 60;

struct Run {
    double usPerFrame = 0;
    double heapPerFrame = 0;
    double hitsPerFrame = 0;
    int balls = 0;
};

Run Measure(int balls, bool sound, int frames) {
    Run run;
    benchsupport::TempSettings settings("sound_bench");
    auto previousSink = eng::Debug::SetSink({});
    {
        eng::Engine engine;
        if (!benchsupport::BallsInFlight(engine, balls, kFrame)) {
            std::fprintf(stderr, "sound_bench: fewer than %d balls reached flight\n", balls);
            std::exit(1);
        }
        DataSaveManager::SetIsSfxOn(sound);
        // Every clip the shot can start is read before measuring, so no first play falls on the
        // measured frames.
        benchsupport::DecodeShotClips();
        eng::AudioMixer* mixer = eng::AudioMixer::GetOrCreate();
        mixer->SetDeviceDriven(true);
        std::vector<float> block(static_cast<std::size_t>(kBlock) * 2);
        auto frame = [&] {
            engine.Tick(kFrame);
            mixer->Mix(block.data(), kBlock, kRate);
        };
        // Steady sizes: trails, contact buffers, the voices' lists, the store's statements and
        // its checkpoint (as board_bench warms them).
        for (int i = 0; i < 240; ++i) {
            frame();
            eng::PlayerPrefs::Save();
        }
        for (int i = 0; i < 300; ++i) {
            eng::PlayerPrefs::SetInt("BenchWarmUp", i);
            eng::PlayerPrefs::Save();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the checkpoint ends
        frame();

        const int score0 = ScorePanelController::CurScore();
        long long heap = 0;
        bench::g_trap = sound && std::getenv("BB_ALLOC_TRAP") != nullptr;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i) {
            const long long before = bench::Allocations();
            frame();
            heap += bench::Allocations() - before;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        bench::g_trap = false;
        run.usPerFrame = seconds * 1e6 / frames;
        run.heapPerFrame = static_cast<double>(heap) / frames;
        run.hitsPerFrame = static_cast<double>(ScorePanelController::CurScore() - score0) / frames;
        run.balls = static_cast<int>(BrickManager::Instance()->BallList().size());
    }
    eng::Debug::SetSink(std::move(previousSink));
    return run;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}
double Min(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

}  // namespace

int main(int argc, char** argv) {
    int balls = 500, rounds = 5, frames = 1200;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 < argc && a == "--balls") {
            balls = std::max(1, std::atoi(argv[++i]));
        } else if (i + 1 < argc && a == "--rounds") {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (i + 1 < argc && a == "--frames") {
            frames = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: sound_bench [--balls N] [--rounds R] [--frames F]\n");
            return 2;
        }
    }
    std::vector<double> on, off;
    double heapOn = 0, heapOff = 0, hits = 0;
    int inFlight = 0;
    for (int r = 0; r < rounds; ++r) {
        const Run a = Measure(balls, true, frames);
        const Run b = Measure(balls, false, frames);
        std::printf(
            "round %d: sound on %.1f us/frame, %.2f heap calls/frame, %.1f brick hits/frame; "
            "sound off %.1f us/frame, %.2f heap calls/frame\n",
            r + 1, a.usPerFrame, a.heapPerFrame, a.hitsPerFrame, b.usPerFrame, b.heapPerFrame);
        std::fflush(stdout);
        on.push_back(a.usPerFrame);
        off.push_back(b.usPerFrame);
        heapOn += a.heapPerFrame / rounds;
        heapOff += b.heapPerFrame / rounds;
        hits += a.hitsPerFrame / rounds;
        inFlight = a.balls;
    }
    std::printf(
        "%d balls in flight, %d rounds of %d frames:\n"
        "sound on:  min %.1f us, median %.1f us per frame; heap calls per frame %.2f "
        "(%.1f brick hits per frame)\n"
        "sound off: min %.1f us, median %.1f us per frame; heap calls per frame %.2f\n"
        "ratio sound on / off: median %.3f, min %.3f\n",
        inFlight, rounds, frames, Min(on), Median(on), heapOn, hits, Min(off), Median(off), heapOff,
        Median(on) / Median(off), Min(on) / Min(off));
    return 0;
}
