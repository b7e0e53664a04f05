/*
 * Keeps one process-wide list of flat convex polygons and answers nearest-point and straight-line
 * queries by scanning it. AddPolygon tests the shape up front because Inside relies on convexity.
 * SamplePosition goes through Nearest, which compares distances in 3D, whereas Raycast goes
 * through OnMesh, which ignores height. Polygons hold no links to each other: a line passes from
 * one to the next where they touch or overlap.
 */
#include "engine/physics/navmesh.h"

#include <cmath>
#include <limits>

namespace eng::NavMesh {
namespace {
// The corners hold world x and z, so a corner's y member is world z; the height is the separate y.
struct Poly {
    std::vector<Vector2> c;
    float y;
    int area;
};
std::vector<Poly>& Polys() {
    static std::vector<Poly> p;
    return p;
}
float Cross(Vector2 a, Vector2 b) {
    return a.x * b.y - a.y * b.x;
}
// A point is inside when it lies on the same side of each edge; the first clear cross product
// picks the side, so either winding works. Near-zero products are skipped, so border points count
// as inside.
bool Inside(const Poly& p, Vector2 q) {
    float sign = 0;
    for (size_t i = 0; i < p.c.size(); ++i) {
        Vector2 a = p.c[i], b = p.c[(i + 1) % p.c.size()];
        float cr = Cross(b - a, q - a);
        if (std::fabs(cr) < 1e-7f) continue;
        if (sign == 0)
            sign = cr;
        else if ((cr > 0) != (sign > 0))
            return false;
    }
    return true;
}
Vector2 ClosestOnSegment(Vector2 a, Vector2 b, Vector2 q) {
    Vector2 d = b - a;
    float len2 = d.sqrMagnitude();
    // Repeated corners can pass AddPolygon, so an edge may have no length; t = 0 then avoids a
    // division by zero.
    float t = len2 > 0 ? Vector2::Dot(q - a, d) / len2 : 0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return a + d * t;
}
bool InMask(int area, int mask) {
    return (mask & (1 << area)) != 0;
}
// Nearest point of the walkable region (union of polygons in mask) to q, in xz.
bool Nearest(Vector3 src, int mask, Vector3& out, float& dist) {
    Vector2 q{src.x, src.z};
    float best = std::numeric_limits<float>::max();
    bool found = false;
    for (const Poly& p : Polys()) {
        if (!InMask(p.area, mask)) continue;
        Vector2 cand;
        if (Inside(p, q)) {
            cand = q;
        } else {
            float bd = std::numeric_limits<float>::max();
            for (size_t i = 0; i < p.c.size(); ++i) {
                Vector2 c = ClosestOnSegment(p.c[i], p.c[(i + 1) % p.c.size()], q);
                float d = (c - q).sqrMagnitude();
                if (d < bd) {
                    bd = d;
                    cand = c;
                }
            }
        }
        Vector3 c3{cand.x, p.y, cand.y};
        // Height counts here: from y = 2.8 between stacked floors, the one at 3 (0.2 away) beats
        // the one at 0.
        float d = (c3 - src).magnitude();
        if (d < best) {
            best = d;
            out = c3;
            found = true;
        }
    }
    dist = best;
    return found;
}
bool OnMesh(Vector2 q, int mask) {
    for (const Poly& p : Polys())
        if (InMask(p.area, mask) && Inside(p, q)) return true;
    return false;
}
}  // namespace

bool AddPolygon(const std::vector<Vector2>& corners, float y, int area) {
    if (corners.size() < 3 || area < 0 || area > 31) return false;
    float sign = 0;
    for (size_t i = 0; i < corners.size(); ++i) {
        Vector2 a = corners[i], b = corners[(i + 1) % corners.size()],
                c = corners[(i + 2) % corners.size()];
        float cr = Cross(b - a, c - b);
        if (std::fabs(cr) < 1e-9f) continue;
        if (sign == 0)
            sign = cr;
        else if ((cr > 0) != (sign > 0))
            return false;
    }
    // No corner turned, so the points lie on one line and enclose nothing.
    if (sign == 0) return false;
    Polys().push_back({corners, y, area});
    return true;
}

void Clear() {
    Polys().clear();
}
int polygonCount() {
    return static_cast<int>(Polys().size());
}

bool SamplePosition(Vector3 source, NavMeshHit& hit, float maxDistance, int areaMask) {
    hit = {};
    Vector3 p;
    float d;
    if (!Nearest(source, areaMask, p, d) || d > maxDistance) return false;
    hit.position = p;
    hit.distance = d;
    hit.hit = true;
    for (const Poly& poly : Polys())
        if (InMask(poly.area, areaMask) && Inside(poly, {p.x, p.z})) {
            hit.mask = 1 << poly.area;
            break;
        }
    return true;
}

bool Raycast(Vector3 source, Vector3 target, NavMeshHit& hit, int areaMask) {
    hit = {};
    Vector2 a{source.x, source.z}, b{target.x, target.z};
    float len = (b - a).magnitude();
    if (!OnMesh(a, areaMask)) {
        hit.position = source;
        hit.hit = true;
        return true;
    }
    // March in small steps, then refine the exit point by bisection.
    int steps = std::max(1, static_cast<int>(len / 0.05f));
    float prev = 0;
    for (int i = 1; i <= steps; ++i) {
        float t = static_cast<float>(i) / steps;
        if (!OnMesh(a + (b - a) * t, areaMask)) {
            // lo stays on the mesh and hi off it while 20 halvings narrow the gap about a
            // millionfold. The exit is taken from lo, so the reported point is on the walkable
            // side.
            float lo = prev, hi = t;
            for (int k = 0; k < 20; ++k) {
                float m = (lo + hi) / 2;
                if (OnMesh(a + (b - a) * m, areaMask))
                    lo = m;
                else
                    hi = m;
            }
            Vector2 e = a + (b - a) * lo;
            hit.position = {e.x, source.y + (target.y - source.y) * lo, e.y};
            hit.distance = len * lo;
            hit.hit = true;
            return true;
        }
        prev = t;
    }
    // A clear line leaves hit.hit false, yet position and distance are filled in.
    hit.position = target;
    hit.distance = len;
    return false;
}
}  // namespace eng::NavMesh
