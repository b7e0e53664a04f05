#include "engine/physics/ball_solver.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/physics/physics2d_world.h"

namespace eng {

namespace {

constexpr size_t kReservedShapes = 256;
constexpr size_t kReservedBalls = 1024;
constexpr size_t kReservedCandidates = 256;
constexpr float kCellSize = 1.0f;
constexpr int kMaxCellsPerSide = 256;

/// Whether `c` or its object is on its way out (it stops taking part at once).
bool Leaving(const Component* c) {
    return c->IsDestroyRequested() || c->gameObject()->IsDestroyRequested();
}

/// The x axis of a rotation about z, unit length, with no transcendental call.
void AxisOf(const Quaternion& q, float& ux, float& uy) {
    float xx = 1.0f - 2.0f * (q.y * q.y + q.z * q.z);
    float xy = 2.0f * (q.x * q.y + q.w * q.z);
    float len = std::sqrt(xx * xx + xy * xy);
    if (!(len > 0) || !std::isfinite(len)) {
        ux = 1;
        uy = 0;
        return;
    }
    ux = xx / len;
    uy = xy / len;
}

/// Smallest t >= 0 at which q + t e enters the circle of radius r around k (q outside it),
/// or false. The stable form of the smaller root.
bool EnterCircle(float qx, float qy, float ex, float ey, float kx, float ky, float r, float& t) {
    float wx = qx - kx, wy = qy - ky;
    float a = ex * ex + ey * ey;
    float b = wx * ex + wy * ey;
    float c = wx * wx + wy * wy - r * r;
    if (b >= 0 || !(a > 0)) return false;
    float disc = b * b - a * c;
    if (disc < 0) return false;
    float den = -b + std::sqrt(disc);
    if (!(den > 0)) return false;
    t = c > 0 ? c / den : 0.0f;
    return true;
}

/// Signed distance from the point q (in the shape's frame) to the shape grown by `grow`, with
/// the outward normal (in the shape's frame) of the nearest surface.
float SignedDistance(const BallSolver2D::Shape& s, float qx, float qy, float grow, float& nx,
                     float& ny) {
    if (s.kind == BallSolver2D::Kind::Circle) {
        float d = std::sqrt(qx * qx + qy * qy);
        if (d > 0) {
            nx = qx / d;
            ny = qy / d;
        } else {
            nx = 0;
            ny = 0;
        }
        return d - (s.radius + grow);
    }
    float R = s.radius + grow;
    float cx = std::clamp(qx, -s.hx, s.hx);
    float cy = std::clamp(qy, -s.hy, s.hy);
    float dx = qx - cx, dy = qy - cy;
    if (dx != 0 || dy != 0) {
        float d = std::sqrt(dx * dx + dy * dy);
        nx = dx / d;
        ny = dy / d;
        return d - R;
    }
    float fx = s.hx - std::fabs(qx), fy = s.hy - std::fabs(qy);
    if (fx <= fy) {
        nx = qx < 0 ? -1.0f : 1.0f;
        ny = 0;
        return -fx - R;
    }
    nx = 0;
    ny = qy < 0 ? -1.0f : 1.0f;
    return -fy - R;
}

/// First t >= 0 at which q + t e, starting outside the grown shape, reaches it; the outward
/// normal there (shape frame). The grown box is four faces pushed out by R and four corner
/// circles of radius R; each candidate counts only on its own part of the boundary.
bool EnterShape(const BallSolver2D::Shape& s, float qx, float qy, float ex, float ey, float grow,
                float& t, float& nx, float& ny) {
    if (s.kind == BallSolver2D::Kind::Circle) {
        float R = s.radius + grow;
        if (!EnterCircle(qx, qy, ex, ey, 0, 0, R, t)) return false;
        float hx = qx + t * ex, hy = qy + t * ey;
        float d = std::sqrt(hx * hx + hy * hy);
        if (!(d > 0)) return false;
        nx = hx / d;
        ny = hy / d;
        return true;
    }
    const float R = s.radius + grow;
    const float hx = s.hx, hy = s.hy;
    float best = std::numeric_limits<float>::infinity();
    auto take = [&](float tt, float cnx, float cny) {
        if (tt < best) {
            best = tt;
            nx = cnx;
            ny = cny;
        }
    };
    if (ex < 0 && qx >= hx + R) {
        float tt = (hx + R - qx) / ex;
        float y = qy + tt * ey;
        if (y >= -hy && y <= hy) take(tt, 1, 0);
    }
    if (ex > 0 && qx <= -hx - R) {
        float tt = (-hx - R - qx) / ex;
        float y = qy + tt * ey;
        if (y >= -hy && y <= hy) take(tt, -1, 0);
    }
    if (ey < 0 && qy >= hy + R) {
        float tt = (hy + R - qy) / ey;
        float x = qx + tt * ex;
        if (x >= -hx && x <= hx) take(tt, 0, 1);
    }
    if (ey > 0 && qy <= -hy - R) {
        float tt = (-hy - R - qy) / ey;
        float x = qx + tt * ex;
        if (x >= -hx && x <= hx) take(tt, 0, -1);
    }
    for (int corner = 0; corner < 4; ++corner) {
        float sx = (corner & 1) ? -1.0f : 1.0f;
        float sy = (corner & 2) ? -1.0f : 1.0f;
        float kx = sx * hx, ky = sy * hy;
        float tt = 0;
        if (!EnterCircle(qx, qy, ex, ey, kx, ky, R, tt) || !(tt < best)) continue;
        float wx = qx + tt * ex - kx, wy = qy + tt * ey - ky;
        if (sx * wx < 0 || sy * wy < 0) continue;  // on a face's part of the boundary
        float d = std::sqrt(wx * wx + wy * wy);
        if (!(d > 0)) continue;
        take(tt, wx / d, wy / d);
    }
    if (!(best < std::numeric_limits<float>::infinity())) return false;
    t = best;
    return true;
}

/// The shape's frame: q = R^T (p - c), e = R^T d. Exact for an axis-aligned shape.
void ToLocal(const BallSolver2D::Shape& s, float px, float py, float dx, float dy, float& qx,
             float& qy, float& ex, float& ey) {
    float rx = px - s.cx, ry = py - s.cy;
    qx = rx * s.ux + ry * s.uy;
    qy = ry * s.ux - rx * s.uy;
    ex = dx * s.ux + dy * s.uy;
    ey = dy * s.ux - dx * s.uy;
}

void ToWorld(const BallSolver2D::Shape& s, float lx, float ly, float& wx, float& wy) {
    wx = lx * s.ux - ly * s.uy;
    wy = lx * s.uy + ly * s.ux;
}

/// Whether the segment from q along e (in the shape's frame) stays clear of the bounds of the
/// shape grown by `grow` by a margin far above any rounding of the rules below: then it neither
/// starts within kSkin of the grown shape nor enters it at any t in [0, 1], so SolidContact and
/// TriggerEntry would return false, and they do so at once. The margin (a thousandth of the
/// sizes at hand, and at least of one unit) is ten times kSkin, and every point where the rules
/// can find a contact (on a face of the grown box, on a corner or circle of radius R, or the
/// tangent point of a near miss) lies within the grown bounds, so the segment's parameter there
/// is over a thousandth past 1, where the rules' rounding (a few units in the last place of the
/// same sizes) cannot bring it back.
bool ClearOfBounds(const BallSolver2D::Shape& s, float qx, float qy, float ex, float ey,
                   float grow) {
    const float R = s.radius + grow;
    const float bx = s.kind == BallSolver2D::Kind::Circle ? R : s.hx + R;
    const float by = s.kind == BallSolver2D::Kind::Circle ? R : s.hy + R;
    const float m =
        1.0e-3f * (1.0f + std::fabs(qx) + std::fabs(qy) + std::fabs(ex) + std::fabs(ey) + bx + by);
    const float x0 = std::min(qx, qx + ex), x1 = std::max(qx, qx + ex);
    const float y0 = std::min(qy, qy + ey), y1 = std::max(qy, qy + ey);
    return x0 > bx + m || x1 < -bx - m || y0 > by + m || y1 < -by - m;
}

/// The solid contact rule: the first time in [0, 1] at which the centre p + t d meets the shape
/// grown by `grow` while moving into it (world normal out), or false.
bool SolidContact(const BallSolver2D::Shape& s, float px, float py, float dx, float dy, float grow,
                  float& t, float& nx, float& ny) {
    float qx, qy, ex, ey;
    ToLocal(s, px, py, dx, dy, qx, qy, ex, ey);
    if (ClearOfBounds(s, qx, qy, ex, ey, grow)) return false;
    float lnx = 0, lny = 0;
    float sd = SignedDistance(s, qx, qy, grow, lnx, lny);
    if (sd <= BallSolver2D::kSkin) {
        if (!(ex * lnx + ey * lny < 0)) return false;
        t = 0;
    } else if (!EnterShape(s, qx, qy, ex, ey, grow, t, lnx, lny) || t > 1.0f) {
        return false;
    }
    ToWorld(s, lnx, lny, nx, ny);
    return true;
}

/// The trigger rule: the first time in [0, 1] at which the centre's segment overlaps the grown
/// shape (0 when it starts inside or on it), or false.
bool TriggerEntry(const BallSolver2D::Shape& s, float px, float py, float dx, float dy, float grow,
                  float& t) {
    float qx, qy, ex, ey, nx, ny;
    ToLocal(s, px, py, dx, dy, qx, qy, ex, ey);
    if (ClearOfBounds(s, qx, qy, ex, ey, grow)) return false;
    if (SignedDistance(s, qx, qy, grow, nx, ny) <= 0) {
        t = 0;
        return true;
    }
    return EnterShape(s, qx, qy, ex, ey, grow, t, nx, ny) && t <= 1.0f;
}

float DistanceTo(const BallSolver2D::Shape& s, float px, float py, float grow) {
    float qx, qy, ex, ey, nx, ny;
    ToLocal(s, px, py, 0, 0, qx, qy, ex, ey);
    return SignedDistance(s, qx, qy, grow, nx, ny);
}

}  // namespace

BallSolver2D::BallSolver2D() {
    shapes_.reserve(kReservedShapes);
    freeShapes_.reserve(kReservedShapes);
    solids_.resize(kReservedCandidates);
    triggers_.resize(kReservedCandidates);
    cull_.reserve(kReservedShapes);
    balls_.reserve(kReservedBalls);
    sets_.reserve(kReservedBalls);
}

// ---- shapes -------------------------------------------------------------------------------

int BallSolver2D::AddShape(Collider2D* c, Kind kind, float hx, float hy, float radius) {
    int index;
    if (!freeShapes_.empty()) {
        index = freeShapes_.back();
        freeShapes_.pop_back();
    } else {
        index = static_cast<int>(shapes_.size());
        shapes_.emplace_back();
        cull_.emplace_back();
    }
    Shape& s = shapes_[static_cast<size_t>(index)];
    s = Shape{};
    s.collider = c;
    s.transform = c->transform();
    s.serial = nextSerial_++;
    s.kind = kind;
    s.hx = hx;
    s.hy = hy;
    s.radius = radius;
    s.trigger = c->isTrigger;
    s.bounciness = std::isfinite(c->bounciness) ? std::max(0.0f, c->bounciness) : 0.0f;
    int layer = c->gameObject()->layer();
    s.layer = layer >= 0 && layer < 32 ? layer : -1;
    s.active = true;
    // The offset point through the collider's transform, kept in the transform's own
    // (unscaled) frame, as the collider's static body holds its fixture.
    Vector3 p = s.transform->position();
    Vector3 w = s.transform->TransformPoint({c->offset.x, c->offset.y, 0});
    float ux, uy;
    AxisOf(s.transform->rotation(), ux, uy);
    float rx = w.x - p.x, ry = w.y - p.y;
    s.localX = rx * ux + ry * uy;
    s.localY = ry * ux - rx * uy;
    if (!std::isfinite(s.localX) || !std::isfinite(s.localY)) s.localX = s.localY = 0;
    ReadPose(s);
    SyncCull(static_cast<size_t>(index));
    ++liveShapes_;
    gridDirty_ = true;
    return index;
}

void BallSolver2D::RemoveShape(int index) {
    if (index < 0 || static_cast<size_t>(index) >= shapes_.size()) return;
    Shape& s = shapes_[static_cast<size_t>(index)];
    if (s.serial == 0) return;
    s = Shape{};
    SyncCull(static_cast<size_t>(index));
    freeShapes_.push_back(index);
    --liveShapes_;
    gridDirty_ = true;
}

void BallSolver2D::SetShapeTrigger(int index, bool trigger) {
    if (index < 0 || static_cast<size_t>(index) >= shapes_.size()) return;
    shapes_[static_cast<size_t>(index)].trigger = trigger;
    SyncCull(static_cast<size_t>(index));
}

void BallSolver2D::SyncCull(size_t i) {
    const Shape& s = shapes_[i];
    Cull& c = cull_[i];
    c.minX = s.minX;
    c.minY = s.minY;
    c.maxX = s.maxX;
    c.maxY = s.maxY;
    c.stamp = 0;  // never a query's stamp (they start at 1), and no query runs now
    c.layer = static_cast<int16_t>(s.layer);
    c.trigger = s.trigger;
}

void BallSolver2D::ReadPose(Shape& s) {
    Vector3 p = s.transform->position();
    float ux, uy;
    AxisOf(s.transform->rotation(), ux, uy);
    s.ux = ux;
    s.uy = uy;
    s.cx = p.x + (s.localX * ux - s.localY * uy);
    s.cy = p.y + (s.localX * uy + s.localY * ux);
    if (!std::isfinite(s.cx) || !std::isfinite(s.cy)) s.cx = s.cy = 0;
    float ex, ey;
    if (s.kind == Kind::Circle) {
        ex = ey = s.radius;
    } else {
        float ax = std::fabs(ux), ay = std::fabs(uy);
        ex = ax * s.hx + ay * s.hy + s.radius;
        ey = ay * s.hx + ax * s.hy + s.radius;
    }
    s.minX = s.cx - ex;
    s.maxX = s.cx + ex;
    s.minY = s.cy - ey;
    s.maxY = s.cy + ey;
    s.version = s.transform->WorldVersion();
}

void BallSolver2D::RefreshShapes(bool layersChanged) {
    for (size_t i = 0; i < shapes_.size(); ++i) {
        Shape& s = shapes_[i];
        if (s.serial == 0) continue;
        bool active = !Leaving(s.collider);
        if (active != s.active) {
            s.active = active;
            gridDirty_ = true;
        }
        if (!active) continue;
        bool changed = false;
        if (s.transform->WorldVersion() != s.version) {
            ReadPose(s);
            gridDirty_ = true;
            changed = true;
        }
        if (layersChanged) {
            int layer = s.collider->gameObject()->layer();
            s.layer = layer >= 0 && layer < 32 ? layer : -1;
            changed = true;
        }
        if (changed) SyncCull(i);
    }
    if (gridDirty_) RebuildGrid();
}

void BallSolver2D::RebuildGrid() {
    gridDirty_ = false;
    // Room for every shape a query can list, and the one written past the end (Query).
    if (solids_.size() < shapes_.size() + 1) {
        solids_.resize(shapes_.size() + 1);
        triggers_.resize(shapes_.size() + 1);
    }
    float minX = std::numeric_limits<float>::infinity(), minY = minX;
    float maxX = -minX, maxY = -minX;
    for (const Shape& s : shapes_) {
        if (s.serial == 0 || !s.active) continue;
        minX = std::min(minX, s.minX);
        minY = std::min(minY, s.minY);
        maxX = std::max(maxX, s.maxX);
        maxY = std::max(maxY, s.maxY);
    }
    cellItems_.clear();
    if (!(minX <= maxX)) {
        cols_ = rows_ = 0;
        cellStart_.assign(1, 0);
        return;
    }
    float span = std::max(maxX - minX, maxY - minY);
    cell_ = std::max(kCellSize, span / static_cast<float>(kMaxCellsPerSide));
    invCell_ = 1.0f / cell_;
    gridX_ = minX;
    gridY_ = minY;
    cols_ = std::clamp(static_cast<int>((maxX - minX) * invCell_) + 1, 1, kMaxCellsPerSide);
    rows_ = std::clamp(static_cast<int>((maxY - minY) * invCell_) + 1, 1, kMaxCellsPerSide);
    const size_t cells = static_cast<size_t>(cols_) * static_cast<size_t>(rows_);
    cellStart_.assign(cells + 1, 0);
    // Count per cell, then fill each cell in ascending shape order.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            for (size_t i = 1; i <= cells; ++i) cellStart_[i] += cellStart_[i - 1];
            cellItems_.resize(cellStart_[cells]);
            cellCursor_.assign(cellStart_.begin(), cellStart_.end());
        }
        for (size_t i = 0; i < shapes_.size(); ++i) {
            const Shape& s = shapes_[i];
            if (s.serial == 0 || !s.active) continue;
            int x0, x1, y0, y1;
            CellRange(s.minX, s.maxX, gridX_, cols_, x0, x1);
            CellRange(s.minY, s.maxY, gridY_, rows_, y0, y1);
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) {
                    size_t c = static_cast<size_t>(y) * static_cast<size_t>(cols_) +
                               static_cast<size_t>(x);
                    if (pass == 0)
                        ++cellStart_[c + 1];
                    else
                        cellItems_[cellCursor_[c]++] = static_cast<int32_t>(i);
                }
        }
    }
    RebuildClearance();
}

void BallSolver2D::RebuildClearance() {
    clearCell_ = cell_ / static_cast<float>(kClearanceSplit);
    clearInv_ = 1.0f / clearCell_;
    clearCols_ = cols_ * kClearanceSplit;
    clearRows_ = rows_ * kClearanceSplit;
    const size_t w = static_cast<size_t>(clearCols_);
    clearance_.assign(w * static_cast<size_t>(clearRows_), 255);
    // Every cell that a shape's bounds may touch is 0, with a cell to spare on each side for
    // the rounding of the cell indices.
    auto index = [this](float v, float origin, int n) {
        const float f = std::floor((v - origin) * clearInv_);
        return f < 0 ? 0 : (f >= static_cast<float>(n) ? n - 1 : static_cast<int>(f));
    };
    for (const Shape& s : shapes_) {
        if (s.serial == 0 || !s.active) continue;
        const int x0 = std::max(0, index(s.minX, gridX_, clearCols_) - 1);
        const int x1 = std::min(clearCols_ - 1, index(s.maxX, gridX_, clearCols_) + 1);
        const int y0 = std::max(0, index(s.minY, gridY_, clearRows_) - 1);
        const int y1 = std::min(clearRows_ - 1, index(s.maxY, gridY_, clearRows_) + 1);
        for (int y = y0; y <= y1; ++y)
            std::fill_n(clearance_.begin() + static_cast<long>(static_cast<size_t>(y) * w + x0),
                        x1 - x0 + 1, uint8_t{0});
    }
    // The distance along both axes at once (the larger of the two) to the nearest touched
    // cell, in two sweeps over the eight neighbours: exact for that distance.
    auto relax = [this, w](int x, int y, int dx, int dy, uint8_t& d) {
        const int nx = x + dx, ny = y + dy;
        if (nx < 0 || ny < 0 || nx >= clearCols_ || ny >= clearRows_) return;
        const uint8_t n = clearance_[static_cast<size_t>(ny) * w + static_cast<size_t>(nx)];
        if (n < 255 && n + 1 < d) d = static_cast<uint8_t>(n + 1);
    };
    for (int y = 0; y < clearRows_; ++y)
        for (int x = 0; x < clearCols_; ++x) {
            uint8_t& d = clearance_[static_cast<size_t>(y) * w + static_cast<size_t>(x)];
            relax(x, y, -1, -1, d);
            relax(x, y, 0, -1, d);
            relax(x, y, 1, -1, d);
            relax(x, y, -1, 0, d);
        }
    for (int y = clearRows_ - 1; y >= 0; --y)
        for (int x = clearCols_ - 1; x >= 0; --x) {
            uint8_t& d = clearance_[static_cast<size_t>(y) * w + static_cast<size_t>(x)];
            relax(x, y, 1, 1, d);
            relax(x, y, 0, 1, d);
            relax(x, y, -1, 1, d);
            relax(x, y, 1, 0, d);
        }
}

bool BallSolver2D::Clear(float x, float y, float reach) const {
    // Every point of a shape's bounds lies in a touched cell (the spare cell round each shape
    // covers any rounding of its indices). A point whose cell (cx, cy) has clearance k has no
    // touched cell within k - 1 cells of its own, so no shape's bounds within k - 1 cells of
    // it, even if rounding put it in the cell beside its own: a reach short of that (by the
    // thousandth kept for the rounding of the query) meets no shape's bounds.
    const float fx = (x - gridX_) * clearInv_, fy = (y - gridY_) * clearInv_;
    if (!(fx >= 0 && fy >= 0 && fx < static_cast<float>(clearCols_) &&
          fy < static_cast<float>(clearRows_)))
        return false;
    const size_t c = static_cast<size_t>(static_cast<int>(fy)) * static_cast<size_t>(clearCols_) +
                     static_cast<size_t>(static_cast<int>(fx));
    const int k = clearance_[c];
    return k >= 2 && reach < static_cast<float>(k - 1) * clearCell_ * 0.999f;
}

void BallSolver2D::CellRange(float lo, float hi, float origin, int n, int& a, int& b) const {
    float fa = (lo - origin) * invCell_, fb = (hi - origin) * invCell_;
    a = fa > 0 ? (fa < static_cast<float>(n) ? static_cast<int>(fa) : n - 1) : 0;
    b = fb > 0 ? (fb < static_cast<float>(n) ? static_cast<int>(fb) : n - 1) : 0;
}

void BallSolver2D::Query(float minX, float minY, float maxX, float maxY, uint32_t mask) {
    solidCount_ = triggerCount_ = 0;
    if (cols_ == 0 || maxX < gridX_ || maxY < gridY_) return;
    if (++queryStamp_ == 0) {
        for (Cull& c : cull_) c.stamp = 0;
        queryStamp_ = 1;
    }
    const uint32_t stamp = queryStamp_;
    int x0, x1, y0, y1;
    CellRange(minX, maxX, gridX_, cols_, x0, x1);
    CellRange(minY, maxY, gridY_, rows_, y0, y1);
    const uint32_t* starts = cellStart_.data();
    const int32_t* items = cellItems_.data();
    Cull* cull = cull_.data();
    // Both lists have room for every shape and one more (RebuildGrid): each item is written to
    // the end of both and kept by the one it belongs to, without a branch on what it is.
    int32_t* solids = solids_.data();
    int32_t* triggers = triggers_.data();
    size_t ns = 0, nt = 0;
    for (int y = y0; y <= y1; ++y) {
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(cols_);
        // The cells of one row are adjacent in the lists: one run covers them, in their order.
        for (uint32_t k = starts[row + static_cast<size_t>(x0)],
                      end = starts[row + static_cast<size_t>(x1) + 1];
             k < end; ++k) {
            const int32_t i = items[k];
            Cull& c = cull[static_cast<size_t>(i)];
            // A shape counts where it is first met; the stamp marks it met for this query.
            const bool fresh = c.stamp != stamp;
            c.stamp = stamp;
            const bool meets = c.layer < 0 || ((mask >> (c.layer & 31)) & 1u);
            const bool keep = fresh & meets & !(c.maxX < minX) & !(c.minX > maxX) &
                              !(c.maxY < minY) & !(c.minY > maxY);
            solids[ns] = i;
            triggers[nt] = i;
            ns += static_cast<size_t>(keep & !c.trigger);
            nt += static_cast<size_t>(keep & c.trigger);
        }
    }
    solidCount_ = ns;
    triggerCount_ = nt;
}

// ---- balls --------------------------------------------------------------------------------

int BallSolver2D::AddBall(Rigidbody2D* rb, Transform* t) {
    Ball b;
    b.body = rb;
    b.transform = t;
    b.root = t->parent() == nullptr;
    b.leaving = Leaving(rb);
    Vector3 p = t->position();
    b.px = std::isfinite(p.x) ? p.x : 0.0f;
    b.py = std::isfinite(p.y) ? p.y : 0.0f;
    b.version = t->WorldVersion();
    balls_.push_back(b);
    sets_.emplace_back();
    return static_cast<int>(balls_.size() - 1);
}

void BallSolver2D::RemoveBall(int index) {
    size_t i = static_cast<size_t>(index);
    if (i >= balls_.size()) return;
    if (i + 1 != balls_.size()) {
        balls_[i] = balls_.back();
        sets_[i] = sets_.back();
        balls_[i].body->impl()->ball = index;
    }
    balls_.pop_back();
    sets_.pop_back();
}

void BallSolver2D::ReadTransform(Ball& b) {
    Vector3 p = b.transform->position();
    if (std::isfinite(p.x) && std::isfinite(p.y)) {
        b.px = p.x;
        b.py = p.y;
    }
    b.root = b.transform->parent() == nullptr;
    b.version = b.transform->WorldVersion();
}

void BallSolver2D::RefreshMasks(const uint32_t* collide) {
    for (Ball& b : balls_) {
        int layer = b.body->gameObject()->layer();
        b.mask = layer >= 0 && layer < 32 ? collide[layer] : 0xFFFFFFFFu;
    }
}

void BallSolver2D::Step(float dt, Vector2 gravity, std::vector<ContactEvent2D>& out) {
    // Nothing in a step requests a destruction (contacts are delivered after it), so the
    // balls' `leaving` read here holds for the whole step.
    const uint64_t epoch = Object::DestroyEpoch();
    if (epoch != destroyEpoch_) {
        destroyEpoch_ = epoch;
        for (Ball& b : balls_) b.leaving = Leaving(b.body);
    }
    const size_t n = balls_.size();
    for (size_t i = 0; i < n; ++i) {
        // The balls' transforms lie apart in memory: the one eight balls ahead is fetched while
        // this ball moves.
        if (i + 8 < n) balls_[i + 8].transform->PrefetchPose();
        Ball& b = balls_[i];
        if (!b.running || b.leaving) continue;
        Transform* tf = b.transform;
        if (tf->WorldVersion() != b.version) ReadTransform(b);
        MoveBall(b, dt, gravity, out);
        const Vector3 p = b.root ? tf->localPosition() : tf->position();
        if (p.x != b.px || p.y != b.py) {
            if (b.root)
                tf->SetLocalPosition({b.px, b.py, p.z});
            else
                tf->SetPosition({b.px, b.py, p.z});
            b.version = tf->version();  // the newest stamp of all: the world version
        }
    }
}

void BallSolver2D::MoveBall(Ball& b, float dt, Vector2 gravity, std::vector<ContactEvent2D>& out) {
    b.vx = b.vx + dt * (b.gravityScale * gravity.x + b.invMass * b.fx);
    b.vy = b.vy + dt * (b.gravityScale * gravity.y + b.invMass * b.fy);
    b.fx = b.fy = 0;
    if (b.linearDrag > 0) {
        float k = 1.0f / (1.0f + dt * b.linearDrag);
        b.vx *= k;
        b.vy *= k;
    }
    float dx = dt * b.vx, dy = dt * b.vy;
    if (!b.collider) {
        b.px += dx;
        b.py += dy;
        return;
    }
    const float r = b.radius;
    // Reflections keep the path within |d| of the start: one query covers the whole step. Far
    // from every shape (by the clearance grid, for a reach of at least the query's) the query
    // finds nothing, and is not made.
    if (Clear(b.px, b.py, std::fabs(dx) + std::fabs(dy) + r + 2 * kSkin)) {
        solidCount_ = triggerCount_ = 0;
    } else {
        float reach = std::sqrt(dx * dx + dy * dy) + r + kSkin;
        Query(b.px - reach, b.py - reach, b.px + reach, b.py + reach, b.mask);
    }

    BallSets& sets = SetsOf(b);
    for (int hits = 0;; ++hits) {
        if (hits == kMaxHitsPerStep) {
            dx = dy = 0;  // the rest of the step waits where the last contact left it
            break;
        }
        int hitShape = -1;
        float t = 1.0f, nx = 0, ny = 0;
        for (size_t k = 0; k < solidCount_; ++k) {
            const int32_t i = solids_[k];
            const Shape& s = shapes_[static_cast<size_t>(i)];
            float tt, cnx, cny;
            if (SolidContact(s, b.px, b.py, dx, dy, r, tt, cnx, cny) && (hitShape < 0 || tt < t)) {
                hitShape = i;
                t = tt;
                nx = cnx;
                ny = cny;
            }
        }
        // Triggers entered on this piece of the path before its contact, in path order.
        struct Entry {
            float t;
            int32_t shape;
        };
        Entry entries[kMaxOverlaps];
        int entryCount = 0;
        for (size_t n = 0; n < triggerCount_; ++n) {
            const int32_t i = triggers_[n];
            const Shape& s = shapes_[static_cast<size_t>(i)];
            bool inside = false;
            for (int k = 0; k < b.overlapCount; ++k)
                inside |= sets.overlaps[k].index == i && sets.overlaps[k].serial == s.serial;
            if (inside || entryCount == kMaxOverlaps) continue;
            float tt;
            if (!TriggerEntry(s, b.px, b.py, dx, dy, r, tt) || tt > t) continue;
            int k = entryCount++;
            while (k > 0 && entries[k - 1].t > tt) {
                entries[k] = entries[k - 1];
                --k;
            }
            entries[k] = {tt, i};
        }
        for (int k = 0; k < entryCount; ++k) {
            const Shape& s = shapes_[static_cast<size_t>(entries[k].shape)];
            if (b.overlapCount < kMaxOverlaps)
                sets.overlaps[b.overlapCount++] = {entries[k].shape, s.serial};
            ContactEvent2D e;
            e.a = b.collider;
            e.b = s.collider;
            e.trigger = true;
            out.push_back(e);
        }
        if (hitShape < 0) break;

        b.px += dx * t;
        b.py += dy * t;
        DropLeftTriggers(b);
        const Shape& s = shapes_[static_cast<size_t>(hitShape)];
        bool touching = false;
        for (int k = 0; k < b.touchCount; ++k)
            touching |= sets.touching[k].index == hitShape && sets.touching[k].serial == s.serial;
        if (!touching) {
            if (b.touchCount < kMaxTouching) sets.touching[b.touchCount++] = {hitShape, s.serial};
            ContactEvent2D e;
            e.a = b.collider;
            e.b = s.collider;
            e.point.Set(b.px - nx * r, b.py - ny * r);
            e.normal.Set(-nx, -ny);  // Box2D's convention: from A (the ball) to B
            e.velocityAB.Set(b.vx, b.vy);
            e.pointCount = 1;
            out.push_back(e);
        }
        const float bounce = 1.0f + std::max(b.bounciness, s.bounciness);
        float vn = b.vx * nx + b.vy * ny;
        if (vn < 0) {
            b.vx -= bounce * vn * nx;
            b.vy -= bounce * vn * ny;
        }
        float rest = 1.0f - t;
        dx *= rest;
        dy *= rest;
        float dn = dx * nx + dy * ny;
        if (dn < 0) {
            dx -= bounce * dn * nx;
            dy -= bounce * dn * ny;
        }
    }
    b.px += dx;
    b.py += dy;
    EndOfStepSets(b);
}

void BallSolver2D::DropLeftTriggers(Ball& b) {
    BallSets& sets = SetsOf(b);
    int n = 0;
    for (int k = 0; k < b.overlapCount; ++k) {
        const Shape& s = shapes_[static_cast<size_t>(sets.overlaps[k].index)];
        if (s.serial == sets.overlaps[k].serial && DistanceTo(s, b.px, b.py, b.radius) <= kSkin)
            sets.overlaps[n++] = sets.overlaps[k];
    }
    b.overlapCount = static_cast<uint8_t>(n);
}

void BallSolver2D::EndOfStepSets(Ball& b) {
    if (b.touchCount == 0 && b.overlapCount == 0) return;
    BallSets& sets = SetsOf(b);
    auto keep = [this](const ShapeKey& k, bool trigger) -> const Shape* {
        if (k.index < 0 || static_cast<size_t>(k.index) >= shapes_.size()) return nullptr;
        const Shape& s = shapes_[static_cast<size_t>(k.index)];
        if (s.serial != k.serial || !s.active || s.trigger != trigger) return nullptr;
        return &s;
    };
    int n = 0;
    for (int k = 0; k < b.touchCount; ++k) {
        const Shape* s = keep(sets.touching[k], false);
        if (s && Meets(b, *s) && DistanceTo(*s, b.px, b.py, b.radius) <= kSkin)
            sets.touching[n++] = sets.touching[k];
    }
    b.touchCount = static_cast<uint8_t>(n);
    n = 0;
    for (int k = 0; k < b.overlapCount; ++k) {
        const Shape* s = keep(sets.overlaps[k], true);
        if (s && Meets(b, *s) && DistanceTo(*s, b.px, b.py, b.radius) <= kSkin)
            sets.overlaps[n++] = sets.overlaps[k];
    }
    b.overlapCount = static_cast<uint8_t>(n);
}

bool BallSolver2D::Sweep(Vector2 origin, float radius, Vector2 translation, uint32_t mask,
                         SweepHit& hit) {
    float pad = radius + kSkin;
    Query(std::min(origin.x, origin.x + translation.x) - pad,
          std::min(origin.y, origin.y + translation.y) - pad,
          std::max(origin.x, origin.x + translation.x) + pad,
          std::max(origin.y, origin.y + translation.y) + pad, mask);
    bool found = false;
    for (size_t k = 0; k < solidCount_; ++k) {
        const Shape& s = shapes_[static_cast<size_t>(solids_[k])];
        float t, nx, ny;
        if (!SolidContact(s, origin.x, origin.y, translation.x, translation.y, radius, t, nx, ny))
            continue;
        if (found && !(t < hit.fraction)) continue;
        found = true;
        hit.collider = s.collider;
        hit.fraction = t;
        hit.normal = {nx, ny};
    }
    return found;
}

bool BallSolver2D::SweepBalls(Vector2 origin, float radius, Vector2 translation, uint32_t mask,
                              bool skipInside, SweepHit& hit) const {
    bool found = false;
    for (const Ball& b : balls_) {
        if (!b.running || !b.collider || Leaving(b.body)) continue;
        int layer = b.body->gameObject()->layer();
        if (layer >= 0 && layer < 32 && !((mask >> layer) & 1u)) continue;
        float R = b.radius + radius;
        float qx = origin.x - b.px, qy = origin.y - b.py;
        float d = std::sqrt(qx * qx + qy * qy);
        float t = 0, nx = 0, ny = 0;
        if (d - R <= kSkin) {
            if (skipInside || !(d > 0)) continue;
            nx = qx / d;
            ny = qy / d;
            if (!(nx * translation.x + ny * translation.y < 0)) continue;
        } else {
            if (!EnterCircle(qx, qy, translation.x, translation.y, 0, 0, R, t) || t > 1.0f)
                continue;
            float hx = qx + t * translation.x, hy = qy + t * translation.y;
            float hd = std::sqrt(hx * hx + hy * hy);
            if (!(hd > 0)) continue;
            nx = hx / hd;
            ny = hy / hd;
        }
        if (found && !(t < hit.fraction)) continue;
        found = true;
        hit.collider = b.collider;
        hit.fraction = t;
        hit.normal = {nx, ny};
    }
    return found;
}

}  // namespace eng
