/*
 * Snaps a requested target to the mesh and walks there one frame at a time. SetDestination stores
 * the snapped point and raises hasPath_; Update reads both, moves the transform, and lowers the
 * flag on arrival or at an edge. Position is read afresh from the transform each frame, so moves
 * made by other code are picked up at the next Update.
 */
#include "engine/physics/nav_agent.h"

#include <limits>

#include "engine/assets/data.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/physics/navmesh.h"

namespace eng {

namespace {
// No finite distance exceeds this, so sampling never fails for being too far.
constexpr float kAnyDistance = std::numeric_limits<float>::max();

float GroundDistance(Vector3 a, Vector3 b) {
    return Vector2{b.x - a.x, b.z - a.z}.magnitude();
}
}  // namespace

bool NavMeshAgent::SetDestination(Vector3 target) {
    NavMeshHit hit;
    if (!NavMesh::SamplePosition(target, hit, kAnyDistance, NavMesh::AllAreas)) {
        hasPath_ = false;
        return false;
    }
    destination_ = hit.position;
    hasPath_ = true;
    return true;
}

float NavMeshAgent::remainingDistance() const {
    return hasPath_ ? GroundDistance(transform()->position(), destination_) : 0.0f;
}

bool NavMeshAgent::Warp(Vector3 position) {
    NavMeshHit hit;
    if (!NavMesh::SamplePosition(position, hit, kAnyDistance, NavMesh::AllAreas)) return false;
    transform()->SetPosition(hit.position);
    hasPath_ = false;
    return true;
}

bool NavMeshAgent::isOnNavMesh() const {
    NavMeshHit hit;
    Vector3 p = transform()->position();
    return NavMesh::SamplePosition(p, hit, kAnyDistance, NavMesh::AllAreas) &&
           GroundDistance(hit.position, p) < 1e-4f;
}

void NavMeshAgent::Update() {
    if (isStopped || !hasPath_) return;
    Vector3 pos = transform()->position();
    float left = GroundDistance(pos, destination_);
    if (left <= stoppingDistance) {
        hasPath_ = false;
        return;
    }
    float step = speed * Time::deltaTime();
    // Zero speed or a paused clock keeps the path. With speed 3.5 and a 0.02 s frame the step is
    // 0.07: 0.7 left gives f = 0.1, while 0.05 left gives f = 1 and lands exactly on the
    // destination.
    if (step <= 0) return;
    // Move along the ground line; the height follows the same fraction of the way.
    float f = step >= left ? 1.0f : step / left;
    Vector3 next = pos + (destination_ - pos) * f;
    NavMeshHit hit;
    if (NavMesh::Raycast(pos, next, hit, NavMesh::AllAreas)) {
        transform()->SetPosition(hit.position);
        hasPath_ = false;  // blocked at the edge: the straight walk cannot go on
        return;
    }
    transform()->SetPosition(next);
    // Checked again after the move, so hasPath() turns false in the frame of arrival.
    if (f >= 1.0f || GroundDistance(next, destination_) <= stoppingDistance) hasPath_ = false;
}

BB_REGISTER_TYPES(RegisterNavMeshAgent) {
    Registry::Component<NavMeshAgent>("NavMeshAgent")
        .Field("speed", &NavMeshAgent::speed, NonNegative())
        .Field("stoppingDistance", &NavMeshAgent::stoppingDistance, NonNegative())
        .Field("isStopped", &NavMeshAgent::isStopped);
}

}  // namespace eng
