// The bare solver's self-check, which board_bench runs before it measures anything: a
// reflection off a face and off a rounded corner land where the exact path puts them, a path
// that passes a corner by a hair is left alone, a ball reaching a trigger leaves with one
// contact, and balls at 10 units a step in a closed room among boxes never tunnel (none leaves
// through the walls' triggers, none ends a step inside a box), keep their speed, and step
// without a heap call.
#pragma once

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/support/alloc_counter.h"
#include "bench/support/bare_solver.h"

namespace baresolver {

/// Runs the checks; returns one line per failure (none when all hold).
inline std::vector<std::string> SelfCheck() {
    std::vector<std::string> failures;
    auto expect = [&failures](bool ok, const char* what, double got, double want) {
        if (ok) return;
        char line[256];
        std::snprintf(line, sizeof line, "%s: got %.6f, want %.6f", what, got, want);
        failures.emplace_back(line);
    };
    auto near = [&expect](const char* what, double got, double want) {
        expect(std::fabs(got - want) <= 1e-4, what, got, want);
    };
    const float r = 0.15f;

    {  // A face: the ball meets x = 1.5 - r after 0.135 s, then flies back for the 0.065 s left.
        const Box box{2, 0, 0.5f, 0.5f, false};
        World w({&box, 1}, r, 1);
        w.AddBall(0, 0, 10, 0);
        w.Step(0.2f);
        near("face: x", w.x(0), 1.35 - 0.65);
        near("face: y", w.y(0), 0);
        near("face: vx", w.vx(0), -10);
        near("face: vy", w.vy(0), 0);
        expect(w.contacts().size() == 1, "face: contacts", w.contacts().size(), 1);
        if (w.contacts().size() == 1) {
            const Contact& c = w.contacts()[0];
            near("face: contact x", c.px, 1.5);
            near("face: contact y", c.py, 0);
            near("face: normal x", c.nx, -1);
            near("face: normal y", c.ny, 0);
            near("face: incoming vx", c.vx, 10);
            expect(c.ball == 0 && c.shape == 0 && !c.trigger, "face: ids", c.shape, 0);
        }
    }
    {  // A corner: straight down onto the corner circle at 45 degrees, out to the right.
        const Box box{0, 0, 0.5f, 0.5f, false};
        const double k = 0.5 + r * std::sqrt(0.5);  // the centre's x and y at the contact
        World w({&box, 1}, r, 2);
        w.AddBall(static_cast<float>(k), 2, 0, -10);
        w.AddBall(0.5f + r + 0.001f, 2, 0, -10);  // passes the corner by 0.001
        w.Step(0.2f);
        const double left = 0.2 - (2 - k) / 10;
        near("corner: x", w.x(0), k + 10 * left);
        near("corner: y", w.y(0), k);
        near("corner: vx", w.vx(0), 10);
        near("corner: vy", w.vy(0), 0);
        near("corner miss: y", w.y(1), 0);
        near("corner miss: vy", w.vy(1), -10);
        expect(w.contacts().size() == 1, "corner: contacts", w.contacts().size(), 1);
        if (w.contacts().size() == 1) {
            const Contact& c = w.contacts()[0];
            near("corner: contact x", c.px, 0.5);
            near("corner: contact y", c.py, 0.5);
            near("corner: normal x", c.nx, std::sqrt(0.5));
            near("corner: normal y", c.ny, std::sqrt(0.5));
        }
    }
    {  // Overlapping at the start, 0.01 into the face: moving in reflects at once, out does not.
        const Box box{0, 0, 0.5f, 0.5f, false};
        World w({&box, 1}, r, 2);
        w.AddBall(0, 0.5f + r - 0.01f, 0, -10);
        w.AddBall(0, 0.5f + r - 0.01f, 0, 10);
        w.Step(0.02f);
        near("overlap in: y", w.y(0), 0.5 + r - 0.01 + 0.2);
        near("overlap in: vy", w.vy(0), 10);
        near("overlap out: y", w.y(1), 0.5 + r - 0.01 + 0.2);
        expect(w.contacts().size() == 1, "overlap: contacts", w.contacts().size(), 1);
    }
    {  // A trigger: the ball reaches it and leaves, with one contact marked as the trigger's.
        const Box box{3, 0, 0.5f, 2, true};
        World w({&box, 1}, r, 1);
        w.AddBall(0, 0, 20, 0);
        w.Step(0.2f);
        expect(w.ballsInFlight() == 0, "trigger: balls in flight", w.ballsInFlight(), 0);
        expect(w.contacts().size() == 1 && w.contacts()[0].trigger, "trigger: contacts",
               w.contacts().size(), 1);
        if (!w.contacts().empty()) near("trigger: left at x", w.x(0), 2.5 - r);
    }
    {  // A closed room at 10 units a step: walls 0.2 thick with triggers behind them, and boxes.
        std::vector<Box> boxes = {{-5.1f, 0, 0.1f, 5.2f, false}, {5.1f, 0, 0.1f, 5.2f, false},
                                  {0, -5.1f, 5.2f, 0.1f, false}, {0, 5.1f, 5.2f, 0.1f, false},
                                  {-6, 0, 0.5f, 7, true},        {6, 0, 0.5f, 7, true},
                                  {0, -6, 7, 0.5f, true},        {0, 6, 7, 0.5f, true}};
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 4; ++col)
                boxes.push_back({-3.0f + 2 * col, -2.0f + 2 * row, 0.46f, 0.46f, false});
        const int balls = 500;
        World w(boxes, r, balls);
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> angle(0, 6.2831853f);
        for (int i = 0; i < balls; ++i) {
            const float a = angle(rng);
            w.AddBall(-4 + 0.016f * i, 4.5f, 500 * std::cos(a), 500 * std::sin(a));
        }
        long long heap = 0;
        double worstInside = 0, worstSpeed = 0;
        for (int step = 0; step < 400; ++step) {
            const long long before = bench::Allocations();
            w.Step(0.02f);
            heap += bench::Allocations() - before;
            for (int i = 0; i < balls; ++i) {
                const float x = w.x(i), y = w.y(i);
                for (size_t b = 0; b < boxes.size(); ++b) {
                    if (boxes[b].trigger) continue;
                    const float ox = std::fabs(x - boxes[b].x) - boxes[b].hx;
                    const float oy = std::fabs(y - boxes[b].y) - boxes[b].hy;
                    const float d = std::hypot(std::max(ox, 0.0f), std::max(oy, 0.0f)) +
                                    std::min(std::max(ox, oy), 0.0f);
                    worstInside = std::max(worstInside, static_cast<double>(r - d));
                }
                const double v = std::hypot(w.vx(i), w.vy(i));
                worstSpeed = std::max(worstSpeed, std::fabs(v - 500) / 500);
            }
        }
        expect(w.ballsInFlight() == balls, "room: balls in flight", w.ballsInFlight(), balls);
        expect(worstInside < 1e-3, "room: deepest overlap with a box", worstInside, 0);
        expect(worstSpeed < 1e-4, "room: speed change (relative)", worstSpeed, 0);
        expect(heap == 0, "room: heap calls in 400 steps", static_cast<double>(heap), 0);
    }
    return failures;
}

}  // namespace baresolver
