// Navigation agent: a behaviour that walks its object across the navigation mesh.
//
// The agent walks in a straight line on the ground plane (x, z) from where its object stands to
// its destination at `speed` world units per second of game time, so it stands still while the
// time scale is 0. Each step is cast along the mesh (`NavMesh::Raycast`); a step that would
// leave the walkable surface ends at the mesh's edge and the path is dropped there, so the agent
// never walks off the mesh. The height follows the straight line between the start and the
// destination. There is no route finding around holes: a destination behind a gap is reached
// only as far as the gap's edge. An agent whose object stands off the mesh does not walk (its
// path is dropped at the first step).
//
// `isStopped` is the stop switch: while it is set the agent keeps its destination but does not
// move, and code may move the object freely (a knock-back); clearing it resumes walking from
// wherever the object then stands. Disabling the agent also freezes it. The agent moves the
// object's world position in its per-frame step; it never turns the object.
//
// Data name "NavMeshAgent" with fields "speed", "stoppingDistance", "isStopped".
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace eng {

class NavMeshAgent : public Behaviour {
  public:
    /// Walking speed in world units per second of game time.
    float speed = 3.5f;
    /// The walk ends when the remaining distance is at most this.
    float stoppingDistance = 0.0f;
    /// Stop switch: true freezes the agent on its path; false lets it walk again.
    bool isStopped = false;

    /// Sets a new destination: the nearest point of the mesh (over all areas) to `target`.
    /// False, and no path, when the mesh is empty.
    bool SetDestination(Vector3 target);
    /// The destination of the current or last path.
    Vector3 destination() const { return destination_; }
    /// True while the agent has somewhere to walk to.
    bool hasPath() const { return hasPath_; }
    /// Ground distance left to the destination (0 without a path).
    float remainingDistance() const;
    /// Forgets the path; the agent stays where it is.
    void ResetPath() { hasPath_ = false; }
    /// Moves the object to the nearest point of the mesh to `position` at once and drops the
    /// path; false (and no move) when the mesh is empty.
    bool Warp(Vector3 position);
    /// True when the object's ground position lies on the mesh.
    bool isOnNavMesh() const;

    void Update() override;

  private:
    Vector3 destination_{};
    bool hasPath_ = false;
};

}  // namespace eng
