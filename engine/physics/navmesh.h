// A minimal navigation mesh: walkable convex polygons on the ground plane (x, z), each with
// an area index (0 to 31).
//
// `SamplePosition` finds the nearest point of the mesh within a distance of a point, over the
// areas of a mask; `Raycast` walks a straight line along the mesh and reports where it leaves
// it. Polygons are given counter-clockwise or clockwise, convex, with at least three corners;
// others are rejected by `AddPolygon`. The mesh is process-wide (a scene's level geometry) and
// main-thread only.
#pragma once

#include <vector>

#include "engine/core/math.h"

namespace eng {

struct NavMeshHit {
    Vector3 position{};
    float distance = 0;
    int mask = 0;
    bool hit = false;
};

namespace NavMesh {
constexpr int AllAreas = -1;
/// Adds a convex polygon at height y; false (and nothing added) when it is not convex.
bool AddPolygon(const std::vector<Vector2>& cornersXZ, float y = 0, int area = 0);
void Clear();
int polygonCount();
bool SamplePosition(Vector3 source, NavMeshHit& hit, float maxDistance, int areaMask);
/// Casts from `source` to `target` along the mesh; true when the line leaves the mesh (hit at
/// the boundary), false when it reaches the target (hit.position = target).
bool Raycast(Vector3 source, Vector3 target, NavMeshHit& hit, int areaMask);
}  // namespace NavMesh

}  // namespace eng
