/*
 * Keeps the list of live renderers and sorts it for drawing, and runs the parts of rendering that
 * change over time: trails, particles and scale animation. Constructors add each renderer to a
 * shared list, and trails also to a second one that a late scene pass walks once per phase to
 * expire and record points. A particle system is armed by Play, and its Update then ages, emits
 * and detects the end of the effect in one step, applying the stop action when nothing is left
 * alive. The rest finds picture sizes, through a replaceable provider or from PNG headers, and
 * registers the components, their data fields and their enum names for loading. Both lists hold
 * plain pointers, so correctness rests on constructors and destructors keeping them in step.
 */
#include "engine/render/render.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <optional>

#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"

namespace eng {

// ---- registry of renderers ----------------------------------------------------------------

namespace {
// A function-local static is built on first use, so the list exists before the first renderer is
// added, whatever the order of static initialisation.
std::vector<Renderer*>& Renderers() {
    static std::vector<Renderer*> r;
    return r;
}
}  // namespace

// Appending keeps the list in creation order, which CollectDrawList uses as its last sort key.
Renderer::Renderer(RenderKind kind) : kind_(kind) {
    Renderers().push_back(this);
}

// The entries behind the removed one shift down instead of the last one filling the gap: the
// others must keep their creation order, or renderers with equal order and depth would change
// places on screen. The cost is a walk over the whole list.
Renderer::~Renderer() {
    auto& r = Renderers();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

// This is the live list, not a copy: creating or destroying a renderer while walking it
// invalidates the caller's iterators.
const std::vector<Renderer*>& Renderer::All() {
    return Renderers();
}

void Renderer::CollectDrawList(std::vector<Renderer*>& out) {
    // Sorted through a key array with the creation index as the last key: std::sort works in
    // place, so a steady frame allocates nothing (std::stable_sort would take a buffer).
    struct Key {
        int order;
        float z;
        size_t index;
        Renderer* r;
    };
    // Kept between calls for its capacity. The pointers left in it may be stale by the next call,
    // so it is cleared before anything reads it.
    thread_local std::vector<Key> keys;
    keys.clear();
    const auto& all = Renderers();
    for (size_t i = 0; i < all.size(); ++i) {
        Renderer* r = all[i];
        // Renderers enter the list in their constructor, so one may be here without an object yet;
        // that test comes before the transform is used.
        if (r->gameObject() && r->isActiveAndEnabled())
            keys.push_back({r->sortingOrder, r->transform()->position().z, i, r});
    }
    // For example, (order 0, z 5), (order 0, z 1) and (order 1, z 9) are drawn in that sequence:
    // depth matters only between equal orders. The index differs for every key, so no two compare
    // equal and the result does not depend on how std::sort treats ties.
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.order != b.order) return a.order < b.order;
        if (a.z != b.z) return a.z > b.z;
        return a.index < b.index;
    });
    out.clear();
    for (const Key& k : keys) out.push_back(k.r);
}

// ---- trail --------------------------------------------------------------------------------

namespace {
/// Every live trail, in no particular order (each records on its own).
std::vector<TrailRenderer*>& Trails() {
    static std::vector<TrailRenderer*> t;
    return t;
}
}  // namespace

TrailRenderer::TrailRenderer() : Renderer(RenderKind::Trail) {
    // The static's initialiser runs once, with the first trail, so the pass is added a single time
    // however many trails follow. The comma expression merely gives the static a value.
    static const bool added = (Scene::AddLatePass(&TrailRenderer::RecordAll), true);
    (void)added;
    // Taken before the push, when the size equals the slot this trail is about to get. The
    // destructor relies on it.
    index_ = Trails().size();
    Trails().push_back(this);
}

TrailRenderer::~TrailRenderer() {
    // Constant-time removal: the last trail moves into this one's slot and is told its new index.
    // With five trails, removing index 1 puts the trail from slot 4 into slot 1. If this trail is
    // itself the last, the two assignments change nothing and the pop removes it.
    auto& t = Trails();
    t[index_] = t.back();
    t[index_]->index_ = index_;
    t.pop_back();
}

void TrailRenderer::RecordAll(Scene& scene) {
    // Read once, so all trails of a pass share the same birth time and expiry moment.
    const float now = Time::time();
    const std::vector<TrailRenderer*>& trails = Trails();
    const size_t n = trails.size();
    for (size_t i = 0; i < n; ++i) {
        // The trails lie apart in memory: what the next ones read is fetched while this one
        // records (a trail sixteen ahead, then its object and transform eight ahead).
        if (i + 16 < n) {
            // The trail's own lines (its flags, fields and first points).
            const char* ahead = reinterpret_cast<const char*>(trails[i + 16]);
            // Steps of 64 bytes touch each cache line of the object, taking lines to be 64 bytes
            // long. Prefetches are hints and do not change the result.
            for (size_t at = 0; at < sizeof(TrailRenderer); at += 64)
                __builtin_prefetch(ahead + at);
        }
        if (i + 8 < n) {
            // Reading this trail's object pointer is cheap here because the trail itself was
            // prefetched eight rounds earlier.
            const TrailRenderer* ahead = trails[i + 8];
            const char* go = reinterpret_cast<const char*>(ahead->gameObject());
            for (size_t at = 0; at < sizeof(GameObject); at += 64) __builtin_prefetch(go + at);
            ahead->transform()->PrefetchPose();
        }
        TrailRenderer* t = trails[i];
        // As the LateUpdate walk of `scene` would call it.
        if (!t->started() || !t->enabled()) continue;
        const GameObject* go = t->gameObject();
        // The list spans the trails of all scenes, so those belonging to another scene are passed
        // over.
        if (!go || go->scene() != &scene || !go->activeInHierarchy()) continue;
        t->Record(now);
    }
}

// Expires old points, then records the current position if it is due. With `time` 0.15 and now
// 1.00, a point born at 0.80 is dropped and one born at 0.90 stays.
void TrailRenderer::Record(float now) {
    // Births only grow, so expired points are at the front.
    size_t first = first_;
    const size_t n = size_;
    while (first < n && now - data_[first].birth > time) ++first;
    // An empty trail goes back to the start of its buffer, which frees the whole capacity without
    // copying.
    if (first == n) first = size_ = 0;
    first_ = first;
    // Tested after the expiry, so a trail that has stopped emitting still fades away.
    if (!emitting) return;
    Vector3 p = transform()->position();
    // The emptiness test must come first, since there is no last point to read otherwise. It also
    // means that an object at rest gets a fresh point once its last one has expired.
    if (first_ == size_ || FarEnough(data_[size_ - 1].position, p)) Push({p, now});
}

bool TrailRenderer::FarEnough(Vector3 last, Vector3 p) const {
    // Vector3::Distance(last, p) >= minVertexDistance, with the square root taken only when the
    // squared distance lies within a hundred-thousandth of the squared bound: outside that the
    // answer is the same (the root is correctly rounded, far finer than that margin).
    const Vector3 d = last - p;
    const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
    // (A bound whose square is not a normal number takes the root every time.)
    const float m2 = minVertexDistance * minVertexDistance;
    // With a distance of 0.05 the squared bound is about 0.0025: a move of 0.06 (0.0036) passes
    // and one of 0.04 (0.0016) fails, both without a root. A distance of 0 skips this block and
    // accepts every position, even an unchanged one.
    if (m2 > std::numeric_limits<float>::min() && m2 < std::numeric_limits<float>::max() / 2) {
        if (d2 >= m2 * 1.00001f) return true;
        if (d2 <= m2 * 0.99999f) return false;
    }
    return std::sqrt(d2) >= minVertexDistance;
}

// Adds a point at the end, making room first if the buffer is full. `p` must not refer to a point
// in the buffer, because making room moves or frees them.
void TrailRenderer::Push(const Point& p) {
    if (size_ == capacity_) {
        // With six slots and `first_` at 2, the four live points move to 0..3 and the new one goes
        // to slot 4. The ranges may overlap, which a forward std::copy allows because the
        // destination starts before the source.
        if (first_ > 0) {
            // A full buffer moves its live points to the front before it would grow.
            std::copy(data_ + first_, data_ + size_, data_);
            size_ -= first_;
            first_ = 0;
        } else {
            // Nothing has expired, so the capacity doubles, from 6 to 12 the first time. The
            // points are copied before the swap because `data_` may point into `heap_` itself; the
            // old storage is freed with `grown` at the end of the block.
            std::vector<Point> grown(capacity_ * 2);
            std::copy(data_, data_ + size_, grown.begin());
            heap_.swap(grown);
            // Must follow the swap: `data_` would otherwise still point at the old buffer.
            data_ = heap_.data();
            capacity_ = heap_.size();
        }
    }
    data_[size_++] = p;
}

// With `time` 0.15, an age of 0.05 gives a third of the way from start to end. A `time` of 0 gives
// the end colour instead of dividing by zero.
Color TrailRenderer::ColorAt(float age) const {
    return Color::Lerp(startColor, endColor, time > 0 ? age / time : 1.0f);
}

float TrailRenderer::WidthAt(float age) const {
    return Mathf::Lerp(startWidth, endWidth, time > 0 ? age / time : 1.0f);
}

// ---- particles ----------------------------------------------------------------------------

namespace {
// How fast particles lose speed (per second) and the world's gravity for `gravityModifier`.
constexpr float kParticleDrag = 2.0f;
constexpr float kGravity = -9.81f;
}  // namespace

// A xorshift generator. State 0 doubles as "not seeded yet": the shifts cannot turn a nonzero
// state into zero, so seeding happens once per system.
float ParticleSystem::NextRandom() {
    if (rng_ == 0) {
        rng_ = 0x9E3779B9u ^ (slot() * 2654435761u);
        // Zero would be a fixed point of the shifts, giving 0 for every draw.
        if (rng_ == 0) rng_ = 1;
    }
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    // The top 24 bits fit a float exactly, so the largest result is 16777215/16777216. Dividing
    // all 32 bits could round up to 1.
    return static_cast<float>(rng_ >> 8) / 16777216.0f;
}

void ParticleSystem::Play(bool withChildren) {
    auto playOne = [](ParticleSystem* ps) {
        // A system that is already emitting is left as it is; its clock and burst do not restart.
        if (!ps->isActiveAndEnabled() || ps->playing_) return;
        ps->playing_ = true;
        ps->burstDue_ = true;
        ps->elapsed_ = 0;
        ps->emitAccumulator_ = 0;
        // Set here so that a play that ends within its first step without any particle still
        // counts as finished and gets its stop action.
        ps->wasAlive_ = true;
    };
    if (!withChildren) return playOne(this);
    std::vector<ParticleSystem*> all;
    gameObject()->GetComponentsInChildren(all);
    for (ParticleSystem* ps : all) playOne(ps);
}

void ParticleSystem::Stop(bool withChildren, ParticleSystemStopBehavior behavior) {
    auto stopOne = [behavior](ParticleSystem* ps) {
        // `wasAlive_` is left alone on purpose: the next Simulate notices that nothing is alive
        // any more and runs the stop action there, not inside this call.
        ps->playing_ = false;
        ps->burstDue_ = false;
        if (behavior == ParticleSystemStopBehavior::StopEmittingAndClear) ps->particles_.clear();
    };
    if (!withChildren) return stopOne(this);
    std::vector<ParticleSystem*> all;
    gameObject()->GetComponentsInChildren(all);
    // The search may leave this system out, for instance on an inactive object, but a call to Stop
    // must still stop the system it was made on.
    if (std::find(all.begin(), all.end(), this) == all.end()) stopOne(this);
    for (ParticleSystem* ps : all) stopOne(ps);
}

// If emission has already ended, this also ends the effect: the next step finds nothing alive and
// runs the stop action.
void ParticleSystem::Clear() {
    particles_.clear();
}

// Works on a system that is not playing too; the next step then sees live particles, and the stop
// action follows once they die.
void ParticleSystem::Emit(int count) {
    if (count <= 0 || !gameObject()) return;
    // With a maximum of 1000 and 990 alive, a request for 20 emits 10. The clamp to 0 covers a
    // maximum lowered below the current count.
    int room = std::max(0, main.maxParticles - particleCount());
    count = std::min(count, room);
    Vector3 origin = transform()->position();
    for (int i = 0; i < count; ++i) {
        float angle = NextRandom() * 2.0f * kPi;
        // Between 60% and 100% of `startSpeed`, so 4 gives 2.4 to 4 and a burst does not spread as
        // a perfect ring.
        float speed = main.startSpeed * (0.6f + 0.4f * NextRandom());
        Particle p;
        p.position = origin;
        p.velocity = Vector3{std::cos(angle), std::sin(angle), 0} * speed;
        p.color = p.startColor = main.startColor;
        p.size = main.startSize;
        p.age = 0;
        p.lifetime = main.startLifetime;
        particles_.push_back(p);
    }
}

void ParticleSystem::OnEnable() {
    // Children are not started from here; each system's own OnEnable goes by its own
    // `playOnAwake`.
    if (playOnAwake) Play(false);
}

void ParticleSystem::OnDisable() {
    playing_ = false;
    burstDue_ = false;
    // Were this left true, the first step after enabling again without a play would take the
    // system for one that had just finished and run its stop action.
    wasAlive_ = false;
    elapsed_ = 0;
    particles_.clear();
}

void ParticleSystem::Update() {
    Simulate(main.useUnscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime());
}

// One step: age and move, emit, advance the clock, then look for the end. The end test comes last
// so that it sees both the deaths and the births of this step.
void ParticleSystem::Simulate(float dt) {
    // Existing particles age first, so particles emitted in this step start at age 0.
    if (dt > 0 && !particles_.empty()) {
        // A step of 0.1 s keeps 80% of the speed. From 0.5 s on the factor is held at 0, since a
        // negative one would send particles backwards.
        const float damp = std::max(0.0f, 1.0f - kParticleDrag * dt);
        const float g = kGravity * main.gravityModifier * dt;
        for (Particle& p : particles_) {
            p.age += dt;
            p.velocity.y += g;
            p.velocity *= damp;
            p.position += p.velocity * dt;
            float life = p.lifetime > 0 ? Mathf::Clamp01(1.0f - p.age / p.lifetime) : 0.0f;
            // Colour is rebuilt from `startColor` each step, so the fade does not compound: a
            // lifetime of 0.6 at age 0.15 gives 0.75 of the starting alpha.
            p.color = p.startColor;
            p.color.a = p.startColor.a * life;
        }
        particles_.erase(std::remove_if(particles_.begin(), particles_.end(),
                                        [](const Particle& p) { return p.age >= p.lifetime; }),
                         particles_.end());
    }
    if (playing_) {
        // Not tied to `dt`, so an armed burst comes out even in a step of zero length.
        if (burstDue_) {
            burstDue_ = false;
            Emit(burstCount);
        }
        if (rateOverTime > 0 && dt > 0) {
            // The fraction is carried over: a rate of 30 with steps of 0.02 s adds 0.6 each time,
            // so the first step emits none and the second emits one and keeps 0.2. Particles that
            // Emit drops for lack of room are not carried.
            emitAccumulator_ += rateOverTime * dt;
            int n = static_cast<int>(emitAccumulator_);
            emitAccumulator_ -= static_cast<float>(n);
            Emit(n);
        }
        elapsed_ += dt;
        // The floor keeps the fmod below from dividing by zero when code sets a duration of 0.
        const float d = std::max(main.duration, 1e-3f);
        if (elapsed_ >= d) {
            if (main.loop) {
                // Keeps the overshoot, so cycles do not drift: 1.03 of a 1 s duration becomes
                // 0.03. The new burst is emitted by the next step, and a step spanning several
                // cycles still arms just one.
                elapsed_ = std::fmod(elapsed_, d);
                burstDue_ = true;
            } else {
                playing_ = false;
            }
        }
    }
    bool alive = IsAlive();
    // Acts on the change from alive to not alive, which is what limits the stop action to once per
    // play.
    if (wasAlive_ && !alive) {
        wasAlive_ = false;
        OnStopped();
        // Returns without the assignment below: a handler may have called Play, which sets
        // `wasAlive_` again, and the stale `alive` would overwrite it.
        return;
    }
    wasAlive_ = alive;
}

void ParticleSystem::OnStopped() {
    GameObject* go = gameObject();
    switch (main.stopAction) {
        case ParticleSystemStopAction::None:
            break;
        case ParticleSystemStopAction::Disable:
            go->SetActive(false);
            break;
        case ParticleSystemStopAction::Destroy:
            if (Scene* s = go->scene()) s->Destroy(go);
            break;
        case ParticleSystemStopAction::Callback: {
            // Handlers may add or remove components, or destroy the object: keep weak refs.
            std::vector<Ref<Behaviour>> targets;
            // All targets are gathered before the first handler runs, because a handler that
            // changes the component list would upset this loop.
            for (const auto& c : go->components())
                if (auto* b = dynamic_cast<Behaviour*>(c.get())) targets.emplace_back(b);
            for (const Ref<Behaviour>& r : targets) {
                Behaviour* b = r.get();
                // Checked just before each call, as an earlier handler may have disabled or
                // destroyed this target.
                if (b && b->awakened() && b->isActiveAndEnabled() && !b->IsDestroyRequested())
                    b->OnParticleSystemStopped();
            }
            break;
        }
    }
}

// ---- scale animation ----------------------------------------------------------------------

void ScaleCurveAnimation::Update() {
    // The curve is evaluated before the time advances, so the first Update after enabling shows
    // its value at 0.
    float t = duration > 0 ? elapsed_ / duration : 1.0f;
    // At 2.5 s of a 1 s duration, looping gives 0.5 and not looping holds 1.
    t = loop ? t - std::floor(t) : std::min(t, 1.0f);
    transform()->SetLocalScale(Vector3::one() * curve.Evaluate(t));
    elapsed_ += Time::deltaTime();
}

// ---- pictures -----------------------------------------------------------------------------

namespace Pictures {
namespace {
SizeProvider& Provider() {
    static SizeProvider p;
    return p;
}

// Names are designer data; refuse anything that would leave the pictures folder, and NUL, at
// which the system would cut the name and open another file than the one named.
bool SafeName(const std::string& name) {
    // A plain subfolder such as "ui/star" passes. Two dots are refused anywhere, so "a..b" fails
    // as well.
    return !(name.empty() || name[0] == '/' || name.find('\\') != std::string::npos ||
             name.find("..") != std::string::npos || name.find(':') != std::string::npos ||
             name.find('\0') != std::string::npos);
}

// Opens the file on every call. `size` is written only on success, so a caller's earlier value
// survives a failure.
bool ReadPngSize(const std::string& name, Vector2& size) {
    if (!SafeName(name)) return false;
    std::string file = name;
    // Only a dot in the last part of the name starts an extension.
    const std::size_t lastPart = file.rfind('/');
    // "star" becomes "star.png" and "star.png" stays. In "ui.v2/star" the dot belongs to the
    // folder, so the extension is still added.
    if (file.find('.', lastPart == std::string::npos ? 0 : lastPart + 1) == std::string::npos)
        file += ".png";
    std::ifstream in(Application::dataPath() + "/pictures/" + file, std::ios::binary);
    // Eight bytes of signature, four of chunk length, four of chunk type, then four each of width
    // and height. A shorter file fails the read.
    unsigned char h[24];
    if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return false;
    // The signature, then the IHDR chunk, which is always first and 13 bytes long; its width and
    // height are 1..2^31-1.
    static const unsigned char kSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // PNG integers are big-endian: bytes 0, 0, 1, 0 give 256. The casts come before the shifts
    // because a byte promoted to int could overflow when shifted by 24.
    auto be = [&](int o) {
        return (static_cast<uint32_t>(h[o]) << 24) | (static_cast<uint32_t>(h[o + 1]) << 16) |
               (static_cast<uint32_t>(h[o + 2]) << 8) | h[o + 3];
    };
    if (!std::equal(kSig, kSig + 8, h) || be(8) != 13 || h[12] != 'I' || h[13] != 'H' ||
        h[14] != 'D' || h[15] != 'R')
        return false;
    const uint32_t w = be(16), hgt = be(20);
    constexpr uint32_t kMax = 0x7FFFFFFF;
    if (w == 0 || w > kMax || hgt == 0 || hgt > kMax) return false;
    size = {static_cast<float>(w), static_cast<float>(hgt)};
    return true;
}
}  // namespace

void SetSizeProvider(SizeProvider provider) {
    Provider() = std::move(provider);
}

bool GetSize(const std::string& name, Vector2& size) {
    // A provider's answer is final: if it returns false, the file is not tried.
    if (Provider()) return Provider()(name, size);
    return ReadPngSize(name, size);
}
}  // namespace Pictures

// ---- data names ---------------------------------------------------------------------------

const std::vector<std::pair<const char*, int>>& EnumNames<SpriteShape>::names() {
    // The numbers must match the enumerators' values in the header; a changed or new shape needs
    // its entry here.
    static const std::vector<std::pair<const char*, int>> n{
        {"Square", 0}, {"RoundedSquare", 1}, {"Circle", 2}, {"Ring", 3}, {"Picture", 4}};
    return n;
}
const std::vector<std::pair<const char*, int>>& EnumNames<TextAlignment>::names() {
    static const std::vector<std::pair<const char*, int>> n{
        {"Left", 0}, {"Center", 1}, {"Right", 2}};
    return n;
}
const std::vector<std::pair<const char*, int>>& EnumNames<ParticleSystemStopAction>::names() {
    static const std::vector<std::pair<const char*, int>> n{
        {"None", 0}, {"Disable", 1}, {"Destroy", 2}, {"Callback", 3}};
    return n;
}
const std::vector<std::pair<const char*, int>>& EnumNames<ParticleSystemStopBehavior>::names() {
    static const std::vector<std::pair<const char*, int>> n{{"StopEmittingAndClear", 0},
                                                            {"StopEmitting", 1}};
    return n;
}

namespace {
// The main module's fields are read as if they were the system's own ("startColor", ...):
// the registry's builder takes direct members only, so these entries go into the type's table.
template <class M>
void MainField(const char* name, M ParticleSystem::MainModule::*member,
               std::optional<Bound> bound = std::nullopt) {
    // Looks up the type's existing entry and writes through it, so ParticleSystem must be
    // registered before the first MainField call.
    auto* info = const_cast<TypeInfo*>(Registry::FindByType(typeid(ParticleSystem)));
    // The reader runs later, during loading, so the member pointer and the bound are captured by
    // value.
    info->fields.push_back({name,
                            [member, bound](Object* o, const Json& j, LoadContext& c) {
                                (void)bound;  // unused where M is not a number
                                M& v = static_cast<ParticleSystem*>(o)->main.*member;
                                FieldCodec<M>::Read(j, v, c);
                                // The bound is checked on the value after it has been stored. For
                                // colours, flags of enum type and the like, this branch is not
                                // compiled.
                                if constexpr (std::is_arithmetic_v<M>)
                                    if (bound) detail::CheckBounded(v, *bound, c);
                            },
                            bound ? bound->Describe() : std::string()});
}
}  // namespace

}  // namespace eng

BB_REGISTER_TYPES(RegisterRenderTypes) {
    using namespace eng;
    Registry::Component<SpriteRenderer>("SpriteRenderer")
        .Field<int>("sortingOrder", &Renderer::sortingOrder)
        .Field("shape", &SpriteRenderer::shape)
        .Field("sprite", &SpriteRenderer::sprite)
        .Field("color", &SpriteRenderer::color)
        .Field("size", &SpriteRenderer::size, NonNegative())
        .Field("thickness", &SpriteRenderer::thickness, NonNegative());
    Registry::Component<TextMesh>("TextMesh")
        .Field<int>("sortingOrder", &Renderer::sortingOrder)
        .Field("text", &TextMesh::text)
        .Field("color", &TextMesh::color)
        .Field("fontSize", &TextMesh::fontSize, Positive(100))
        .Field("alignment", &TextMesh::alignment)
        .Field("bold", &TextMesh::bold)
        .Field("maxWidth", &TextMesh::maxWidth, NonNegative());
    Registry::Component<TrailRenderer>("TrailRenderer")
        .Field<int>("sortingOrder", &Renderer::sortingOrder)
        .Field("time", &TrailRenderer::time, InRange(0, 10))
        .Field("startWidth", &TrailRenderer::startWidth, NonNegative())
        .Field("endWidth", &TrailRenderer::endWidth, NonNegative())
        .Field("startColor", &TrailRenderer::startColor)
        .Field("endColor", &TrailRenderer::endColor)
        .Field("emitting", &TrailRenderer::emitting)
        .Field("minVertexDistance", &TrailRenderer::minVertexDistance, NonNegative());
    Registry::Component<LineRenderer>("LineRenderer")
        .Field<int>("sortingOrder", &Renderer::sortingOrder)
        .Field("positions", &LineRenderer::positions)
        .Field("startWidth", &LineRenderer::startWidth, NonNegative())
        .Field("endWidth", &LineRenderer::endWidth, NonNegative())
        .Field("startColor", &LineRenderer::startColor)
        .Field("endColor", &LineRenderer::endColor)
        .Field("useWorldSpace", &LineRenderer::useWorldSpace);
    // This registration must stay ahead of the MainField calls below, which add to the entry it
    // creates.
    Registry::Component<ParticleSystem>("ParticleSystem")
        .Field<int>("sortingOrder", &Renderer::sortingOrder)
        .Field("playOnAwake", &ParticleSystem::playOnAwake)
        .Field("burstCount", &ParticleSystem::burstCount, InRange(0, 10000))
        .Field("rateOverTime", &ParticleSystem::rateOverTime, InRange(0, 100000))
        .Field("particleShape", &ParticleSystem::particleShape);
    using MM = ParticleSystem::MainModule;
    MainField("startColor", &MM::startColor);
    // The bound covers loaded data; code can still set `main.duration` directly, which is why
    // Simulate has its own floor.
    MainField("duration", &MM::duration, Positive());
    MainField("loop", &MM::loop);
    MainField("startLifetime", &MM::startLifetime, Positive(600));
    MainField("startSpeed", &MM::startSpeed);
    MainField("startSize", &MM::startSize, NonNegative());
    MainField("gravityModifier", &MM::gravityModifier);
    MainField("stopAction", &MM::stopAction);
    MainField("useUnscaledTime", &MM::useUnscaledTime);
    MainField("maxParticles", &MM::maxParticles, InRange(0, 100000));
    Registry::Component<ScaleCurveAnimation>("ScaleCurveAnimation")
        .Field("curve", &ScaleCurveAnimation::curve)
        .Field("duration", &ScaleCurveAnimation::duration, Positive())
        .Field("loop", &ScaleCurveAnimation::loop);
}
