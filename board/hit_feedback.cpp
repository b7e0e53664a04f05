/*
 * Starts, thins out and ends the camera shake and the bonus pops, and tells the aim where the
 * camera rests. The functions that start an effect go through `Active`, so they obey `enabled`.
 * Cleanup and the camera readings use `Instance` directly and therefore still work once the
 * feedback is switched off. Each function copes with a scene that has no feedback set.
 */
#include "board/hit_feedback.h"

#include <cmath>
#include <vector>

#include "core/scene_extension.h"
#include "engine/core/game_object.h"
#include "engine/render/render.h"
#include "ui/data_save_manager.h"

HitFeedback* HitFeedback::Active() {
    HitFeedback* f = Instance();
    return f && f->enabled ? f : nullptr;
}

void HitFeedback::BrickBroken() {
    HitFeedback* f = Active();
    if (!f || DataSaveManager::IsReducedMotion()) return;
    PositionShakeRandom* s = f->shake.get();
    if (!s || s->curShake) return;
    // Copied at every start, so a changed designer value takes effect with the next shake.
    s->intensity = f->shakeIntensity;
    s->duration = f->shakeDuration;
    s->ShakeRandom();
}

void HitFeedback::BonusTaken(eng::Vector3 position) {
    HitFeedback* f = Active();
    if (!f || !f->popTemplate) return;
    eng::GameObject* pop =
        eng::Instantiate(f->popTemplate, eng::Vector3(position.x, position.y, -1.0f),
                         eng::Quaternion::identity(), f->transform());
    const float share = ParticleShare();
    if (!pop || share >= 1) return;
    std::vector<eng::ParticleSystem*> systems;
    pop->GetComponentsInChildren<eng::ParticleSystem>(systems, true);
    // The cut is made on the new instance, so the template keeps its full burst for the next pop.
    for (eng::ParticleSystem* ps : systems) ps->burstCount = FewerParticles(ps->burstCount, share);
}

void HitFeedback::ApplyMotion() {
    HitFeedback* f = Instance();
    if (!f || !DataSaveManager::IsReducedMotion()) return;
    if (PositionShakeRandom* s = f->shake.get()) s->StopShake();
}

float HitFeedback::ParticleShare() {
    if (!DataSaveManager::IsReducedMotion()) return 1.0f;
    HitFeedback* f = Instance();
    return f ? f->reducedParticleShare : 0.3f;
}

int HitFeedback::FewerParticles(int count, float share) {
    if (count <= 0 || share >= 1) return count;
    // Rounding up keeps a small burst visible: 10 particles at 0.25 give 3, and 1 at 0.3 still
    // gives 1. Only a share of 0 brings a positive count down to 0.
    return static_cast<int>(std::ceil(static_cast<float>(count) * share));
}

eng::Transform* HitFeedback::EffectParent() {
    HitFeedback* f = Instance();
    return f ? f->transform() : nullptr;
}

void HitFeedback::Clear() {
    HitFeedback* f = Instance();
    if (!f) return;
    SceneExtension::ClearChildren(f->transform());
    if (PositionShakeRandom* s = f->shake.get()) s->StopShake();
}

eng::Vector3 HitFeedback::CameraAtRest(const eng::Camera& cam) {
    HitFeedback* f = Instance();
    PositionShakeRandom* s = f ? f->shake.get() : nullptr;
    eng::Transform* t = cam.transform();
    // The stored rest is a local position, so it equals the world position only for a camera
    // without a parent, and it applies only if the shake moves this very transform. In the other
    // cases the current offset is subtracted instead.
    if (!s || s->transform() != t || t->parent()) return t->position() - ShakeOffset();
    return s->RestLocalPosition();
}

eng::Vector3 HitFeedback::ShakeOffset() {
    HitFeedback* f = Instance();
    PositionShakeRandom* s = f ? f->shake.get() : nullptr;
    return s ? s->Offset() : eng::Vector3::zero();
}
