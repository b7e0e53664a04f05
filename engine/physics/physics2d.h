// 2D physics on Box2D 2.4.
//
// Rigid bodies and colliders are components. A body is created in the physics world when its
// component awakes on an active object, and is disabled (not destroyed) while the object is
// inactive or `simulated` is false. Colliders attach to the Rigidbody2D on their object or an
// ancestor; a collider without one is a static collider.
//
// Moves made by code (transform position/rotation) are carried to bodies before the next
// fixed step; dynamic bodies write their pose back to their transform after each step.
// Contact-begin (solid) and trigger-enter (trigger involved) notifications produced by a fixed
// step are dispatched after it, in a stable order, to the behaviours of both objects
// (OnCollisionEnter2D / OnTriggerEnter2D), and to the body's object too when a collider sits
// on a child of it. A receiver destroyed, deactivated or disabled meanwhile (by an earlier
// handler) is skipped, and so is the rest of an event whose other collider is gone. Handlers run
// with the world unlocked: they may create, destroy, enable, disable and move bodies.
// A handler reads the velocities after the step that produced the contact. No step runs while
// the time scale is 0. Layers collide according to the matrix of data/layers.json
// ("ignore": [["LayerA", "LayerB"], ...]) and `Physics2D::IgnoreLayerCollision`; an object's
// layer is read when Box2D pairs two fixtures, so a later layer change applies to new pairs.
//
// Shapes are built when a collider is enabled, from its fields and its transform's scale at
// that moment (`Rebuild` or re-enabling builds them again). A collider on a child of the body's
// object keeps the pose it had relative to the body when it was built. Objects whose destruction
// has been requested stop colliding from the next fixed step, though they stay alive (and their
// refs test true) until the end of the frame. Balls bounce at any speed: restitution has no
// velocity threshold.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace eng {

class Rigidbody2D;
class Collider2D;

enum class RigidbodyType2D { Dynamic = 0, Kinematic = 1, Static = 2 };

struct ContactPoint2D {
    Vector2 point{};
    Vector2 normal{};  // from the other collider towards this one
};

/// A collision as seen by one of its two objects.
struct Collision2D {
    Collider2D* collider = nullptr;       // the other object's collider
    Collider2D* otherCollider = nullptr;  // this object's collider
    Rigidbody2D* rigidbody = nullptr;     // the other object's body, if any
    GameObject* gameObject = nullptr;     // the other object
    Transform* transform = nullptr;       // the other object's transform
    Vector2 relativeVelocity{};  // this object's velocity minus the other's, when contact began
    ContactPoint2D contact{};
    int contactCount = 0;
};

class Rigidbody2D : public Behaviour {
  public:
    Rigidbody2D();
    ~Rigidbody2D() override;

    // Designer fields (read when the body is created; use the setters afterwards).
    RigidbodyType2D bodyType = RigidbodyType2D::Dynamic;
    float gravityScale = 1.0f;
    /// Total mass, spread over the colliders in proportion to density x area; 0 or less keeps
    /// the mass the densities give.
    float mass = 1.0f;
    float linearDrag = 0.0f;
    float angularDrag = 0.05f;
    bool simulated = true;
    bool bullet = false;
    bool freezeRotation = false;

    Vector2 velocity() const;
    void SetVelocity(Vector2 v);
    /// Degrees per second, counter-clockwise.
    float angularVelocity() const;
    void SetAngularVelocity(float w);
    bool isSimulated() const { return simulated; }
    /// Off: the body leaves the world's contacts and stops moving (it keeps its velocity).
    /// On: the body starts again from its transform's current pose.
    void SetSimulated(bool on);
    void SetBodyType(RigidbodyType2D t);
    void SetGravityScale(float g);
    void SetBullet(bool on);
    void SetFreezeRotation(bool on);
    void SetMass(float m);
    void SetDrag(float linear, float angular);
    Vector2 position() const;
    /// Teleports the body (and its transform) now.
    void SetPositionNow(Vector2 p);
    void AddForce(Vector2 f);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    struct Impl;
    Impl* impl() const { return impl_.get(); }

  private:
    std::unique_ptr<Impl> impl_;
};

class Collider2D : public Behaviour {
  public:
    ~Collider2D() override;

    bool isTrigger = false;
    Vector2 offset{};
    float friction = 0.0f;
    float bounciness = 1.0f;
    float density = 1.0f;

    /// The body this collider is part of; nullptr for a static collider.
    Rigidbody2D* attachedRigidbody() const;
    void SetIsTrigger(bool t);
    /// Rebuilds the shape from the current fields and transform scale.
    void Rebuild();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    struct Impl;
    Impl* impl() const { return impl_.get(); }

  protected:
    Collider2D();
    std::unique_ptr<Impl> impl_;
};

class CircleCollider2D : public Collider2D {
  public:
    float radius = 0.5f;
};

class BoxCollider2D : public Collider2D {
  public:
    Vector2 size{1, 1};
    float edgeRadius = 0.0f;
};

struct RaycastHit2D {
    Collider2D* collider = nullptr;
    Vector2 point{};
    Vector2 normal{};
    float distance = 0;
    float fraction = 0;
    explicit operator bool() const { return collider != nullptr; }
};

namespace Physics2D {
Vector2 gravity();
void SetGravity(Vector2 g);
/// Layers are 0..31; other values are reported in the log and change nothing.
void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
bool GetIgnoreLayerCollision(int layer1, int layer2);
/// First collider (not a trigger) hit along the ray within `distance`, over `layerMask`.
/// Sees moves made by code since the last step. A collider containing the origin is not hit.
/// A zero direction or a non-positive distance hits nothing.
RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance, int layerMask = -1);
/// Number of bodies in the world, static colliders' bodies included (diagnostics, tests).
int BodyCount();
}  // namespace Physics2D

}  // namespace eng
