// A particle effect played wherever the player presses the screen.
//
// `TouchEffect` keeps one effect object, made from `clickEffectTemplate` on the first accepted
// press as a child of its own object, with start-on-activation switched off on every particle
// system of it (the effect plays only when told). Each press of the primary pointer that comes
// at least 0.1 s of real time after the last accepted one moves that object one unit in front
// of `topCamera`, under the pointer, and starts every particle system on it again; earlier
// presses are ignored. A system that is still emitting when told to start goes on with its
// current cycle (the engine's Play does not restart it), so press effects want a short
// emission. Real time is used throughout, so the effect works while the game is paused.
//
// When created, the component takes the main camera when `topCamera` is unset and marks its
// object to survive scene loads (scene roots only: on a child object it logs a warning and
// stays with its scene). If `topCamera` is gone at a press (its scene was replaced), the
// current main camera is used; with no camera at all the effect plays where it is.
#pragma once

#include "engine/assets/data.h"
#include "engine/core/camera.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

class TouchEffect : public eng::Behaviour {
  public:
    // Designer fields (scene data).
    eng::TemplateRef clickEffectTemplate = nullptr;
    eng::Ref<eng::Camera> topCamera;

    /// The one effect object, created on the first accepted press.
    eng::Ref<eng::GameObject> clickEffectInstance;
    /// Real seconds since the program started, of the last accepted press. Kept in double so
    /// that presses exactly 0.1 s apart are told apart correctly however long the game runs.
    double lastClickTime = 0;

    /// Presses closer together than this (real seconds) are ignored.
    static constexpr double kMinClickInterval = 0.1;
    /// Depth of the screen point converted to the world (the camera's near clipping distance;
    /// the orthographic camera maps x and y alike at every depth).
    static constexpr float kNearClipPlane = 0.3f;

    void Awake() override;
    void Update() override;

    /// Activates `psGroup`, then starts every particle system on it and below it. Does nothing
    /// for a null object.
    static void PlayParticalSystemGroup(eng::GameObject* psGroup);

  private:
    eng::GameObject* InstantiateEffetObject(eng::TemplateRef t);
    void SetEffectPosition(eng::GameObject* obj, eng::Vector3 pointerPosition);
    bool warnedNoTemplate_ = false;
};
