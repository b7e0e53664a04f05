#include "engine/physics/physics2d_world.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/assets/data.h"
#include "engine/core/application.h"
#include "engine/core/callback_error.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/time.h"

namespace eng {

namespace {

// Starting capacities, not limits: the vectors grow past them, at the price of a reallocation.
constexpr size_t kReservedBodies = 1024;
constexpr size_t kReservedEvents = 1024;

// Addresses of the worlds that exist now. The constructor adds to it and the destructor removes,
// so IsLive can test a pointer without dereferencing it.
std::vector<PhysicsWorld2D*>& LiveWorlds() {
    static std::vector<PhysicsWorld2D*> worlds;
    return worlds;
}

Collider2D* ColliderOf(b2Fixture* f) {
    return reinterpret_cast<Collider2D*>(f->GetUserData().pointer);
}

bool Finite(float v) {
    return std::isfinite(v);
}

}  // namespace

float AngleZ(const Quaternion& q) {
    // Where the rotation sends the x axis, projected on the xy plane.
    float xx = 1.0f - 2.0f * (q.y * q.y + q.z * q.z);
    float xy = 2.0f * (q.x * q.y + q.w * q.z);
    // Unrotated (every body of the board): exactly 0 without the C library, whose atan2 may
    // differ in the last bit between libraries elsewhere.
    if (xy == 0.0f && xx > 0.0f) return 0.0f;
    return std::atan2(xy, xx);
}

// ---- Box2D callbacks ----------------------------------------------------------------------

/// Records begins only: the world is locked while Box2D calls it.
class PhysicsWorld2D::Listener final : public b2ContactListener {
  public:
    explicit Listener(PhysicsWorld2D* w) : world_(w) {}
    void BeginContact(b2Contact* contact) override { world_->RecordBegin(contact); }

  private:
    PhysicsWorld2D* world_;
};

/// The layer matrix, applied to the colliders' objects' layers when Box2D pairs two fixtures.
/// Each fixture carries a copy of its object's layer (kept current by `RefreshFilterLayers`
/// before every step), so a pairing reads only the two fixtures at hand: Box2D asks this for
/// every overlapping pair of bounding boxes on every step, balls passing through each other
/// included.
class PhysicsWorld2D::Filter final : public b2ContactFilter {
  public:
    explicit Filter(PhysicsWorld2D* w) : world_(w) {}
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
        // Fixtures without a collider behind them are exempt from the matrix and collide with
        // everything.
        if (!a->GetUserData().pointer || !b->GetUserData().pointer) return true;
        return world_->LayersCollide(a->GetFilterData().groupIndex, b->GetFilterData().groupIndex);
    }

  private:
    PhysicsWorld2D* world_;
};

// ---- world --------------------------------------------------------------------------------

PhysicsWorld2D::PhysicsWorld2D()
    : world_(std::make_unique<b2World>(b2Vec2(0.0f, -9.81f))),
      listener_(std::make_unique<Listener>(this)),
      filter_(std::make_unique<Filter>(this)) {
    world_->SetContactListener(listener_.get());
    world_->SetContactFilter(filter_.get());
    recs_.reserve(kReservedBodies);
    events_.reserve(kReservedEvents);
    std::fill(std::begin(collide_), std::end(collide_), 0xFFFFFFFFu);
    // Loading only clears bits, so the matrix must be filled with ones first. It also walks the
    // body list, so world_ must exist by now.
    LoadLayerMatrix();
    LiveWorlds().push_back(this);
}

PhysicsWorld2D::~PhysicsWorld2D() {
    auto& live = LiveWorlds();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    // Components normally release their bodies first (the scene goes before the modules); any
    // left behind must not touch the freed Box2D objects.
    for (BodyRec* r : recs_) {
        r->body = nullptr;
        r->index = 0xFFFFFFFFu;
    }
    for (const BallSolver2D::Ball& b : solver_.balls()) {
        b.body->impl()->ball = -1;
        if (b.collider) b.collider->impl()->solverBall = false;
    }
    world_->SetContactListener(nullptr);
    world_->SetContactFilter(nullptr);
}

bool PhysicsWorld2D::IsLive(const PhysicsWorld2D* w) {
    if (!w) return false;
    const auto& live = LiveWorlds();
    return std::find(live.begin(), live.end(), w) != live.end();
}

PhysicsWorld2D* PhysicsWorld2D::Find() {
    Engine* e = Engine::current();
    return e ? e->GetModule<PhysicsWorld2D>() : nullptr;
}

PhysicsWorld2D* PhysicsWorld2D::GetOrCreate() {
    Engine* e = Engine::current();
    if (!e) {
        // Static, so the error is logged once per process, however many components ask.
        static bool reported = false;
        if (!reported) {
            reported = true;
            Debug::LogError("Physics2D: no engine is running; physics components stay inert");
        }
        return nullptr;
    }
    if (auto* w = e->GetModule<PhysicsWorld2D>()) return w;
    return e->CreateModule<PhysicsWorld2D>();
}

void PhysicsWorld2D::AddRec(BodyRec* rec) {
    // An index of 0xFFFFFFFF means "not in the list", which makes a second registration harmless.
    if (rec->index != 0xFFFFFFFFu) return;
    rec->index = static_cast<uint32_t>(recs_.size());
    recs_.push_back(rec);
}

// Constant-time removal that does not keep the list's order: the last rec fills the gap. Removing
// A from [A, B, C] gives [C, B], with C's index now 0. The rec's own index is reset last, because
// when it is itself the last entry the line that updates the moved rec writes to it too.
void PhysicsWorld2D::RemoveRec(BodyRec* rec) {
    uint32_t i = rec->index;
    if (i >= recs_.size() || recs_[i] != rec) return;
    recs_[i] = recs_.back();
    recs_[i]->index = i;
    recs_.pop_back();
    rec->index = 0xFFFFFFFFu;
}

b2Body* PhysicsWorld2D::CreateBody(BodyRec* rec, b2BodyDef& def, bool enabled) {
    Vector3 p = rec->transform->position();
    float a = AngleZ(rec->transform->rotation());
    // A non-finite position falls back to the origin and a non-finite angle to 0, so no NaN enters
    // the simulation.
    if (!Finite(p.x) || !Finite(p.y)) p = Vector3{};
    if (!Finite(a)) a = 0;
    def.position.Set(p.x, p.y);
    def.angle = a;
    def.enabled = enabled;
    // Box2D keeps this address for the body's lifetime, which is one reason the rec may not move
    // in memory.
    def.userData.pointer = reinterpret_cast<uintptr_t>(rec);
    rec->body = world_->CreateBody(&def);
    // Recording the version here marks the starting pose as synced, so the next sync does not
    // carry it over again.
    rec->version = rec->transform->WorldVersion();
    rec->lastAngle = a;
    AddRec(rec);
    return rec->body;
}

void PhysicsWorld2D::DestroyBody(BodyRec* rec) {
    // The rec leaves the list before its body goes, because the sync loops use r->body without a
    // null check. Box2D frees the body's fixtures along with it, so fixture pointers kept
    // elsewhere are invalid after this.
    RemoveRec(rec);
    if (rec->body) world_->DestroyBody(rec->body);
    rec->body = nullptr;
}

void PhysicsWorld2D::SyncFromTransform(BodyRec* rec) {
    b2Body* b = rec->body;
    if (!b) return;
    Transform* t = rec->transform;
    Vector3 p = t->position();
    float a = AngleZ(t->rotation());
    if (Finite(p.x) && Finite(p.y) && Finite(a)) {
        b->SetTransform(b2Vec2(p.x, p.y), a);
        // SetTransform does not wake a sleeping body. Without this, one moved into mid-air would
        // hang there, and SyncFromBodies would skip it.
        if (b->GetType() != b2_staticBody) b->SetAwake(true);
        rec->lastAngle = a;
    }
    // Recorded even when the pose was rejected as non-finite: the body stays where it was, and the
    // pose is not tried again until the transform changes.
    rec->version = t->WorldVersion();
}

// Runs before each step and also from SyncPending, so a query can disable the bodies of objects on
// their way out as well. Disabled bodies are skipped with their version untouched, so a move made
// meanwhile still counts as pending when they are enabled, unless it was synced before.
void PhysicsWorld2D::SyncToBodies() {
    for (BodyRec* r : recs_) {
        b2Body* b = r->body;
        if (!b->IsEnabled()) continue;
        // An object on its way out stops colliding at once, so the outcome of a frame does not
        // depend on how many fixed steps it holds.
        if (r->owner->IsDestroyRequested() || r->owner->gameObject()->IsDestroyRequested()) {
            b->SetEnabled(false);
            continue;
        }
        if (r->transform->WorldVersion() != r->version) SyncFromTransform(r);
    }
}

void PhysicsWorld2D::SyncFromBodies() {
    for (BodyRec* r : recs_) {
        if (!r->writesBack) continue;
        b2Body* b = r->body;
        // A sleeping body has not moved, so its transform is left alone and its version does not
        // change.
        if (!b->IsAwake() || !b->IsEnabled()) continue;
        Transform* t = r->transform;
        const b2Vec2& p = b->GetPosition();
        // Without a parent, local and world pose are the same, so the local setters do. Either way
        // z is kept, since the simulation knows only x and y.
        const bool root = t->parent() == nullptr;
        if (root) {
            t->SetLocalPosition({p.x, p.y, t->localPosition().z});
        } else {
            t->SetPosition({p.x, p.y, t->position().z});
        }
        if (r->writesRotation) {
            float a = b->GetAngle();
            // The exact comparison is intended: the rotation is written only when the simulation
            // turned the body. The new quaternion turns about z alone, so writing it needlessly
            // would wipe out any tilt about x or y.
            if (a != r->lastAngle) {
                r->lastAngle = a;
                // Half angles, as quaternions need: for a = pi/2 both sine and cosine of pi/4 are
                // 0.7071, which AngleZ reads back as pi/2.
                Quaternion q{0, 0, std::sin(a * 0.5f), std::cos(a * 0.5f)};
                if (root)
                    t->SetLocalRotation(q);
                else
                    t->SetRotation(q);
            }
        }
        // Taken after the writes above, which change the version themselves. Otherwise the next
        // SyncToBodies would take them for a move made by code and teleport the body to its own
        // pose.
        r->version = t->WorldVersion();
    }
}

bool PhysicsWorld2D::RefreshFilterLayers() {
    uint64_t changes = GameObject::LayerChanges();
    if (changes == layerChanges_) return false;
    layerChanges_ = changes;
    for (b2Body* body = world_->GetBodyList(); body; body = body->GetNext()) {
        for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
            Collider2D* c = ColliderOf(f);
            if (!c) continue;
            // Written in place rather than with SetFilterData, which would also re-filter the
            // fixture's current contacts: a layer change applies to new pairs only.
            const_cast<b2Filter&>(f->GetFilterData()).groupIndex =
                FilterLayer(c->gameObject()->layer());
        }
    }
    return true;
}

void PhysicsWorld2D::PrepareShapes() {
    bool layers = RefreshFilterLayers();
    if (layers) masksDirty_ = routingDirty_ = blockersDirty_ = true;
    solver_.RefreshShapes(layers);
}

uint32_t PhysicsWorld2D::BlockerLayers() {
    if (!blockersDirty_) return blockers_;
    blockersDirty_ = false;
    blockers_ = 0;
    for (BodyRec* r : recs_) {
        if (!r->rigidbody) continue;
        for (Collider2D* c : static_cast<Rigidbody2D*>(r->owner)->impl()->colliders) {
            int l = c->gameObject()->layer();
            blockers_ |= l >= 0 && l < 32 ? 1u << l : 0xFFFFFFFFu;
        }
    }
    return blockers_;
}

void PhysicsWorld2D::FixedStep(float dt) {
    if (!(dt > 0) || Time::timeScale() <= 0) return;
    events_.clear();
    PrepareShapes();
    if (routingDirty_) {
        routingDirty_ = false;
        RerouteBodies(this);
    }
    if (masksDirty_) {
        masksDirty_ = false;
        solver_.RefreshMasks(collide_);
    }
    SyncToBodies();
    // Static bodies alone never move, touch or sense one another: Box2D's step would change
    // nothing (the fixtures made meanwhile are paired by the first step that has a body to
    // move), so a world of statics (the board's bricks and walls, its balls in the ball solver)
    // skips it.
    bool moving = false;
    for (const b2Body* b = world_->GetBodyList(); b && !moving; b = b->GetNext())
        moving = b->GetType() != b2_staticBody;
    if (moving) world_->Step(dt, kVelocityIterations, kPositionIterations);
    SyncFromBodies();
    b2Vec2 g = world_->GetGravity();
    solver_.Step(dt, {g.x, g.y}, events_);
}

void PhysicsWorld2D::RecordBegin(b2Contact* contact) {
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    Collider2D* ca = ColliderOf(fa);
    Collider2D* cb = ColliderOf(fb);
    if (!ca || !cb) return;
    ContactEvent2D e;
    e.a = ca;
    e.b = cb;
    e.trigger = fa->IsSensor() || fb->IsSensor();
    // Sensors have no manifold, so a trigger event keeps zero for its point, normal, velocity and
    // count.
    if (!e.trigger) {
        b2WorldManifold wm;
        contact->GetWorldManifold(&wm);
        int n = contact->GetManifold()->pointCount;
        b2Vec2 p(0, 0);
        // The reported point is the mean of the manifold's points: a box landing flat with corners
        // at (0, 0) and (2, 0) gives (1, 0).
        for (int i = 0; i < n; ++i) p += wm.points[i];
        if (n > 0) p *= 1.0f / static_cast<float>(n);
        e.point = p;
        e.normal = wm.normal;
        e.pointCount = n;
        // Measured at the contact point, so spin counts. It must be read now: Box2D reports the
        // begin before solving this contact, and by the time handlers run a bounce has already
        // changed the velocities.
        e.velocityAB = fa->GetBody()->GetLinearVelocityFromWorldPoint(p) -
                       fb->GetBody()->GetLinearVelocityFromWorldPoint(p);
    }
    events_.push_back(e);
}

namespace {

/// Starts fetching what delivering a contact reads of a collider, stage by stage (each stage
/// reads only what the one before fetched, some contacts earlier): 0 the table entries of the
/// refs, 1 the colliders, 2 their objects and physics parts, 3 the objects' components and the
/// body. Reads only live objects and changes nothing.
void PrefetchContact(const ContactEvent2D& e, int stage) {
    for (const Ref<Collider2D>* r : {&e.a, &e.b}) {
        if (stage == 0) {
            r->PrefetchSlot();
            continue;
        }
        const Collider2D* c = r->get();
        if (!c) continue;
        if (stage == 1) {
            __builtin_prefetch(c);
        } else if (stage == 2) {
            __builtin_prefetch(c->gameObject());
            __builtin_prefetch(c->impl());
        } else {
            for (const auto& comp : c->gameObject()->components()) __builtin_prefetch(comp.get());
            if (const Rigidbody2D* rb = c->impl()->attached) __builtin_prefetch(rb->impl());
        }
    }
}

}  // namespace

void PhysicsWorld2D::AfterFixedStep() {
    // Index loop with a copy: handlers may unload the scene (which clears the list).
    for (size_t i = 0; i < events_.size(); ++i) {
        // The colliders of the contacts to come lie apart in memory (a ball's among thousands):
        // they are fetched while this one is delivered.
        const size_t n = events_.size();
        if (i + 12 < n) PrefetchContact(events_[i + 12], 0);
        if (i + 8 < n) PrefetchContact(events_[i + 8], 1);
        if (i + 4 < n) PrefetchContact(events_[i + 4], 2);
        if (i + 2 < n) PrefetchContact(events_[i + 2], 3);
        ContactEvent2D e = events_[i];
        Dispatch(e, true);
        Dispatch(e, false);
    }
    events_.clear();
}

namespace {

/// Delivers one side of an event to the enabled behaviours of `target`, re-checking after
/// every handler that the receiver, its object and the other collider are still there.
void Deliver(GameObject* target, const ContactEvent2D& e, bool sideA) {
    const Ref<Collider2D>& selfRef = sideA ? e.a : e.b;
    const Ref<Collider2D>& otherRef = sideA ? e.b : e.a;
    Ref<GameObject> targetRef(target);
    const uint8_t idle = e.trigger ? Behaviour::kIdleTriggerEnter : Behaviour::kIdleCollisionEnter;
    for (size_t k = 0;; ++k) {
        GameObject* go = targetRef.get();
        Collider2D* self = selfRef.get();
        Collider2D* other = otherRef.get();
        if (!go || !self || !other || !go->activeInHierarchy() || !self->isActiveAndEnabled())
            return;
        const auto& comps = go->components();
        // Components without a handler of their own are passed over in one go: nothing runs
        // between them, so the checks above still hold.
        Behaviour* b = nullptr;
        for (; k < comps.size(); ++k) {
            b = comps[k]->AsBehaviour();
            if (b && !(b->idlePhases() & idle)) break;
        }
        if (k >= comps.size()) return;
        if (!b->isActiveAndEnabled()) continue;
        if (e.trigger) {
            callback_error::Guard(b, "OnTriggerEnter2D",
                                  [b, other] { b->OnTriggerEnter2D(other); });
        } else {
            Collision2D c;
            c.collider = other;
            c.otherCollider = self;
            c.rigidbody = other->impl()->attached;
            c.gameObject = other->gameObject();
            c.transform = other->transform();
            b2Vec2 rv = sideA ? e.velocityAB : -e.velocityAB;
            c.relativeVelocity = {rv.x, rv.y};
            c.contact.point = {e.point.x, e.point.y};
            // Box2D's normal points from A to B; each side sees it pointing towards itself.
            b2Vec2 n = sideA ? -e.normal : e.normal;
            c.contact.normal = {n.x, n.y};
            c.contactCount = e.pointCount;
            callback_error::Guard(b, "OnCollisionEnter2D", [b, &c] { b->OnCollisionEnter2D(c); });
        }
    }
}

}  // namespace

void PhysicsWorld2D::Dispatch(const ContactEvent2D& e, bool sideA) {
    Collider2D* self = (sideA ? e.a : e.b).get();
    if (!self || !(sideA ? e.b : e.a)) return;
    GameObject* own = self->gameObject();
    // The body's object hears about contacts of colliders on its children too.
    Rigidbody2D* rb = self->impl()->attached;
    // Held as a weak ref because the first delivery may destroy the body's object. It stays null
    // when the body sits on the collider's own object, which would otherwise hear the event twice.
    Ref<GameObject> bodyObject = rb && rb->gameObject() != own ? rb->gameObject() : nullptr;
    Deliver(own, e, sideA);
    if (GameObject* bo = bodyObject.get()) Deliver(bo, e, sideA);
}

void PhysicsWorld2D::OnSceneUnload() {
    // Contacts not yet delivered are dropped. An AfterFixedStep loop in progress sees the empty
    // list and ends.
    events_.clear();
}

// ---- layer matrix -------------------------------------------------------------------------

void PhysicsWorld2D::SetLayersCollide(int a, int b, bool collide) {
    if (a < 0 || a >= 32 || b < 0 || b >= 32) return;
    if (LayersCollide(a, b) == collide) return;
    if (collide) {
        collide_[a] |= 1u << b;
        collide_[b] |= 1u << a;
    } else {
        collide_[a] &= ~(1u << b);
        collide_[b] &= ~(1u << a);
    }
    masksDirty_ = routingDirty_ = blockersDirty_ = true;
    // Pairs already touching (or already rejected) are looked at again by the next step.
    for (b2Body* body = world_->GetBodyList(); body; body = body->GetNext()) {
        for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
            Collider2D* c = ColliderOf(f);
            if (!c) continue;
            int l = c->gameObject()->layer();
            if (l == a || l == b) f->Refilter();
        }
    }
}

void PhysicsWorld2D::LoadLayerMatrix() {
    const std::string file = "layers.json";
    std::error_code ec;
    // The file is optional: without it all layers collide. Passing ec keeps a file system error
    // from throwing, and such an error counts as a missing file.
    if (!std::filesystem::exists(Application::dataPath() + "/" + file, ec)) return;
    std::shared_ptr<const Json> j;
    try {
        j = DataLibrary::ReadJsonFile(file);
    } catch (const DataError& err) {
        Debug::LogError(err.what());
        return;
    }
    if (!j->is_object()) {
        Debug::LogError(file + ": expected an object");
        return;
    }
    auto it = j->find("ignore");
    if (it == j->end()) return;
    if (!it->is_array()) {
        Debug::LogError(file + ": ignore: expected an array of [\"LayerA\", \"LayerB\"] pairs");
        return;
    }
    for (size_t i = 0; i < it->size(); ++i) {
        const Json& pair = (*it)[i];
        const std::string where = file + ": ignore[" + std::to_string(i) + "]";
        if (!pair.is_array() || pair.size() != 2) {
            Debug::LogError(where + ": expected a pair of layer names");
            continue;
        }
        // A layer that cannot be resolved stays negative, which makes the check after the loop
        // skip this pair while later pairs still load.
        int layers[2] = {-1, -1};
        for (size_t k = 0; k < 2; ++k) {
            if (!pair[k].is_string()) {
                Debug::LogError(where + "[" + std::to_string(k) + "]: expected a layer name");
                break;
            }
            const std::string name = pair[k].get<std::string>();
            layers[k] = LayerMask::NameToLayer(name);
            if (layers[k] < 0) {
                Debug::LogError(where + "[" + std::to_string(k) + "]: unknown layer \"" + name +
                                "\"");
                break;
            }
        }
        // Naming the same layer twice is valid and stops objects on that layer from colliding with
        // each other.
        if (layers[0] >= 0 && layers[1] >= 0) SetLayersCollide(layers[0], layers[1], false);
    }
}

}  // namespace eng
