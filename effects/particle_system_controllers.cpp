/*
 * Turns the stopping of a particle system into an action on an object: return to the pool,
 * deactivation, destruction or a designer event. Each component's Start arms the system on its own
 * object through ArmStopCallback, and the engine's later call to OnParticleSystemStopped does the
 * work. The shared helpers accept null, so a failed parent lookup can be handed straight on to
 * them. The loop component closes a cycle: switching looping off lets the effect die out, and the
 * stop call that follows switches looping on again before the pool gets the object.
 */
#include "effects/particle_system_controllers.h"

#include <string>

#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/render/render.h"
#include "engine/services/object_pool.h"

namespace {

// Switches the stop action of the system on `self`'s object to notifying its components.
void ArmStopCallback(eng::Behaviour* self, const char* type) {
    auto* ps = self->GetComponent<eng::ParticleSystem>();
    if (!ps) {
        eng::Debug::LogWarning(std::string(type) + " on \"" + self->gameObject()->name() +
                               "\" has no ParticleSystem on its object; it never acts");
        return;
    }
    ps->main.stopAction = eng::ParticleSystemStopAction::Callback;
}

// Logs and returns null when the object sits at the top of the hierarchy. `type` and `action` only
// fill in the message.
eng::GameObject* ParentObject(eng::Behaviour* self, const char* type, const char* action) {
    eng::Transform* p = self->transform()->parent();
    if (!p) {
        eng::Debug::LogError(std::string(type) + " on \"" + self->gameObject()->name() +
                             "\": " + action + " needs a parent object, and it has none");
        return nullptr;
    }
    return p->gameObject();
}

void ReturnToPool(eng::GameObject* go) {
    if (!go) return;
    // Without a pool the object is left as it is, and nothing is logged.
    if (eng::ObjectPool* pool = eng::ObjectPool::GetOrCreate()) pool->Return(go);
}

void Deactivate(eng::GameObject* go) {
    if (go) go->SetActive(false);
}

// `fn` is a plain function pointer, so the lambdas passed in cannot capture; `value` carries their
// setting instead.
void ForEachSystem(eng::GameObject* root, void (*fn)(eng::ParticleSystem*, bool), bool value) {
    if (!eng::IsAlive(root)) return;
    std::vector<eng::ParticleSystem*> systems;
    // The systems are gathered before any is changed, so what `fn` does cannot disturb the search.
    root->GetComponentsInChildren(systems, true);
    for (eng::ParticleSystem* ps : systems) fn(ps, value);
}

}  // namespace

// ---- ParticleSystemController -------------------------------------------------------------

void ParticleSystemController::Start() {
    // A root chosen by the designer is kept; only an unset one falls back to the component's own
    // object.
    if (!psRoot) psRoot = gameObject();
    ArmStopCallback(this, "ParticleSystemController");
}

void ParticleSystemController::OnParticleSystemStopped() {
    eng::GameObject* root = psRoot.get();
    if (!root) return;
    // There is no default case, so a stored number outside the enum does nothing.
    switch (psCallbackType) {
        case CallbackType::Despawn:
            ReturnToPool(root);
            break;
        case CallbackType::Disable:
            Deactivate(root);
            break;
        case CallbackType::Destroy:
            // Destruction goes through the scene that holds the root; a root without a scene is
            // left alone.
            if (eng::Scene* s = root->scene()) s->Destroy(root);
            break;
    }
}

// ---- ParticleSystemCallbackController -----------------------------------------------------

void ParticleSystemCallbackController::Start() {
    ArmStopCallback(this, "ParticleSystemCallbackController");
}

void ParticleSystemCallbackController::OnParticleSystemStopped() {
    callback.Invoke();
}

// ---- ParticleSystemLoopController ---------------------------------------------------------

void ParticleSystemLoopController::Start() {
    ArmStopCallback(this, "ParticleSystemLoopController");
}

void ParticleSystemLoopController::OnParticleSystemStopped() {
    // The parent is looked up before the log line so that the line can name it. With no parent, an
    // error is logged first and this line then says "nothing".
    eng::GameObject* parent = ParentObject(this, "ParticleSystemLoopController", "despawning");
    eng::Debug::Log("ParticleSystemLoopController OnParticleSystemStopped() " +
                    gameObject()->name() + ", despawn " + (parent ? parent->name() : "nothing"));
    if (!parent) return;
    // Looping must be back on before the return. Otherwise the next user of the pooled object
    // would get systems whose loop flag is still false from the last ending.
    SetParticlSystemLoopStatus(parent, true);
    ReturnToPool(parent);
}

void ParticleSystemLoopController::SetParticlSystemLoopStatus(eng::GameObject* root, bool isLoop) {
    ForEachSystem(
        root,
        [](eng::ParticleSystem* ps, bool loop) {
            ps->main.loop = loop;
            // StopEmitting lets live particles play out, so the stop call that leads to the pool
            // return comes after the last one has gone. Passing true only sets the flag and starts
            // nothing here.
            if (!loop) ps->Stop(true, eng::ParticleSystemStopBehavior::StopEmitting);
        },
        isLoop);
}

// Changes only the flag: systems already playing or stopped stay so.
void ParticleSystemLoopController::SetParticleSystemPlayOnAwake(eng::GameObject* root,
                                                                bool playOnAwake) {
    ForEachSystem(
        root, [](eng::ParticleSystem* ps, bool value) { ps->playOnAwake = value; }, playOnAwake);
}

// ---- ParticleSystemStopped ----------------------------------------------------------------

void ParticleSystemStopped::Start() {
    ArmStopCallback(this, "ParticleSystemStopped");
}

void ParticleSystemStopped::OnParticleSystemStopped() {
    constexpr const char* kType = "ParticleSystemStopped";
    // The parent is looked up only in the two parent cases, so the self cases work without a
    // parent and log no error.
    switch (psCallbackType) {
        case PsCallbackType::DespawnParent:
            ReturnToPool(ParentObject(this, kType, "DespawnParent"));
            break;
        case PsCallbackType::DespawnSelf:
            ReturnToPool(gameObject());
            break;
        case PsCallbackType::DisableParent:
            Deactivate(ParentObject(this, kType, "DisableParent"));
            break;
        case PsCallbackType::DisableSelf:
            Deactivate(gameObject());
            break;
    }
}

// ---- data ---------------------------------------------------------------------------------

namespace eng {
// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. The numbers are written by hand and must match the enum's values; a new enumerator
// needs a row here.
const std::vector<std::pair<const char*, int>>& EnumNames<CallbackType>::names() {
    static const std::vector<std::pair<const char*, int>> table{
        {"Despawn", 0}, {"Disable", 1}, {"Destroy", 2}};
    return table;
}
// Same rule as the table above: for example, 2 must stay paired with "DisableParent".
const std::vector<std::pair<const char*, int>>& EnumNames<PsCallbackType>::names() {
    static const std::vector<std::pair<const char*, int>> table{
        {"DespawnParent", 0}, {"DespawnSelf", 1}, {"DisableParent", 2}, {"DisableSelf", 3}};
    return table;
}
}  // namespace eng

// Field names are given as text beside the member pointers, so renaming a member does not rename
// the registered field. The loop component has no designer fields and registers its type alone.
BB_REGISTER_TYPES(RegisterParticleSystemHooks) {
    eng::Registry::Component<ParticleSystemController>("ParticleSystemController")
        .Field("psCallbackType", &ParticleSystemController::psCallbackType)
        .Field("psRoot", &ParticleSystemController::psRoot);
    eng::Registry::Component<ParticleSystemCallbackController>("ParticleSystemCallbackController")
        .Field("callback", &ParticleSystemCallbackController::callback);
    eng::Registry::Component<ParticleSystemLoopController>("ParticleSystemLoopController");
    eng::Registry::Component<ParticleSystemStopped>("ParticleSystemStopped")
        .Field("psCallbackType", &ParticleSystemStopped::psCallbackType);
}
