// Swept-circle queries against the 2D physics world.
//
// `Physics2D::CircleCast` answers "where does a circle moving in a straight line first touch a
// collider?" with the same shapes the solver uses (Box2D's shape cast against every fixture the
// sweep's bounding box meets), so a moving ball and a cast of its radius agree on the contact to
// within the solver's contact skin. `Physics2D::CollisionMask` turns a layer into the mask of
// the layers it collides with under the current layer matrix, which is what a cast standing in
// for a body on that layer must use. Both see moves made by code since the last step, never
// change the world, and may be called at any time outside a physics step (main thread only).
#pragma once

#include "engine/core/math.h"
#include "engine/physics/physics2d.h"

namespace eng {

/// The first contact of a circle cast.
struct CircleCastHit2D {
    Collider2D* collider = nullptr;  // the collider touched, nullptr when nothing is
    Vector2 centroid{};              // the circle's centre when it touches
    Vector2 point{};                 // the touching point on the collider's surface
    Vector2 normal{};                // unit surface normal at the point, facing the circle
    float distance = 0;              // how far the centre travelled to `centroid`
    explicit operator bool() const { return collider != nullptr; }
};

namespace Physics2D {
/// Sweeps a circle of `radius` from `origin` along `direction` (need not be unit) for up to
/// `distance` and returns the first collider (not a trigger) on a layer of `layerMask` that it
/// touches. A collider the circle already touches at `origin` (its surface within the contact
/// skin, as a ball resting against a wall) is hit at distance 0 when the direction leads into
/// it, as the solver would bounce the ball at once; leading away or along it, or with the
/// centre inside it, the circle is not stopped by it. A zero direction, a non-positive radius
/// or distance, or a non-finite argument hits nothing.
CircleCastHit2D CircleCast(Vector2 origin, float radius, Vector2 direction, float distance,
                           int layerMask = -1);
/// Bit L is set when `layer` collides with layer L; an out-of-range layer collides with all.
int CollisionMask(int layer);
}  // namespace Physics2D

}  // namespace eng
