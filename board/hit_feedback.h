// Hit feedback: what the player sees of a hit, a break and a bonus taken, besides the sounds.
//
// `HitFeedback` is the scene's one feedback set (a component singleton) and pure presentation:
// it never changes the round, the score or the game's random draws. With `enabled`:
//   flash  a ball hit that a brick survives brightens the brick: its colour jumps
//          `flashStrength` of the way to white and returns linearly to the brick's colour over
//          `flashDuration` seconds; a new hit restarts it once a third of a second has passed
//          since it began, so a brick under a stream of balls flashes at most three times a
//          second (flash safety, effects/flash_safety.h). The brick keeps the flash's timer
//          itself, so a hit allocates nothing;
//   shake  a break shakes `shake` (the camera's `PositionShakeRandom`) by `shakeIntensity` for
//          `shakeDuration` seconds; a break while a shake is under way neither restarts nor
//          stacks it, so a burst of breaks stays within `shakeIntensity` and the camera ends
//          exactly at rest;
//   pop    a bonus circle taken plays `popTemplate` (a small particle burst) where it stood.
// Everything runs on game time and stands still while the pause panel has stopped time.
// Without the component, or with `enabled` false, a hit shows nothing of this.
//
// Reduced motion (the player's choice, `DataSaveManager::IsReducedMotion`): no shake and no
// flash at all, and the break effects and pops play `reducedParticleShare` of their particles
// (rounded up); `ApplyMotion`, run when the choice changes, ends a shake under way.
//
// The break effects and pops are children of the feedback object (scene roots without one);
// `Clear`, run by every new game, removes them and ends a shake with the camera at rest, so a
// restart shows nothing of the last game. The aim reads the camera's rest through
// `CameraAtRest`, so a shaken camera never moves the aim.
#pragma once

#include "core/singleton.h"
#include "effects/shake_effects.h"
#include "engine/assets/data.h"
#include "engine/core/camera.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"

class HitFeedback : public SingletonMono<HitFeedback> {
  public:
    // Designer fields (scene data).
    bool enabled = true;
    float flashDuration = 0.1f;
    float flashStrength = 0.6f;
    eng::Ref<PositionShakeRandom> shake;
    float shakeIntensity = 0.05f;
    float shakeDuration = 0.12f;
    eng::TemplateRef popTemplate = nullptr;
    /// Under reduced motion, the share of each burst's particles that a break or a pop plays.
    float reducedParticleShare = 0.3f;

    /// The registered feedback when it is enabled, else nullptr.
    static HitFeedback* Active();
    /// A brick broke: starts a shake unless one is under way.
    static void BrickBroken();
    /// A bonus circle was taken at `position`: plays the pop there.
    static void BonusTaken(eng::Vector3 position);
    /// Where break effects and pops go: the feedback object, or nullptr (scene roots).
    static eng::Transform* EffectParent();
    /// A new game: removes every effect under the feedback object and ends a shake.
    static void Clear();
    /// The motion choice changed: under reduced motion a shake under way ends, at rest.
    static void ApplyMotion();
    /// The share of a burst's particles to play now: 1, or `reducedParticleShare` under reduced
    /// motion (0.3 without a feedback set).
    static float ParticleShare();
    /// `count` particles times `share`, rounded up.
    static int FewerParticles(int count, float share);
    /// How far a shake has moved the camera from its rest (zero when idle or absent).
    static eng::Vector3 ShakeOffset();
    /// Where `cam` stands without the shake: the shake's rest, exactly (never the shaken
    /// position minus the offset, which can differ in the last bit).
    static eng::Vector3 CameraAtRest(const eng::Camera& cam);
};
