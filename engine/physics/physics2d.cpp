#include "engine/physics/physics2d.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/assets/data.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/physics/physics2d_world.h"

namespace eng {

template <>
struct EnumNames<RigidbodyType2D> {
    static const std::vector<std::pair<const char*, int>>& names() {
        static const std::vector<std::pair<const char*, int>> n{
            {"Dynamic", 0}, {"Kinematic", 1}, {"Static", 2}};
        return n;
    }
};

namespace {

/// Smallest shape extent: Box2D cannot build a shape without area.
constexpr float kMinExtent = 0.5f * b2_linearSlop;

// Dynamic leaves the switch by break, so a value outside the enumeration also ends up as a dynamic
// body.
b2BodyType ToB2(RigidbodyType2D t) {
    switch (t) {
        case RigidbodyType2D::Kinematic:
            return b2_kinematicBody;
        case RigidbodyType2D::Static:
            return b2_staticBody;
        case RigidbodyType2D::Dynamic:
            break;
    }
    return b2_dynamicBody;
}

bool Finite(Vector2 v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}

/// True when `c` or one of its objects up the tree is being destroyed.
bool Dying(const Component* c) {
    // Ancestors are checked as well: a collider whose own flag is still clear must not be attached
    // again while a parent is going away.
    if (c->IsDestroyRequested()) return true;
    for (Transform* t = c->transform(); t; t = t->parent())
        if (t->gameObject()->IsDestroyRequested()) return true;
    return false;
}

/// The nearest Rigidbody2D on `go` or an ancestor that is not on its way out.
Rigidbody2D* FindRigidbody(GameObject* go) {
    // The walk starts at the object itself, so a body there wins over one on a parent.
    for (Transform* t = go->transform(); t; t = t->parent()) {
        for (const auto& c : t->gameObject()->components()) {
            auto* rb = dynamic_cast<Rigidbody2D*>(c.get());
            if (rb && !rb->IsDestroyRequested() && !rb->impl()->destroying) return rb;
        }
    }
    return nullptr;
}

// Two independent switches must both be on: the `simulated` field and the component's own enabled
// state.
bool BodyShouldRun(const Rigidbody2D* rb) {
    return rb->simulated && rb->impl()->enabledByBehaviour;
}

// ---- which solver moves a body ------------------------------------------------------------
//
// The ball solver takes a body that can only ever meet static shapes and triggers, and whose
// motion it reproduces exactly: a Dynamic body with frozen rotation, on a layer (0..31) that
// ignores itself under the layer matrix, while no collider of a body that Box2D moves sits on a
// layer it collides with, and whose colliders (on its object and its children) are at most one:
// a solid CircleCollider2D on the body's own object, without offset, with friction 0. Anything
// else stays in Box2D: a kinematic or static body, a body that may turn, several colliders, a
// box, an offset, a trigger, friction (which Box2D would turn into spin), a self-colliding
// layer; and a ball goes back to Box2D at the next step once a Box2D body's collider appears on
// a layer it collides with (and returns to the solver when that is gone), so Box2D still sees
// every pair that can touch. Gravity, drag and forces are the solver's own (ball_solver.h).

/// The body-level conditions (read from the body and the layer matrix).
bool BodyFitsSolver(Rigidbody2D* rb, PhysicsWorld2D* w) {
    if (rb->bodyType != RigidbodyType2D::Dynamic || !rb->freezeRotation) return false;
    int l = rb->gameObject()->layer();
    if (l < 0 || l >= 32 || w->LayersCollide(l, l)) return false;
    return (w->BlockerLayers() & w->collideRows()[l]) == 0;
}

bool ColliderFitsSolver(const Collider2D* c, const Rigidbody2D* rb) {
    return dynamic_cast<const CircleCollider2D*>(c) && c->gameObject() == rb->gameObject() &&
           !c->isTrigger && c->offset == Vector2{} && c->friction == 0;
}

/// The colliders that are or would be part of `rb` now.
void CollidersOf(Rigidbody2D* rb, std::vector<Collider2D*>& out) {
    out.clear();
    std::vector<Collider2D*> found;
    rb->gameObject()->GetComponentsInChildren<Collider2D>(found, true);
    for (Collider2D* c : found)
        if (c->isActiveAndEnabled() && !Dying(c) && FindRigidbody(c->gameObject()) == rb)
            out.push_back(c);
}

bool FitsBallSolver(Rigidbody2D* rb, PhysicsWorld2D* w) {
    if (!BodyFitsSolver(rb, w)) return false;
    std::vector<Collider2D*> cs;
    CollidersOf(rb, cs);
    return cs.empty() || (cs.size() == 1 && ColliderFitsSolver(cs[0], rb));
}

BallSolver2D::Ball* SolverBall(const Rigidbody2D* rb) {
    const Rigidbody2D::Impl& m = *rb->impl();
    if (!m.InSolver() || !PhysicsWorld2D::IsLive(m.world)) return nullptr;
    return &m.world->solver().ball(m.ball);
}

float InverseMass(const Rigidbody2D* rb, float radius) {
    if (rb->mass > 0 && std::isfinite(rb->mass)) return 1.0f / rb->mass;
    // The densities' mass, as Box2D gives it; a massless dynamic body weighs 1.
    float m = 0;
    for (const Collider2D* c : rb->impl()->colliders)
        m += std::max(0.0f, c->density) * 3.14159265f * radius * radius;
    return m > 0 && std::isfinite(m) ? 1.0f / m : 1.0f;
}

/// Mass of a dynamic body: the densities' distribution, scaled to `mass` when it is positive.
void ApplyMass(Rigidbody2D* rb) {
    b2Body* b = rb->impl()->rec.body;
    if (!b || b->GetType() != b2_dynamicBody) return;
    // Recomputing from the fixtures first discards any earlier scaling. If the densities give mass
    // 2 and inertia 4 and `mass` is 6, then s = 3 and the inertia becomes 12, with the centre of
    // mass unchanged.
    b->ResetMassData();
    // Written as a negation so that NaN is caught too; the mass from the densities then stands.
    if (!(rb->mass > 0) || !std::isfinite(rb->mass)) return;
    b2MassData md;
    b->GetMassData(&md);
    if (md.mass > 0) {
        float s = rb->mass / md.mass;
        md.I *= s;
    } else {
        // The fixtures give no mass to scale, for example with zero density, so the whole mass
        // sits at the body's origin without rotational inertia.
        md.center.SetZero();
        md.I = 0;
    }
    md.mass = rb->mass;
    b->SetMassData(&md);
}

void AttachCollider(Collider2D* c);
void DetachCollider(Collider2D* c);

/// Makes the body in the solver that fits it; true when it exists.
bool EnsureBody(Rigidbody2D* rb) {
    Rigidbody2D::Impl& m = *rb->impl();
    if (m.rec.body || m.InSolver()) return true;
    if (m.destroying) return false;
    PhysicsWorld2D* w = PhysicsWorld2D::GetOrCreate();
    if (!w) return false;
    m.world = w;
    m.rec.transform = rb->transform();
    m.rec.owner = rb;
    m.rec.rigidbody = true;
    if (FitsBallSolver(rb, w)) {
        BallSolver2D& solver = w->solver();
        m.ball = solver.AddBall(rb, rb->transform());
        BallSolver2D::Ball& b = solver.ball(m.ball);
        b.vx = m.pendingVelocity.x;
        b.vy = m.pendingVelocity.y;
        b.gravityScale = std::isfinite(rb->gravityScale) ? rb->gravityScale : 1.0f;
        b.linearDrag = std::max(0.0f, rb->linearDrag);
        b.running = BodyShouldRun(rb);
        int l = rb->gameObject()->layer();
        b.mask = w->collideRows()[l];
        b.invMass = InverseMass(rb, 0);
    } else {
        b2BodyDef d;
        d.type = ToB2(rb->bodyType);
        d.gravityScale = std::isfinite(rb->gravityScale) ? rb->gravityScale : 1.0f;
        d.linearDamping = std::max(0.0f, rb->linearDrag);
        d.angularDamping = std::max(0.0f, rb->angularDrag);
        d.bullet = rb->bullet;
        d.fixedRotation = rb->freezeRotation;
        d.linearVelocity.Set(m.pendingVelocity.x, m.pendingVelocity.y);
        d.angularVelocity = rb->freezeRotation ? 0.0f : m.pendingAngularVelocity * kDeg2Rad;
        w->CreateBody(&m.rec, d, BodyShouldRun(rb));
        m.rec.writesBack = rb->bodyType != RigidbodyType2D::Static;
        m.rec.writesRotation = m.rec.writesBack && !rb->freezeRotation;
        w->MarkRoutingDirty();
    }
    // Colliders that awoke before this body (as static colliders) join it now.
    std::vector<Collider2D*> found;
    rb->gameObject()->GetComponentsInChildren<Collider2D>(found, true);
    for (Collider2D* c : found) {
        Collider2D::Impl& cm = *c->impl();
        if (cm.Attached() && cm.attached != rb && FindRigidbody(c->gameObject()) == rb) {
            DetachCollider(c);
            AttachCollider(c);
        }
    }
    return m.rec.body || m.InSolver();
}

std::vector<Collider2D*> ReleaseBody(Rigidbody2D* rb);

/// Takes the body out of the solver it is in and makes it again in the one that fits it now,
/// with its velocity and pose, and its colliders.
void Reroute(Rigidbody2D* rb) {
    std::vector<Collider2D*> was = ReleaseBody(rb);
    if (!EnsureBody(rb)) return;
    for (Collider2D* c : was)
        if (IsAlive(c) && c->isActiveAndEnabled() && !Dying(c)) AttachCollider(c);
}

/// Where the collider sits in its body's frame: the offset point through the collider's
/// transform, taken relative to the body's transform (unscaled).
void LocalPose(const Collider2D* c, const Transform* bodyTf, b2Vec2& center, float& angle) {
    const Transform* ct = c->transform();
    Vector3 pw = ct->TransformPoint({c->offset.x, c->offset.y, 0});
    Vector3 bp = bodyTf->position();
    float ba = AngleZ(bodyTf->rotation());
    float dx = pw.x - bp.x, dy = pw.y - bp.y;
    // An unrotated body (the board's) needs no C-library sine or cosine: its pose is exact.
    float cs = ba == 0.0f ? 1.0f : std::cos(-ba), sn = ba == 0.0f ? 0.0f : std::sin(-ba);
    center.Set(cs * dx - sn * dy, sn * dx + cs * dy);
    angle = ct == bodyTf ? 0.0f : AngleZ(ct->rotation()) - ba;
    if (!std::isfinite(center.x) || !std::isfinite(center.y)) center.SetZero();
    if (!std::isfinite(angle)) angle = 0;
}

float ClampExtent(float v, const Collider2D* c, const char* what) {
    // NaN fails the comparison and infinity fails isfinite, so both get the minimal extent as
    // well.
    if (v >= kMinExtent && std::isfinite(v)) return v;
    Debug::LogWarning(std::string(c->TypeName()) + " on \"" + c->gameObject()->name() +
                      "\": " + what + " must be positive; a minimal shape is used");
    return kMinExtent;
}

void AttachCollider(Collider2D* c) {
    Collider2D::Impl& m = *c->impl();
    if (m.Attached()) return;
    PhysicsWorld2D* w = PhysicsWorld2D::GetOrCreate();
    if (!w) return;
    m.world = w;
    Rigidbody2D* rb = FindRigidbody(c->gameObject());
    b2Body* body = nullptr;
    const Transform* frame = nullptr;
    if (rb) {
        if (!EnsureBody(rb)) return;
        Rigidbody2D::Impl& rm = *rb->impl();
        if (rm.InSolver()) {
            BallSolver2D::Ball& b = w->solver().ball(rm.ball);
            if (!b.collider && FitsBallSolver(rb, w)) {
                // The ball's one circle: its radius as Box2D would build it.
                Vector3 ls = c->transform()->lossyScale();
                float s = std::max(std::fabs(ls.x), std::fabs(ls.y));
                b.collider = c;
                b.radius = ClampExtent(static_cast<CircleCollider2D*>(c)->radius * s, c, "radius");
                b.bounciness = std::isfinite(c->bounciness) ? std::max(0.0f, c->bounciness) : 0.0f;
                m.solverBall = true;
                m.attached = rb;
                rm.colliders.push_back(c);
                b.invMass = InverseMass(rb, b.radius);
                return;
            }
            Reroute(rb);  // to Box2D: the body no longer fits the ball solver
            if (!rm.rec.body) return;
            if (m.Attached()) return;  // the reroute took it along
        }
        body = rm.rec.body;
        if (!body) return;
        frame = rb->transform();
        w->MarkRoutingDirty();
    } else {
        m.ownRec.transform = c->transform();
        m.ownRec.owner = c;
        b2BodyDef d;
        d.type = b2_staticBody;
        body = w->CreateBody(&m.ownRec, d, true);
        frame = c->transform();
    }

    b2FixtureDef fd;
    fd.friction = std::isfinite(c->friction) ? std::max(0.0f, c->friction) : 0.0f;
    fd.restitution = std::isfinite(c->bounciness) ? std::max(0.0f, c->bounciness) : 0.0f;
    // No threshold: a ball keeps bouncing elastically however slowly it comes in.
    fd.restitutionThreshold = 0.0f;
    fd.density = std::isfinite(c->density) ? std::max(0.0f, c->density) : 0.0f;
    fd.isSensor = c->isTrigger;
    fd.userData.pointer = reinterpret_cast<uintptr_t>(c);
    fd.filter.groupIndex = PhysicsWorld2D::FilterLayer(c->gameObject()->layer());

    b2Vec2 center;
    float angle = 0;
    LocalPose(c, frame, center, angle);
    Vector3 ls = c->transform()->lossyScale();
    float sx = std::fabs(ls.x), sy = std::fabs(ls.y);
    b2CircleShape circle;
    b2PolygonShape box;
    BallSolver2D::Kind kind = BallSolver2D::Kind::Circle;
    float hx = 0, hy = 0, round = 0;
    if (auto* cc = dynamic_cast<CircleCollider2D*>(c)) {
        circle.m_p = center;
        circle.m_radius = ClampExtent(cc->radius * std::max(sx, sy), c, "radius");
        fd.shape = &circle;
        round = circle.m_radius;
    } else if (auto* bc = dynamic_cast<BoxCollider2D*>(c)) {
        hx = ClampExtent(0.5f * bc->size.x * sx, c, "size.x");
        hy = ClampExtent(0.5f * bc->size.y * sy, c, "size.y");
        box.SetAsBox(hx, hy, center, angle);
        float edge = bc->edgeRadius * std::max(sx, sy);
        box.m_radius = std::isfinite(edge) && edge > b2_polygonRadius ? edge : b2_polygonRadius;
        fd.shape = &box;
        kind = BallSolver2D::Kind::Box;
        // The ball solver uses the exact shape: Box2D's minimal polygon skin is not part of it.
        round = std::isfinite(edge) && edge > 0 ? edge : 0.0f;
    } else {
        // A collider type without a shape of its own takes part in nothing.
        if (!rb) w->DestroyBody(&m.ownRec);
        return;
    }
    m.fixture = body->CreateFixture(&fd);
    m.attached = rb;
    if (rb) {
        rb->impl()->colliders.push_back(c);
        ApplyMass(rb);
    } else {
        m.shape = w->solver().AddShape(c, kind, hx, hy, round);
    }
}

void DetachCollider(Collider2D* c) {
    Collider2D::Impl& m = *c->impl();
    if (!PhysicsWorld2D::IsLive(m.world)) {
        m.fixture = nullptr;
        m.attached = nullptr;
        m.ownRec.body = nullptr;
        m.shape = -1;
        m.solverBall = false;
        return;
    }
    if (Rigidbody2D* rb = m.attached) {
        auto& list = rb->impl()->colliders;
        list.erase(std::remove(list.begin(), list.end(), c), list.end());
        if (m.solverBall) {
            if (BallSolver2D::Ball* b = SolverBall(rb)) {
                b->collider = nullptr;
                b->radius = 0;
                b->touchCount = b->overlapCount = 0;
            }
        } else {
            if (m.fixture && rb->impl()->rec.body) rb->impl()->rec.body->DestroyFixture(m.fixture);
            if (!rb->impl()->destroying) ApplyMass(rb);
            m.world->MarkRoutingDirty();
        }
    } else {
        if (m.ownRec.body) m.world->DestroyBody(&m.ownRec);  // takes the fixture with it
        if (m.shape >= 0) m.world->solver().RemoveShape(m.shape);
    }
    m.fixture = nullptr;
    m.attached = nullptr;
    m.shape = -1;
    m.solverBall = false;
}

/// Detaches every collider and destroys the body; returns the colliders that were attached.
std::vector<Collider2D*> ReleaseBody(Rigidbody2D* rb) {
    Rigidbody2D::Impl& m = *rb->impl();
    std::vector<Collider2D*> was = m.colliders;
    if (!PhysicsWorld2D::IsLive(m.world)) {
        for (Collider2D* c : was) {
            c->impl()->fixture = nullptr;
            c->impl()->attached = nullptr;
            c->impl()->solverBall = false;
        }
        m.colliders.clear();
        m.rec.body = nullptr;
        m.ball = -1;
        return was;
    }
    for (Collider2D* c : was) DetachCollider(c);
    if (m.InSolver()) {
        const BallSolver2D::Ball& b = m.world->solver().ball(m.ball);
        m.pendingVelocity = {b.vx, b.vy};
        m.world->solver().RemoveBall(m.ball);
        m.ball = -1;
    }
    if (m.rec.body) {
        b2Vec2 v = m.rec.body->GetLinearVelocity();
        m.pendingVelocity = {v.x, v.y};
        m.world->DestroyBody(&m.rec);
    }
    return was;
}

}  // namespace

// ---- Rigidbody2D --------------------------------------------------------------------------

Rigidbody2D::Rigidbody2D() : impl_(std::make_unique<Impl>()) {}

Rigidbody2D::~Rigidbody2D() {
    impl_->destroying = true;
    ReleaseBody(this);
}

void Rigidbody2D::Awake() {
    EnsureBody(this);
}

void Rigidbody2D::OnEnable() {
    impl_->enabledByBehaviour = true;
    if (!EnsureBody(this)) return;
    if (BallSolver2D::Ball* ball = SolverBall(this)) {
        if (simulated && !ball->running) impl_->world->solver().ReadTransform(*ball);
        ball->running = simulated;
        return;
    }
    b2Body* b = impl_->rec.body;
    if (b && simulated && !b->IsEnabled()) {
        PhysicsWorld2D::SyncFromTransform(&impl_->rec);
        b->SetEnabled(true);
    }
}

void Rigidbody2D::OnDisable() {
    impl_->enabledByBehaviour = false;
    if (BallSolver2D::Ball* ball = SolverBall(this)) ball->running = false;
    if (b2Body* b = impl_->rec.body) b->SetEnabled(false);
}

void Rigidbody2D::OnDestroy() {
    // Must come before the release: FindRigidbody then passes over this component, and the orphans
    // attach to a body further up or to a static one of their own.
    impl_->destroying = true;
    std::vector<Collider2D*> orphans = ReleaseBody(this);
    // Colliders that stay (only the body was removed) carry on without it.
    for (Collider2D* c : orphans)
        if (IsAlive(c) && c->isActiveAndEnabled() && !Dying(c)) AttachCollider(c);
}

Vector2 Rigidbody2D::velocity() const {
    if (const BallSolver2D::Ball* ball = SolverBall(this)) return {ball->vx, ball->vy};
    if (b2Body* b = impl_->rec.body) {
        const b2Vec2& v = b->GetLinearVelocity();
        return {v.x, v.y};
    }
    return impl_->pendingVelocity;
}

void Rigidbody2D::SetVelocity(Vector2 v) {
    if (!Finite(v)) {
        Debug::LogError("Rigidbody2D.SetVelocity on \"" + gameObject()->name() +
                        "\": the velocity must be finite; it is left unchanged");
        return;
    }
    impl_->pendingVelocity = v;
    if (BallSolver2D::Ball* ball = SolverBall(this)) {
        ball->vx = v.x;
        ball->vy = v.y;
    }
    if (b2Body* b = impl_->rec.body) b->SetLinearVelocity({v.x, v.y});
}

float Rigidbody2D::angularVelocity() const {
    if (SolverBall(this)) return 0.0f;  // the solver's bodies have frozen rotation
    if (b2Body* b = impl_->rec.body) return b->GetAngularVelocity() * kRad2Deg;
    return impl_->pendingAngularVelocity;
}

void Rigidbody2D::SetAngularVelocity(float w) {
    if (!std::isfinite(w)) return;
    impl_->pendingAngularVelocity = w;
    // A body with frozen rotation keeps its angle (Box2D would still integrate a spin).
    if (b2Body* b = impl_->rec.body) b->SetAngularVelocity(freezeRotation ? 0.0f : w * kDeg2Rad);
}

void Rigidbody2D::SetSimulated(bool on) {
    simulated = on;
    bool run = BodyShouldRun(this);
    if (BallSolver2D::Ball* ball = SolverBall(this)) {
        // Starting again, it starts from its transform's current pose.
        if (run && !ball->running) impl_->world->solver().ReadTransform(*ball);
        ball->running = run;
        return;
    }
    b2Body* b = impl_->rec.body;
    if (!b) return;
    if (run && !b->IsEnabled()) {
        PhysicsWorld2D::SyncFromTransform(&impl_->rec);
        b->SetEnabled(true);
    } else if (!run && b->IsEnabled()) {
        b->SetEnabled(false);
    }
}

namespace {
/// After a change of the body's fields: into the other solver when the fit changed.
void RerouteIfNeeded(Rigidbody2D* rb) {
    Rigidbody2D::Impl& m = *rb->impl();
    if (!(m.rec.body || m.InSolver()) || !PhysicsWorld2D::IsLive(m.world)) return;
    if (m.InSolver() != FitsBallSolver(rb, m.world)) Reroute(rb);
}
}  // namespace

void Rigidbody2D::SetBodyType(RigidbodyType2D t) {
    bodyType = t;
    impl_->rec.writesBack = t != RigidbodyType2D::Static;
    impl_->rec.writesRotation = impl_->rec.writesBack && !freezeRotation;
    if (b2Body* b = impl_->rec.body) {
        b->SetType(ToB2(t));
        ApplyMass(this);
    }
    RerouteIfNeeded(this);
}

void Rigidbody2D::SetGravityScale(float g) {
    if (!std::isfinite(g)) return;
    gravityScale = g;
    if (BallSolver2D::Ball* ball = SolverBall(this)) ball->gravityScale = g;
    if (b2Body* b = impl_->rec.body) {
        b->SetGravityScale(g);
        b->SetAwake(true);
    }
}

void Rigidbody2D::SetBullet(bool on) {
    bullet = on;  // the ball solver's sweeps are continuous anyway
    if (b2Body* b = impl_->rec.body) b->SetBullet(on);
}

void Rigidbody2D::SetFreezeRotation(bool on) {
    freezeRotation = on;
    impl_->rec.writesRotation = impl_->rec.writesBack && !on;
    if (b2Body* b = impl_->rec.body) {
        b->SetFixedRotation(on);  // also zeroes the spin
        ApplyMass(this);
    }
    RerouteIfNeeded(this);
}

void Rigidbody2D::SetMass(float m) {
    mass = m;
    if (BallSolver2D::Ball* ball = SolverBall(this))
        ball->invMass = InverseMass(this, ball->radius);
    ApplyMass(this);
}

void Rigidbody2D::SetDrag(float linear, float angular) {
    linearDrag = std::max(0.0f, linear);
    angularDrag = std::max(0.0f, angular);
    if (BallSolver2D::Ball* ball = SolverBall(this)) ball->linearDrag = linearDrag;
    if (b2Body* b = impl_->rec.body) {
        b->SetLinearDamping(linearDrag);
        b->SetAngularDamping(angularDrag);
    }
}

Vector2 Rigidbody2D::position() const {
    if (const BallSolver2D::Ball* ball = SolverBall(this)) return {ball->px, ball->py};
    if (b2Body* b = impl_->rec.body) {
        const b2Vec2& p = b->GetPosition();
        return {p.x, p.y};
    }
    Vector3 p = transform()->position();
    return {p.x, p.y};
}

void Rigidbody2D::SetPositionNow(Vector2 p) {
    if (!Finite(p)) return;
    Transform* t = transform();
    t->SetPosition({p.x, p.y, t->position().z});
    if (BallSolver2D::Ball* ball = SolverBall(this)) impl_->world->solver().ReadTransform(*ball);
    PhysicsWorld2D::SyncFromTransform(&impl_->rec);
}

void Rigidbody2D::AddForce(Vector2 f) {
    if (!Finite(f)) return;
    if (BallSolver2D::Ball* ball = SolverBall(this)) {
        ball->fx += f.x;
        ball->fy += f.y;
    }
    if (b2Body* b = impl_->rec.body) b->ApplyForceToCenter({f.x, f.y}, true);
}

void RerouteBodies(PhysicsWorld2D* w) {
    // Only the bodies whose body-level fit changed can change path: the colliders' part is
    // decided when a collider joins or leaves.
    std::vector<Ref<Rigidbody2D>> check;
    for (const BallSolver2D::Ball& b : w->solver().balls())
        if (!BodyFitsSolver(b.body, w)) check.emplace_back(b.body);
    for (BodyRec* r : w->recs())
        if (r->rigidbody) {
            auto* rb = static_cast<Rigidbody2D*>(r->owner);
            if (BodyFitsSolver(rb, w)) check.emplace_back(rb);
        }
    for (const Ref<Rigidbody2D>& ref : check)
        if (Rigidbody2D* rb = ref.get()) RerouteIfNeeded(rb);
}

// ---- colliders ----------------------------------------------------------------------------

Collider2D::Collider2D() : impl_(std::make_unique<Impl>()) {}

Collider2D::~Collider2D() {
    DetachCollider(this);
}

Rigidbody2D* Collider2D::attachedRigidbody() const {
    if (impl_->Attached()) return impl_->attached;
    return gameObject() ? FindRigidbody(gameObject()) : nullptr;
}

void Collider2D::SetIsTrigger(bool t) {
    isTrigger = t;
    if (impl_->fixture) impl_->fixture->SetSensor(t);
    if (impl_->shape >= 0 && PhysicsWorld2D::IsLive(impl_->world))
        impl_->world->solver().SetShapeTrigger(impl_->shape, t);
    // A trigger is no ball of the solver (and a solid circle may become one).
    if (Rigidbody2D* rb = impl_->attached) RerouteIfNeeded(rb);
}

void Collider2D::Rebuild() {
    if (!impl_->Attached()) return;
    DetachCollider(this);
    AttachCollider(this);
}

// Attaching waits for OnEnable, so a collider that starts disabled has no fixture.
void Collider2D::Awake() {}

void Collider2D::OnEnable() {
    AttachCollider(this);
}

void Collider2D::OnDisable() {
    DetachCollider(this);
}

void Collider2D::OnDestroy() {
    DetachCollider(this);
}

// ---- Physics2D ----------------------------------------------------------------------------

namespace Physics2D {

namespace {
bool ValidLayers(int a, int b, const char* fn) {
    if (a >= 0 && a < 32 && b >= 0 && b < 32) return true;
    Debug::LogError(std::string("Physics2D.") + fn + ": layers must be in [0, 31] (got " +
                    std::to_string(a) + ", " + std::to_string(b) + ")");
    return false;
}

class ClosestRay final : public b2RayCastCallback {
  public:
    explicit ClosestRay(int mask) : mask_(mask) {}
    // Box2D reports fixtures in no fixed order. Returning -1 ignores one; returning the fraction
    // shortens the ray to it, so after a hit at 0.6 only nearer ones follow and the last one
    // stored is the closest.
    float ReportFixture(b2Fixture* f, const b2Vec2& p, const b2Vec2& n, float fraction) override {
        auto* c = reinterpret_cast<Collider2D*>(f->GetUserData().pointer);
        if (!c || f->IsSensor()) return -1.0f;
        int layer = c->gameObject()->layer();
        // A layer outside 0 to 31 has no bit in the mask and is not filtered out. The unsigned
        // cast keeps the shift well defined for negative masks such as -1.
        if (layer >= 0 && layer < 32 && !((static_cast<uint32_t>(mask_) >> layer) & 1u))
            return -1.0f;
        hit.collider = c;
        hit.point = {p.x, p.y};
        hit.normal = {n.x, n.y};
        hit.fraction = fraction;
        return fraction;
    }
    RaycastHit2D hit;

  private:
    int mask_;
};
}  // namespace

Vector2 gravity() {
    // Reading does not create a world; without one, the default is reported.
    if (PhysicsWorld2D* w = PhysicsWorld2D::Find()) {
        b2Vec2 g = w->world().GetGravity();
        return {g.x, g.y};
    }
    return {0.0f, -9.81f};
}

void SetGravity(Vector2 g) {
    if (!Finite(g)) {
        Debug::LogError("Physics2D.SetGravity: gravity must be finite");
        return;
    }
    PhysicsWorld2D* w = PhysicsWorld2D::GetOrCreate();
    if (!w) return;
    w->world().SetGravity({g.x, g.y});
    // Sleeping bodies would otherwise stay at rest under the old gravity.
    for (b2Body* b = w->world().GetBodyList(); b; b = b->GetNext())
        if (b->GetType() == b2_dynamicBody) b->SetAwake(true);
}

void IgnoreLayerCollision(int layer1, int layer2, bool ignore) {
    if (!ValidLayers(layer1, layer2, "IgnoreLayerCollision")) return;
    // The world records which pairs collide, so the flag is inverted here and again in
    // GetIgnoreLayerCollision.
    if (PhysicsWorld2D* w = PhysicsWorld2D::GetOrCreate())
        w->SetLayersCollide(layer1, layer2, !ignore);
}

bool GetIgnoreLayerCollision(int layer1, int layer2) {
    if (!ValidLayers(layer1, layer2, "GetIgnoreLayerCollision")) return false;
    PhysicsWorld2D* w = PhysicsWorld2D::GetOrCreate();
    return w && !w->LayersCollide(layer1, layer2);
}

RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance, int layerMask) {
    constexpr float kMaxDistance = 1.0e5f;
    PhysicsWorld2D* w = PhysicsWorld2D::Find();
    Vector2 d = direction.normalized();
    if (!w || !Finite(origin) || d == Vector2{} || !(distance > 0)) return {};
    if (!std::isfinite(distance) || distance > kMaxDistance) distance = kMaxDistance;
    w->SyncPending();
    ClosestRay cb(layerMask);
    Vector2 end = origin + d * distance;
    w->world().RayCast(&cb, {origin.x, origin.y}, {end.x, end.y});
    // The balls of the ball solver are not in Box2D: a ray meets their circles here.
    BallSolver2D::SweepHit ball;
    if (w->solver().SweepBalls(origin, 0, d * distance, static_cast<uint32_t>(layerMask), true,
                               ball) &&
        (!cb.hit.collider || ball.fraction < cb.hit.fraction)) {
        cb.hit.collider = ball.collider;
        cb.hit.fraction = ball.fraction;
        cb.hit.point = origin + d * (distance * ball.fraction);
        cb.hit.normal = ball.normal;
    }
    if (cb.hit.collider) cb.hit.distance = cb.hit.fraction * distance;
    return cb.hit;
}

int BodyCount() {
    PhysicsWorld2D* w = PhysicsWorld2D::Find();
    return w ? w->world().GetBodyCount() + static_cast<int>(w->solver().balls().size()) : 0;
}

}  // namespace Physics2D

// ---- registration -------------------------------------------------------------------------

namespace {
// A pointer to an inherited member has the base class's type, so each is cast to a member of T to
// suit Builder<T>.
template <class T>
void ColliderFields(Registry::Builder<T>& b) {
    b.Field("isTrigger", static_cast<bool T::*>(&Collider2D::isTrigger))
        .Field("offset", static_cast<Vector2 T::*>(&Collider2D::offset))
        .Field("friction", static_cast<float T::*>(&Collider2D::friction), NonNegative())
        .Field("bounciness", static_cast<float T::*>(&Collider2D::bounciness), InRange(0, 1))
        .Field("density", static_cast<float T::*>(&Collider2D::density), NonNegative());
}
}  // namespace

// Fields are bound as plain member pointers, so writing one does not go through setters such as
// SetMass. EnsureBody and AttachCollider read the values when they build the Box2D objects.
BB_REGISTER_TYPES(RegisterPhysics2DTypes) {
    Registry::Component<Rigidbody2D>("Rigidbody2D")
        .Field("bodyType", &Rigidbody2D::bodyType)
        .Field("gravityScale", &Rigidbody2D::gravityScale)
        .Field("mass", &Rigidbody2D::mass, Positive())
        .Field("linearDrag", &Rigidbody2D::linearDrag, NonNegative())
        .Field("angularDrag", &Rigidbody2D::angularDrag, NonNegative())
        .Field("simulated", &Rigidbody2D::simulated)
        .Field("bullet", &Rigidbody2D::bullet)
        .Field("freezeRotation", &Rigidbody2D::freezeRotation);
    auto circle = Registry::Component<CircleCollider2D>("CircleCollider2D");
    circle.Field("radius", &CircleCollider2D::radius, Positive(100));
    ColliderFields(circle);
    auto box = Registry::Component<BoxCollider2D>("BoxCollider2D");
    box.Field("size", &BoxCollider2D::size, Positive(1000))
        .Field("edgeRadius", &BoxCollider2D::edgeRadius, NonNegative());
    ColliderFields(box);
}

}  // namespace eng
