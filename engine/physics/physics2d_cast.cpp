#include "engine/physics/physics2d_cast.h"

#include <box2d/b2_distance.h>
#include <box2d/box2d.h>

#include <cmath>
#include <cstdint>

#include "engine/core/game_object.h"
#include "engine/physics/ball_solver.h"
#include "engine/physics/physics2d_world.h"

namespace eng::Physics2D {

namespace {
bool Finite(Vector2 v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}

/// Gathers the candidate fixtures of the sweep's bounding box and keeps the earliest touch.
class ClosestSweep final : public b2QueryCallback {
  public:
    ClosestSweep(b2Vec2 origin, float radius, b2Vec2 translation, int mask)
        : origin_(origin), translation_(translation), mask_(mask) {
        circle_.m_radius = radius;
        circle_.m_p.SetZero();
    }

    bool ReportFixture(b2Fixture* f) override {
        auto* c = reinterpret_cast<Collider2D*>(f->GetUserData().pointer);
        // Static colliders are swept by the ball solver's own rule (below).
        if (!c || f->IsSensor() || !c->impl()->attached) return true;
        int layer = c->gameObject()->layer();
        if (layer >= 0 && layer < 32 && !((static_cast<uint32_t>(mask_) >> layer) & 1u))
            return true;
        const b2Shape* shape = f->GetShape();
        for (int32 child = 0; child < shape->GetChildCount(); ++child) {
            b2ShapeCastInput in;
            in.proxyA.Set(shape, child);
            in.proxyB.Set(&circle_, 0);
            in.transformA = f->GetBody()->GetTransform();
            in.transformB.Set(origin_, 0.0f);
            in.translationB = translation_;
            // Box2D's shape cast does not report an overlap at the start itself: it is settled
            // here from the shapes' separation.
            if (b2TestOverlap(shape, child, &circle_, 0, in.transformA, in.transformB)) {
                TouchAtStart(c, in);
                continue;
            }
            b2ShapeCastOutput out;
            if (!b2ShapeCast(&out, &in) || out.lambda >= best) continue;
            best = out.lambda;
            hit.collider = c;
            normal = out.normal;
        }
        return true;
    }

    float best = 1.0f;
    b2Vec2 normal{0, 0};
    CircleCastHit2D hit;

  private:
    /// A circle already touching the shape (within its contact skin) meets it at once when it
    /// moves into it; moving away, along it, or starting with its centre inside, it does not.
    void TouchAtStart(Collider2D* c, const b2ShapeCastInput& in) {
        b2DistanceInput din;
        din.proxyA = in.proxyA;
        din.proxyB = in.proxyB;
        din.transformA = in.transformA;
        din.transformB = in.transformB;
        din.useRadii = false;
        b2SimplexCache cache;
        cache.count = 0;
        b2DistanceOutput dout;
        b2Distance(&dout, &cache, &din);
        if (dout.distance <= b2_linearSlop * 0.1f) return;
        b2Vec2 n = dout.pointB - dout.pointA;
        n.Normalize();
        if (b2Dot(n, translation_) >= 0 || best <= 0) return;
        best = 0;
        hit.collider = c;
        normal = n;
    }

    b2CircleShape circle_;
    b2Vec2 origin_;
    b2Vec2 translation_;
    int mask_;
};
}  // namespace

CircleCastHit2D CircleCast(Vector2 origin, float radius, Vector2 direction, float distance,
                           int layerMask) {
    constexpr float kMaxDistance = 1.0e4f;
    PhysicsWorld2D* w = PhysicsWorld2D::Find();
    Vector2 d = direction.normalized();
    if (!w || !Finite(origin) || !Finite(d) || d == Vector2{} || !(radius > 0) ||
        !std::isfinite(radius) || !(distance > 0))
        return {};
    if (!std::isfinite(distance) || distance > kMaxDistance) distance = kMaxDistance;
    w->SyncPending();
    b2Vec2 from(origin.x, origin.y);
    b2Vec2 move(d.x * distance, d.y * distance);
    ClosestSweep sweep(from, radius, move, layerMask);
    b2AABB box;
    box.lowerBound.Set(std::fmin(from.x, from.x + move.x) - radius,
                       std::fmin(from.y, from.y + move.y) - radius);
    box.upperBound.Set(std::fmax(from.x, from.x + move.x) + radius,
                       std::fmax(from.y, from.y + move.y) + radius);
    w->world().QueryAABB(&sweep, box);
    CircleCastHit2D hit = sweep.hit;
    // The static shapes and the solver's balls, with the rule a flying ball follows, so a cast
    // of a ball's radius meets exactly the shape, point and normal of its first contact.
    const auto umask = static_cast<uint32_t>(layerMask);
    BallSolver2D::SweepHit own;
    if (w->solver().Sweep(origin, radius, {move.x, move.y}, umask, own) &&
        (!hit.collider || own.fraction <= sweep.best)) {
        hit.collider = own.collider;
        sweep.best = own.fraction;
        sweep.normal.Set(own.normal.x, own.normal.y);
    }
    BallSolver2D::SweepHit ball;
    if (w->solver().SweepBalls(origin, radius, {move.x, move.y}, umask, false, ball) &&
        (!hit.collider || ball.fraction < sweep.best)) {
        hit.collider = ball.collider;
        sweep.best = ball.fraction;
        sweep.normal.Set(ball.normal.x, ball.normal.y);
    }
    if (!hit.collider) return {};
    hit.distance = sweep.best * distance;
    hit.centroid = {origin.x + move.x * sweep.best, origin.y + move.y * sweep.best};
    // The cast's normal runs between the two shapes; it is turned to face the moving circle.
    Vector2 n(sweep.normal.x, sweep.normal.y);
    n = n.normalized();
    if (n == Vector2{}) n = -d;
    if (Vector2::Dot(n, d) > 0) n = -n;
    hit.normal = n;
    hit.point = hit.centroid - n * radius;
    return hit;
}

int CollisionMask(int layer) {
    if (layer < 0 || layer >= 32) return -1;
    uint32_t mask = 0;
    for (int l = 0; l < 32; ++l)
        if (!GetIgnoreLayerCollision(layer, l)) mask |= 1u << l;
    return static_cast<int>(mask);
}

}  // namespace eng::Physics2D
