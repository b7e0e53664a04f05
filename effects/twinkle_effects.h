// Colour, alpha and light twinkles.
//
// Every change goes to the renderers' own material instances (`MeshRenderer::materials()`,
// made on first touch), never to the shared material assets. Twinkle timers run on game time.
#pragma once

#include <functional>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/coroutine.h"
#include "engine/core/curve.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/render/light.h"
#include "engine/render/material.h"

/// Fades the alpha of every material under `meshRoot` along a curve, on request, then writes
/// the recorded colours back and runs the follow-up. The materials are recorded once, when the
/// component is created: the first material instance of every mesh renderer on `meshRoot` and
/// its descendants whose object is active then. A new `StartTwinkle` cuts a running twinkle
/// short (its follow-up never runs; the colours stay as they are until the new one ends).
class AlphaTwinkle : public eng::Behaviour {
  public:
    struct MatProperty {
        eng::Color originalColor;
        eng::Ref<eng::Material> material;
    };

    /// Length of one twinkle in seconds of game time.
    float Duration = 0.2f;
    /// Alpha over the normalised time of the twinkle.
    eng::AnimationCurve animationCurve;
    eng::Ref<eng::Transform> meshRoot;
    std::vector<MatProperty> matList;
    float timer = 0.0f;

    void Awake() override;
    /// Stops every sequence of the component, then starts one twinkle.
    void StartTwinkle(std::function<void()> postAction);
    /// Waits a frame, then each frame while timer < Duration: alpha = curve(timer / Duration)
    /// (the time before this frame's step), timer grows by the step, and every material gets
    /// its recorded colour with that alpha. At the end the recorded colours are written back.
    eng::Coroutine CoAlphaTwinkle(std::function<void()> postAction);
};

/// Flashes the materials of a list of skinned meshes from `originalColor` towards `dstColor`
/// each time it is enabled, then writes the rest colour back and switches itself off.
/// Switching it off mid-flash writes the rest colour at once.
class ColorTwinkle : public eng::Behaviour {
  public:
    std::vector<eng::Ref<eng::SkinnedMeshRenderer>> meshList;
    eng::Color originalColor = eng::Color::white();
    /// Target colour; channels above 1 are kept (high dynamic range).
    eng::Color dstColor = eng::Color::red();
    float Duration = 0.2f;
    /// Blend factor over the normalised time of the flash, clamped to [0, 1] when applied.
    eng::AnimationCurve animationCurve;
    float timer = 0.0f;

    void OnEnable() override;
    void OnDisable() override;
    /// Writes the rest colour, then switches the component off.
    void Reset();
    /// Sets the main colour of every material of every live renderer in `meshList`.
    void SetMainColor(eng::Color color);
    eng::Coroutine CoColorTwinkle();
};

/// Swells and fades the light on its object endlessly: intensity = the triangle wave of game
/// time with rise and fall of `duration` seconds each and peak `duration`. Without a light (or
/// with a `duration` of 0 or less, which has no wave) it does nothing.
class LightIntensityShakePingPong : public eng::Behaviour {
  public:
    float duration = 8.0f;
    eng::Ref<eng::Light> myLight;

    void Start() override;
    void Update() override;
};

/// Switches the "_EMISSION" keyword of a mesh's materials: off when created, then on request.
class GateEmissionController : public eng::Behaviour {
  public:
    eng::Ref<eng::MeshRenderer> targetMesh;

    void Awake() override;
    /// For every material instance of `targetMesh`, when it exists: enable (true) or disable
    /// the keyword "_EMISSION".
    void SetMatEmission(bool isOn);
};
