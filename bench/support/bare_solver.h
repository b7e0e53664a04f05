// A bare ball solver: the least a game of balls among static boxes must compute each step, as
// the yardstick that board_bench reads the board's physics against. Self-contained (no engine
// types, no other library), single-threaded, and it runs none of a game's rules.
//
// Balls are circles of one radius that pass through each other; shapes are static axis-aligned
// boxes, solid or triggers. Each step moves every ball in flight along its velocity for the
// step's time, exactly: its centre is a point swept against the boxes near its path, each box
// grown by the radius with rounded corners (the set of centres at which the ball touches it).
// At the first box the sweep meets, the ball stops on it, reflects on the face's normal or, at
// a rounded corner, on the corner's normal (the direction from the box's corner to the centre),
// and sweeps the rest of the step again from there, up to `kMaxSweeps` sweeps a step (a ball
// wedged between boxes ends the step where its last sweep left it; `cutSteps` counts those).
// Sweeps are exact for any step length, so a ball tunnels through nothing, even at 10 units a
// step past a box 0.2 units thick. A ball that starts a step overlapping a solid box (as a ball
// handed over from a solver with a contact slop may) and moves into it reflects at once on the
// normal of its nearest side; one that moves out of it is left to leave.
//
// Every reflection records a contact (ball, shape, point on the shape, normal out of the shape,
// velocity before the contact) into a list reserved for the most a step can make, as a game's
// contact reports would; a ball that reaches a trigger records a contact with it and leaves.
// The boxes near a path come from a uniform grid built once with the world: each cell lists the
// boxes whose grown bounds overlap it, and a sweep tests the boxes listed in the cells under the
// bounds of its path once each (a stamp per box). All memory is taken when the world is made:
// `Step` makes no heap call, and `AddBall` none while the balls fit the capacity given.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace baresolver {

/// A static axis-aligned box: centre, half extents, and whether it is a trigger.
struct Box {
    float x = 0, y = 0, hx = 0, hy = 0;
    bool trigger = false;
};

/// One contact of a step: a reflection on a solid box, or a ball reaching a trigger (it left).
struct Contact {
    int ball = 0;          // index given by AddBall
    int shape = 0;         // index into the boxes the world was made with
    float px = 0, py = 0;  // contact point, on the box's surface
    float nx = 0, ny = 0;  // unit normal out of the box, towards the ball's centre
    float vx = 0, vy = 0;  // the ball's velocity before the contact
    bool trigger = false;
};

class World {
  public:
    /// Sweeps a ball's step may make at most; each records at most one contact.
    static constexpr int kMaxSweeps = 8;

    /// Builds the grid (cells of `cellSize` units) over `boxes` for balls of `radius`, with room
    /// for `maxBalls` balls and the contacts of their steps.
    World(std::span<const Box> boxes, float radius, int maxBalls, float cellSize = 1.0f)
        : radius_(radius), r2_(radius * radius), inv_(1.0f / cellSize) {
        shapes_.reserve(boxes.size());
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            const Box& b = boxes[i];
            shapes_.push_back({b.x, b.y, b.hx, b.hy, b.hx + radius, b.hy + radius, b.trigger});
            const Shape& s = shapes_.back();
            if (i == 0) {
                x0 = s.x - s.ex, y0 = s.y - s.ey, x1 = s.x + s.ex, y1 = s.y + s.ey;
            } else {
                x0 = std::min(x0, s.x - s.ex), y0 = std::min(y0, s.y - s.ey);
                x1 = std::max(x1, s.x + s.ex), y1 = std::max(y1, s.y + s.ey);
            }
        }
        originX_ = x0, originY_ = y0;
        cols_ = std::max(1, static_cast<int>(std::ceil((x1 - x0) * inv_)));
        rows_ = std::max(1, static_cast<int>(std::ceil((y1 - y0) * inv_)));
        // Cell lists, compressed: the boxes of cell c are items_[start_[c] .. start_[c + 1]).
        std::vector<int> count(static_cast<size_t>(cols_) * rows_ + 1, 0);
        auto each_cell = [this](const Shape& s, auto&& f) {
            int cx0 = CellX(s.x - s.ex), cx1 = CellX(s.x + s.ex);
            int cy0 = CellY(s.y - s.ey), cy1 = CellY(s.y + s.ey);
            for (int cy = cy0; cy <= cy1; ++cy)
                for (int cx = cx0; cx <= cx1; ++cx) f(cy * cols_ + cx);
        };
        for (const Shape& s : shapes_) each_cell(s, [&](int c) { ++count[c + 1]; });
        for (size_t c = 1; c < count.size(); ++c) count[c] += count[c - 1];
        start_ = count;
        items_.resize(static_cast<size_t>(count.back()));
        for (size_t i = 0; i < shapes_.size(); ++i)
            each_cell(shapes_[i], [&](int c) { items_[count[c]++] = static_cast<int>(i); });
        stamp_.assign(shapes_.size(), 0);
        balls_.reserve(static_cast<size_t>(maxBalls));
        active_.reserve(static_cast<size_t>(maxBalls));
        contacts_.resize(static_cast<size_t>(maxBalls) * kMaxSweeps);
    }

    /// Adds a ball in flight; returns its index (the `ball` of its contacts).
    int AddBall(float x, float y, float vx, float vy) {
        balls_.push_back({x, y, vx, vy});
        active_.push_back(static_cast<int>(balls_.size()) - 1);
        return static_cast<int>(balls_.size()) - 1;
    }

    /// Moves every ball in flight on by `dt`; the step's contacts replace the last step's.
    void Step(float dt) {
        contactCount_ = 0;
        for (size_t k = 0; k < active_.size();) {
            if (StepBall(active_[k], dt)) {
                ++k;
            } else {
                active_[k] = active_.back();  // the ball left through a trigger
                active_.pop_back();
            }
        }
    }

    std::span<const Contact> contacts() const {
        return {contacts_.data(), static_cast<size_t>(contactCount_)};
    }
    int ballsInFlight() const { return static_cast<int>(active_.size()); }
    /// Position and velocity of ball `i` (where it left, for a ball that left).
    float x(int i) const { return balls_[i].x; }
    float y(int i) const { return balls_[i].y; }
    float vx(int i) const { return balls_[i].vx; }
    float vy(int i) const { return balls_[i].vy; }
    bool inFlight(int i) const {
        return std::find(active_.begin(), active_.end(), i) != active_.end();
    }
    /// Steps of a ball that ended with time left after `kMaxSweeps` sweeps, since the start.
    long long cutSteps() const { return cutSteps_; }

  private:
    struct Shape {
        float x, y, hx, hy;  // centre and half extents
        float ex, ey;        // half extents grown by the radius
        bool trigger;
    };
    struct Ball {
        float x, y, vx, vy;
    };
    /// The first box a sweep meets: the fraction of the path before it, and the normal there.
    struct Hit {
        float t = 2;
        int shape = -1;
        float nx = 0, ny = 0;
    };

    int CellX(float x) const {
        return std::clamp(static_cast<int>(std::floor((x - originX_) * inv_)), 0, cols_ - 1);
    }
    int CellY(float y) const {
        return std::clamp(static_cast<int>(std::floor((y - originY_) * inv_)), 0, rows_ - 1);
    }

    /// Moves ball `i` on by `dt`; false when it reached a trigger and left.
    bool StepBall(int i, float dt) {
        Ball& b = balls_[i];
        float left = dt;
        for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
            const float dx = b.vx * left, dy = b.vy * left;
            const Hit h = Sweep(b.x, b.y, dx, dy);
            if (h.shape < 0) {
                b.x += dx, b.y += dy;
                return true;
            }
            b.x += dx * h.t, b.y += dy * h.t;
            const Shape& s = shapes_[h.shape];
            if (contactCount_ < static_cast<int>(contacts_.size()))
                contacts_[contactCount_++] = {
                    i,    h.shape,  b.x - h.nx * radius_, b.y - h.ny * radius_, h.nx, h.ny, b.vx,
                    b.vy, s.trigger};
            if (s.trigger) return false;
            const float vn = b.vx * h.nx + b.vy * h.ny;
            b.vx -= 2 * vn * h.nx, b.vy -= 2 * vn * h.ny;
            left *= 1 - h.t;
            if (left <= 0) return true;
        }
        ++cutSteps_;
        return true;
    }

    /// The first box that the point (px, py) moving by (dx, dy) meets, grown by the radius.
    Hit Sweep(float px, float py, float dx, float dy) {
        Hit best;
        if (++query_ == 0) {  // the stamps wrapped: clear them, as the world was made
            std::fill(stamp_.begin(), stamp_.end(), 0);
            query_ = 1;
        }
        const int cx0 = CellX(std::min(px, px + dx)), cx1 = CellX(std::max(px, px + dx));
        const int cy0 = CellY(std::min(py, py + dy)), cy1 = CellY(std::max(py, py + dy));
        for (int cy = cy0; cy <= cy1; ++cy)
            for (int cx = cx0; cx <= cx1; ++cx) {
                const int c = cy * cols_ + cx;
                for (int k = start_[c], end = start_[c + 1]; k < end; ++k) {
                    const int id = items_[k];
                    if (stamp_[id] == query_) continue;
                    stamp_[id] = query_;
                    SweepShape(shapes_[id], id, px, py, dx, dy, best);
                }
            }
        return best;
    }

    /// Keeps in `best` the point's first meeting with `s` grown by the radius, if earlier.
    void SweepShape(const Shape& s, int id, float px, float py, float dx, float dy,
                    Hit& best) const {
        const float lx = px - s.x, ly = py - s.y;
        // Quick reject: the path's bounds miss the grown box's bounds.
        if (std::max(lx, lx + dx) < -s.ex || std::min(lx, lx + dx) > s.ex ||
            std::max(ly, ly + dy) < -s.ey || std::min(ly, ly + dy) > s.ey)
            return;
        // Already overlapping: the nearest point of the box gives the normal.
        const float qx = std::clamp(lx, -s.hx, s.hx), qy = std::clamp(ly, -s.hy, s.hy);
        const float ox = lx - qx, oy = ly - qy, d2 = ox * ox + oy * oy;
        if (d2 < r2_) {
            float nx = 0, ny = 0;
            if (d2 > 0) {
                const float inv = 1.0f / std::sqrt(d2);
                nx = ox * inv, ny = oy * inv;
            } else if (s.hx - std::fabs(lx) < s.hy - std::fabs(ly)) {
                nx = lx < 0 ? -1.0f : 1.0f;  // the centre is inside the box: nearest side
            } else {
                ny = ly < 0 ? -1.0f : 1.0f;
            }
            if (s.trigger || dx * nx + dy * ny < 0) Keep(best, 0, id, nx, ny);
            return;
        }
        // Outside: the entry into the grown box, by slabs (from the start when the point is in
        // it already, which outside the rounded box means in a corner square or on a face).
        float tEnter = -1, tExit = 2;
        if (!Slab(lx, dx, s.ex, tEnter, tExit) || !Slab(ly, dy, s.ey, tEnter, tExit) ||
            tExit <= 0 || tEnter > 1)
            return;
        tEnter = std::max(tEnter, 0.0f);
        if (tEnter >= best.t) return;
        const float ex = lx + dx * tEnter, ey = ly + dy * tEnter;
        if (std::fabs(ex) <= s.hx || std::fabs(ey) <= s.hy) {
            // On a face of the grown box, beside the box's side: that face is the surface.
            float nx = 0, ny = 0;
            if (std::fabs(ex) <= s.hx)
                ny = ey < 0 ? -1.0f : 1.0f;
            else
                nx = ex < 0 ? -1.0f : 1.0f;
            if (dx * nx + dy * ny < 0) Keep(best, tEnter, id, nx, ny);
            return;
        }
        // In a corner square: the surface there is the circle of the radius round the box's
        // corner, and a path that misses it leaves the square without touching the box.
        const float cx = ex < 0 ? -s.hx : s.hx, cy = ey < 0 ? -s.hy : s.hy;
        const float mx = lx - cx, my = ly - cy;
        const float a = dx * dx + dy * dy, hb = mx * dx + my * dy, c = mx * mx + my * my - r2_;
        const float disc = hb * hb - a * c;
        if (a <= 0 || hb >= 0 || disc < 0) return;  // at rest, moving away, or passing by
        const float t = std::max(0.0f, (-hb - std::sqrt(disc)) / a);
        if (t > 1) return;
        const float nx = mx + dx * t, ny = my + dy * t;
        const float inv = 1.0f / std::sqrt(nx * nx + ny * ny);
        Keep(best, t, id, nx * inv, ny * inv);
    }

    /// Narrows [tEnter, tExit] to where the coordinate l + d t lies in [-e, e]; false when empty.
    static bool Slab(float l, float d, float e, float& tEnter, float& tExit) {
        if (d == 0) return l >= -e && l <= e;
        const float inv = 1.0f / d;
        float t0 = (-e - l) * inv, t1 = (e - l) * inv;
        if (t0 > t1) std::swap(t0, t1);
        tEnter = std::max(tEnter, t0);
        tExit = std::min(tExit, t1);
        return tEnter <= tExit;
    }

    static void Keep(Hit& best, float t, int id, float nx, float ny) {
        if (t < best.t) best = {t, id, nx, ny};
    }

    float radius_, r2_, inv_;
    float originX_ = 0, originY_ = 0;
    int cols_ = 1, rows_ = 1;
    std::vector<Shape> shapes_;
    std::vector<int> start_, items_;
    std::vector<std::uint32_t> stamp_;
    std::uint32_t query_ = 0;
    std::vector<Ball> balls_;
    std::vector<int> active_;  // indices of the balls in flight
    std::vector<Contact> contacts_;
    int contactCount_ = 0;
    long long cutSteps_ = 0;
};

}  // namespace baresolver
