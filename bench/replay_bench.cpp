// What recording a game costs a shot, next to what playing the shot costs, and the heap calls
// of recording.
//
// A game of the replay corpus (tests/data/replays/seed-2.bbr, 35 shots, or the file given as
// the first argument) is played back headless at the window's 1/60 s frames through the
// board's input seam, as `--headless --replay` plays it. At the end of every shot, on the
// board as it then stands, the bench does what the seam's recording does for a shot (the
// shot's event with its direction's bits, the board's checksum, `BoardInput::BoardChecksum`,
// and its event) into a recording with room reserved as the seam reserves it, `kRepeats`
// times, and takes the median time of one. The anchor is the playback of the shot itself: the
// wall time of the game's frames from one shot's end to the next, less the bench's own
// measurements. Rounds (5, `--reps=N`) each play the whole game, so both figures share the
// machine's slow spells. Printed: per round the median recording cost and the median shot, the
// ratio of the two (minimum and median over the rounds), the heap calls of all the recording
// work (every thread; bench/support/alloc_counter.h), which must be 0, and the load averages
// before and after. The hit path records nothing (a hit makes no call into the seam), which
// board_bench's "no heap call a frame" measures with the recording on.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/alloc_counter.h"
#include "bench/support/temp_settings.h"
#include "board/board_input.h"
#include "board/brick_manager.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/registry.h"
#include "game/replay_driver.h"
#include "replay/replay.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRepeats = 200;

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    if (!(in >> a >> b >> c)) return "unknown";
    return a + ", " + b + ", " + c;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

/// The replay player, measuring the recording's work at each shot's end.
class MeasuringPlayer final : public game::ReplayPlayer {
  public:
    explicit MeasuringPlayer(replay::Replay r) : ReplayPlayer(std::move(r)) {
        scratch_.events.reserve(1024);
    }
    void ShotEnded(std::uint32_t shotIndex, std::uint64_t step, std::uint64_t checksum) override {
        ReplayPlayer::ShotEnded(shotIndex, step, checksum);
        const BrickManager& board = *BrickManager::Instance();
        const auto start = Clock::now();
        std::vector<double> one;
        one.reserve(kRepeats);
        long long heap = 0;
        std::uint64_t sink = 0;
        for (int i = 0; i < kRepeats; ++i) {
            // The seam's room holds a game of events; the bench starts it over before it fills.
            if (scratch_.events.size() + 2 > scratch_.events.capacity()) scratch_.events.clear();
            const long long h = bench::Allocations();
            const auto t0 = Clock::now();
            scratch_.AddShot(step + static_cast<std::uint64_t>(i), 0.6f, 0.8f);
            const std::uint64_t sum = BoardInput::BoardChecksum(board);
            scratch_.AddChecksum(step + static_cast<std::uint64_t>(i) + 1, shotIndex, sum);
            const auto t1 = Clock::now();
            heap += bench::Allocations() - h;
            sink ^= sum;
            one.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
        }
        if (sink == checksum + 1) std::puts("");  // keeps the checksums computed
        recordNs.push_back(Median(one));
        recordHeap += heap;
        measuring += Clock::now() - start;
        const auto now = Clock::now();
        if (shotIndex > 0)
            shotNs.push_back(
                std::chrono::duration<double, std::nano>(now - lastEnd_ - measuring).count());
        lastEnd_ = now;
        measuring = {};
    }
    std::vector<double> recordNs, shotNs;
    long long recordHeap = 0;
    Clock::duration measuring{};

  private:
    replay::Replay scratch_;
    Clock::time_point lastEnd_ = Clock::now();
};

}  // namespace

int main(int argc, char** argv) {
    int reps = 5;
    std::string file = std::string(BB_SOURCE_DIR) + "/tests/data/replays/seed-2.bbr";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--reps=", 7) == 0)
            reps = std::max(1, std::atoi(argv[i] + 7));
        else
            file = argv[i];
    }
    const replay::ReplayDecodeResult read = replay::ReadReplayFile(file);
    if (!read) {
        std::fprintf(stderr, "replay_bench: %s: %s\n", file.c_str(), read.message.c_str());
        return 1;
    }
    game::RegisterAllTypes();
    benchsupport::TempSettings settings("replay_bench");
    eng::Debug::SetSink({});
    std::printf("load average (1, 5, 15 min) before: %s\n", LoadAverage().c_str());
    std::printf("%s: %u shots, %zu bytes\n", file.c_str(), read.replay->ShotCount(),
                replay::EncodeReplay(*read.replay).size());
    std::printf("round  record ns/shot (median)  shot us (median)  record / shot\n");
    std::vector<double> ratios;
    long long heap = 0;
    bool ok = true;
    for (int round = 0; round < reps; ++round) {
        MeasuringPlayer player(*read.replay);
        {
            eng::Engine::Options eo;
            eo.headless = true;
            eo.seed = read.replay->seed;
            eng::Engine engine(eo);
            BoardInput::SetNextGame(read.replay->seed, read.replay->kind, read.replay->date);
            engine.LoadSceneNow("game");
            BoardInput::SetPlayer(&player);
            while (!player.finished() && !player.diverged()) engine.Tick(1.0f / 60.0f);
            BoardInput::SetPlayer(nullptr);
        }
        if (player.diverged()) {
            std::fprintf(stderr, "replay_bench: %s\n", player.message().c_str());
            ok = false;
            break;
        }
        const double rec = Median(player.recordNs), shot = Median(player.shotNs);
        ratios.push_back(rec / shot);
        heap += player.recordHeap;
        std::printf("%5d  %23.0f  %16.1f  %13.6f\n", round + 1, rec, shot / 1000, rec / shot);
    }
    if (!ok) return 1;
    std::printf("record / shot: min %.6f, median %.6f (%.4f%% of a shot's playback)\n",
                *std::min_element(ratios.begin(), ratios.end()), Median(ratios),
                100 * Median(ratios));
    std::printf("heap calls of the recording work: %lld (goal 0: %s)\n", heap,
                heap == 0 ? "met" : "MISSED");
    std::printf("load average (1, 5, 15 min) after: %s\n", LoadAverage().c_str());
    return heap == 0 ? 0 : 1;
}
