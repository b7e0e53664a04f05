// The 2D physics world: the engine module behind Rigidbody2D and the colliders (engine-internal).
//
// One world exists per Engine. It is created by the first body or collider that awakes (or the
// first Physics2D call that needs it) and is owned by the engine, which destroys it after the
// scene, so every component releases its Box2D objects while the world still exists.
//
// Two solvers share the world: Box2D, and the ball solver (ball_solver.h) for the bodies that can
// only meet static shapes and triggers. Static colliders are in both (a Box2D static body, and a
// shape of the solver's grid). Which body goes where is decided in physics2d.cpp
// (`FitsBallSolver`), when the body is made, when a collider joins or leaves it, and again at the
// next step after a layer, the layer matrix or the colliders of Box2D's bodies changed.
//
// A fixed step runs, in order: layer copies and the solver's shapes are brought up to date (moved
// transforms, shapes on their way out, changed layers); bodies whose path changed move over;
// transforms moved by code since the last sync are carried to their bodies; objects whose
// destruction was requested stop taking part (their bodies are disabled); one Box2D step; awake
// dynamic and kinematic bodies write their pose back to their transforms; one step of the ball
// solver, each ball writing its position back. Contact-begin and trigger-enter events are only
// recorded while the solvers step; `AfterFixedStep` delivers them, Box2D's in the order Box2D
// reported them and then the ball solver's in its fixed order, with the world unlocked, so
// handlers may create, destroy, enable or move bodies freely (a change is seen from the next
// step on).
//
// Pointer stability: `BodyRec` and the component impls live inside their components; the world
// keeps raw pointers to them only between `AddRec` and `RemoveRec`. Events keep weak refs, never
// Box2D pointers, so a handler destroying either object never leaves a dangling event.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/physics/ball_solver.h"
#include "engine/physics/physics2d.h"

namespace eng {

/// A Box2D body kept in step with a transform.
struct BodyRec {
    b2Body* body = nullptr;
    Transform* transform = nullptr;  // the transform the body follows
    Component* owner = nullptr;      // the Rigidbody2D, or the static collider owning the body
    uint64_t version = 0;            // transform WorldVersion at the last sync
    float lastAngle = 0;             // body angle at the last sync (radians)
    bool writesBack = false;         // dynamic or kinematic: the pose goes back to the transform
    bool writesRotation = false;     // writesBack and not freezeRotation
    bool rigidbody = false;          // owned by a Rigidbody2D (not a static collider)
    uint32_t index = 0xFFFFFFFFu;    // position in the world's list
};

struct Rigidbody2D::Impl {
    BodyRec rec;
    class PhysicsWorld2D* world = nullptr;
    std::vector<Collider2D*> colliders;  // attached colliders (they detach before they go)
    Vector2 pendingVelocity{};           // kept until the body exists
    float pendingAngularVelocity = 0;    // degrees per second
    bool enabledByBehaviour = false;     // OnEnable ran without a matching OnDisable
    bool destroying = false;
    int ball = -1;  // index in the world's ball solver while the solver moves the body
    bool InSolver() const { return ball >= 0; }
};

struct Collider2D::Impl {
    b2Fixture* fixture = nullptr;
    Rigidbody2D* attached = nullptr;  // the body owner, or nullptr for a static collider
    BodyRec ownRec;                   // the collider's own static body, when not attached
    class PhysicsWorld2D* world = nullptr;
    int shape = -1;           // a static collider's shape in the ball solver
    bool solverBall = false;  // the one collider of a body the ball solver moves
    /// Part of a body or a static shape (in Box2D, the solver or both).
    bool Attached() const { return fixture != nullptr || solverBall; }
};

/// One recorded contact-begin or trigger-enter, as seen from fixture A.
struct ContactEvent2D {
    Ref<Collider2D> a, b;
    b2Vec2 point{0, 0};
    b2Vec2 normal{0, 0};      // Box2D convention: from A to B
    b2Vec2 velocityAB{0, 0};  // velocity of A minus velocity of B at the contact point
    int pointCount = 0;
    bool trigger = false;
};

class PhysicsWorld2D final : public EngineModule {
  public:
    static constexpr int kVelocityIterations = 8;
    static constexpr int kPositionIterations = 3;

    PhysicsWorld2D();
    ~PhysicsWorld2D() override;

    /// The current engine's world, or nullptr when none was created yet.
    static PhysicsWorld2D* Find();
    /// The current engine's world, created on first use; nullptr (with one error line) when no
    /// engine exists.
    static PhysicsWorld2D* GetOrCreate();
    /// False once the world has been destroyed (its Box2D objects are gone with it).
    static bool IsLive(const PhysicsWorld2D* w);

    b2World& world() { return *world_; }

    BallSolver2D& solver() { return solver_; }
    /// The bodies Box2D moves and the static colliders' bodies.
    const std::vector<BodyRec*>& recs() const { return recs_; }

    void FixedStep(float dt) override;
    void AfterFixedStep() override;
    void OnSceneUnload() override;

    /// Registers a body for transform sync; the rec must stay put until `RemoveRec`.
    void AddRec(BodyRec* rec);
    void RemoveRec(BodyRec* rec);
    /// Creates a body from `def` at the pose of `rec->transform` (disabled unless `enabled`)
    /// and registers it for sync.
    b2Body* CreateBody(BodyRec* rec, b2BodyDef& def, bool enabled);
    void DestroyBody(BodyRec* rec);
    /// Carries transforms moved by code to their bodies and the solver's shapes now (queries
    /// see them at once).
    void SyncPending() {
        PrepareShapes();
        SyncToBodies();
    }
    /// Moves the body to its transform's current pose now and records the synced version.
    static void SyncFromTransform(BodyRec* rec);

    /// Layer matrix (symmetric). Out-of-range layers always collide.
    bool LayersCollide(int a, int b) const {
        if (a < 0 || a >= 32 || b < 0 || b >= 32) return true;
        return (collide_[a] >> b) & 1u;
    }
    /// The copy of an object's layer that a fixture keeps for the contact filter (in its filter
    /// data's group index, which no other part of Box2D reads once the filter is replaced): the
    /// layer, or -1 for one out of range (it always collides).
    static int16_t FilterLayer(int layer) {
        return static_cast<int16_t>(layer >= 0 && layer < 32 ? layer : -1);
    }
    /// Row `a` of the matrix: bit L is set when layer a collides with layer L.
    const uint32_t* collideRows() const { return collide_; }
    /// Layers of the colliders of bodies Box2D moves (a ball of the solver must meet none).
    uint32_t BlockerLayers();
    /// The path of some body may have to change: looked at before the next step.
    void MarkRoutingDirty() {
        routingDirty_ = true;
        blockersDirty_ = true;
    }
    /// Changes the matrix and re-filters the contacts of fixtures on the two layers.
    void SetLayersCollide(int a, int b, bool collide);
    /// Reads the "ignore" pairs of data/layers.json; problems are logged, never thrown.
    void LoadLayerMatrix();

    // Contact recording (called by the listener while Box2D is stepping).
    void RecordBegin(b2Contact* contact);

    size_t pendingEventCount() const { return events_.size(); }

  private:
    class Listener;
    class Filter;
    void SyncToBodies();
    /// Copies every collider's current layer to its fixture when any layer changed since the
    /// last copy, so Box2D pairs fixtures by the layers their objects have now.
    bool RefreshFilterLayers();
    /// Layer copies and the solver's shapes brought up to date.
    void PrepareShapes();
    void SyncFromBodies();
    void Dispatch(const ContactEvent2D& e, bool sideA);

    std::unique_ptr<b2World> world_;
    std::unique_ptr<Listener> listener_;
    std::unique_ptr<Filter> filter_;
    std::vector<BodyRec*> recs_;
    std::vector<ContactEvent2D> events_;
    uint32_t collide_[32];
    uint64_t layerChanges_ = 0;  // GameObject::LayerChanges() at the last copy
    BallSolver2D solver_;
    uint32_t blockers_ = 0;
    bool blockersDirty_ = true;
    bool routingDirty_ = false;
    bool masksDirty_ = false;
};

/// Moves every body whose path no longer fits to the other solver (physics2d.cpp).
void RerouteBodies(PhysicsWorld2D* w);

/// Angle about z (radians) of a rotation, from where it sends the x axis.
float AngleZ(const Quaternion& q);

}  // namespace eng
