// Flash measurement of a run of off-screen pictures, by the flash-safety rule of docs/data.md.
//
// Every pixel is followed from picture to picture in two measures: its relative luminance
// (sRGB decoded, 0.2126 R + 0.7152 G + 0.0722 B) and its saturated red (320 (R - G - B) of the
// decoded channels where R / (R + G + B) is at least 0.8, else 0). A transition is a run of one
// measure in one direction by at least its step (luminance 0.1 with the darker end below 0.8,
// red 20); it ends where the measure turns (its extreme)
// and is confirmed once the measure has gone back by a step from there, or when the pictures
// end. A pixel's transitions of one measure pair up in order, first with second, third with
// fourth; a pair whose ends lie less than a second apart is a flash, under way from the end of
// its first transition to the end of its second. Flashes of one pixel that overlap count once.
//
// `Finish` reports the largest share of the screen that flashes at the same moment: a moving
// ball flashes only where it is, a pulse of the whole screen everywhere it shows.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/backend/sdl/sdl_host.h"

namespace testsupport {

class FlashMeter {
  public:
    struct Result {
        /// The largest share of the screen under a flash at one moment, and that moment (game
        /// seconds from the first picture).
        double area = 0;
        double at = 0;
    };

    static constexpr double kLuminanceStep = 0.1, kDarkerBelow = 0.8;
    static constexpr double kRedStep = 20, kSaturatedRed = 0.8;
    static constexpr double kSecond = 1.0;

    FlashMeter(int width, int height) : w_(width), h_(height), px_(Count()) { BuildTable(); }

    /// Takes the picture drawn at game time `t` (seconds, increasing).
    void Add(const eng::sdl::OffscreenRenderer& r, double t) {
        times_.push_back(t);
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                const Sample& s = table_[Index(r.Pixel(x, y))];
                Pixel& p = px_[static_cast<size_t>(y) * static_cast<size_t>(w_) + x];
                p.luminance.Follow(s.luminance, t, kLuminanceStep,
                                   [](double lo, double) { return lo < kDarkerBelow; });
                p.red.Follow(s.red, t, kRedStep, [](double, double) { return true; });
            }
    }

    Result Finish() {
        // Moments under a flash, counted once per pixel: +1 where a flash starts, -1 after it.
        std::vector<long> diff(times_.size() + 1, 0);
        std::vector<std::pair<double, double>> spans;
        for (Pixel& p : px_) {
            spans.clear();
            p.luminance.Flashes(spans);
            p.red.Flashes(spans);
            std::sort(spans.begin(), spans.end());
            for (size_t i = 0; i < spans.size();) {
                double from = spans[i].first, to = spans[i].second;
                for (++i; i < spans.size() && spans[i].first <= to; ++i)
                    to = std::max(to, spans[i].second);
                ++diff[FrameAtOrAfter(from)];
                --diff[FrameAfter(to)];
            }
        }
        Result out;
        long under = 0;
        for (size_t k = 0; k < times_.size(); ++k) {
            under += diff[k];
            const double share = static_cast<double>(under) / static_cast<double>(Count());
            if (share > out.area) out = {share, times_[k] - times_.front()};
        }
        return out;
    }

  private:
    struct Sample {
        double luminance = 0, red = 0;
    };

    // One measure of one pixel.
    struct Track {
        int dir = 0;                                   // +1 rising, -1 falling, 0 no run yet
        double lo = 1e9, hi = -1e9, loT = 0, hiT = 0;  // before the first run
        double ext = 0, extT = 0;                      // the current run's extreme
        std::vector<double> ends;                      // when each confirmed transition ended

        // `counts(low, high)`: whether a run between those values is a transition.
        template <class Counts>
        void Follow(double v, double t, double step, Counts counts) {
            if (dir == 0) {
                if (v < lo) lo = v, loT = t;
                if (v > hi) hi = v, hiT = t;
                if (hi - lo >= step && counts(lo, hi)) {
                    // The first run goes from the earlier extreme towards the later one.
                    dir = hiT > loT ? +1 : -1;
                    ext = dir > 0 ? hi : lo;
                    extT = dir > 0 ? hiT : loT;
                }
                return;
            }
            if (dir > 0 ? v > ext : v < ext) {
                ext = v, extT = t;
            } else if (std::fabs(ext - v) >= step && counts(std::min(ext, v), std::max(ext, v))) {
                ends.push_back(extT);
                dir = -dir, ext = v, extT = t;
            }
        }
        // The flashes of this measure as (start, end) in game seconds.
        void Flashes(std::vector<std::pair<double, double>>& out) const {
            std::vector<double> all = ends;
            if (dir != 0) all.push_back(extT);  // the last run ends with the pictures
            for (size_t i = 0; i + 1 < all.size(); i += 2)
                if (all[i + 1] - all[i] < kSecond) out.emplace_back(all[i], all[i + 1]);
        }
    };

    struct Pixel {
        Track luminance, red;
    };

    size_t Count() const { return static_cast<size_t>(w_) * static_cast<size_t>(h_); }
    size_t FrameAtOrAfter(double t) const {
        return static_cast<size_t>(std::lower_bound(times_.begin(), times_.end(), t) -
                                   times_.begin());
    }
    size_t FrameAfter(double t) const {
        return static_cast<size_t>(std::upper_bound(times_.begin(), times_.end(), t) -
                                   times_.begin());
    }
    // 5 bits a channel index the table: steps far finer than those that count.
    static size_t Index(uint32_t rgba) {
        return ((rgba >> 27) & 31) << 10 | ((rgba >> 19) & 31) << 5 | ((rgba >> 11) & 31);
    }
    void BuildTable() {
        table_.resize(32 * 32 * 32);
        auto lin = [](uint32_t v5) {
            const double v = static_cast<double>((v5 << 3) | (v5 >> 2)) / 255.0;
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        for (uint32_t r = 0; r < 32; ++r)
            for (uint32_t g = 0; g < 32; ++g)
                for (uint32_t b = 0; b < 32; ++b) {
                    const double R = lin(r), G = lin(g), B = lin(b);
                    Sample& s = table_[r << 10 | g << 5 | b];
                    s.luminance = 0.2126 * R + 0.7152 * G + 0.0722 * B;
                    const bool saturated = R + G + B > 0 && R / (R + G + B) >= kSaturatedRed;
                    s.red = saturated ? std::max(0.0, 320 * (R - G - B)) : 0.0;
                }
    }

    int w_, h_;
    std::vector<Pixel> px_;
    std::vector<double> times_;
    std::vector<Sample> table_;
};

}  // namespace testsupport
