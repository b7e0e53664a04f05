/*
 * Animates material alpha and colour through coroutines, drives a light's intensity from game time
 * and toggles an emission keyword. Both twinkles follow one course: zero the timer, wait a frame,
 * evaluate the curve at timer / Duration each frame, then write the rest colours back.
 * AlphaTwinkle relies on Awake having filled matList before a twinkle starts, while ColorTwinkle
 * walks meshList afresh for each write and starts and stops with its enabled state.
 */
#include "effects/twinkle_effects.h"

#include <utility>

#include "engine/assets/data.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"

// ---- AlphaTwinkle -------------------------------------------------------------------------

void AlphaTwinkle::Awake() {
    matList.clear();
    if (!meshRoot) return;
    std::vector<eng::MeshRenderer*> renderers;
    meshRoot->gameObject()->GetComponentsInChildren<eng::MeshRenderer>(renderers, false);
    for (eng::MeshRenderer* r : renderers) {
        eng::Material* m = r->material();
        // The colour is captured before a twinkle has touched it, so it stays the right value to
        // restore even when StartTwinkle interrupts a half-finished fade.
        if (m) matList.push_back({m->color, m});
    }
}

void AlphaTwinkle::StartTwinkle(std::function<void()> postAction) {
    // Both coroutines would otherwise share timer and advance it twice per frame.
    StopAllCoroutines();
    StartCoroutine(CoAlphaTwinkle(std::move(postAction)));
}

eng::Coroutine AlphaTwinkle::CoAlphaTwinkle(std::function<void()> postAction) {
    timer = 0;
    co_await eng::WaitForNextFrame{};
    while (timer < Duration) {
        float alpha = animationCurve.Evaluate(timer / Duration);
        // Stepping after the curve is read puts the first sample at 0. With Duration 0.2 and steps
        // of 0.08 the samples fall at 0, 0.4 and 0.8; the timer then reaches 0.24 and the loop
        // ends, so the curve is not evaluated at 1.
        timer += eng::Time::deltaTime();
        for (const MatProperty& p : matList)
            if (eng::Material* m = p.material.get())
                m->color = {p.originalColor.r, p.originalColor.g, p.originalColor.b, alpha};
        co_await eng::WaitForNextFrame{};
    }
    for (const MatProperty& p : matList)
        if (eng::Material* m = p.material.get()) m->color = p.originalColor;
    // The follow-up sees the restored colours; an empty function is skipped.
    if (postAction) postAction();
}

// ---- ColorTwinkle -------------------------------------------------------------------------

void ColorTwinkle::OnEnable() {
    StartCoroutine(CoColorTwinkle());
}

void ColorTwinkle::OnDisable() {
    // Stopped before Reset, so that the coroutine cannot write a blended colour over the rest
    // colour.
    StopAllCoroutines();
    Reset();
}

void ColorTwinkle::Reset() {
    SetMainColor(originalColor);
    SetEnabled(false);
}

void ColorTwinkle::SetMainColor(eng::Color color) {
    for (const auto& ref : meshList)
        if (eng::SkinnedMeshRenderer* r = ref.get())
            for (eng::Material* m : r->materials())
                if (m) m->color = color;
}

eng::Coroutine ColorTwinkle::CoColorTwinkle() {
    timer = 0;
    co_await eng::WaitForNextFrame{};
    while (timer < Duration) {
        float t = animationCurve.Evaluate(timer / Duration);
        SetMainColor(eng::Color::Lerp(originalColor, dstColor, eng::Mathf::Clamp01(t)));
        timer += eng::Time::deltaTime();
        co_await eng::WaitForNextFrame{};
    }
    Reset();
}

// ---- LightIntensityShakePingPong ----------------------------------------------------------

void LightIntensityShakePingPong::Start() {
    myLight = GetComponent<eng::Light>();
}

void LightIntensityShakePingPong::Update() {
    eng::Light* light = myLight.get();
    // Written as a negated comparison so that a NaN duration is rejected too.
    if (!light || !(duration > 0)) return;
    // With duration 8 the intensity is 3 at 3 s, 8 at 8 s, 5 at 11 s and 0 again at 16 s.
    light->intensity = eng::Mathf::PingPong(eng::Time::time(), duration);
}

// ---- GateEmissionController ---------------------------------------------------------------

void GateEmissionController::Awake() {
    SetMatEmission(false);
}

void GateEmissionController::SetMatEmission(bool isOn) {
    eng::MeshRenderer* mesh = targetMesh.get();
    if (!mesh) return;
    for (eng::Material* m : mesh->materials()) {
        if (!m) continue;
        if (isOn)
            m->EnableKeyword("_EMISSION");
        else
            m->DisableKeyword("_EMISSION");
    }
}

BB_REGISTER_TYPES(RegisterTwinkleEffects) {
    eng::Registry::Component<AlphaTwinkle>("AlphaTwinkle")
        .Field("Duration", &AlphaTwinkle::Duration, eng::Positive())
        .Field("animationCurve", &AlphaTwinkle::animationCurve)
        .Field("meshRoot", &AlphaTwinkle::meshRoot);
    eng::Registry::Component<ColorTwinkle>("ColorTwinkle")
        .Field("meshList", &ColorTwinkle::meshList)
        .Field("originalColor", &ColorTwinkle::originalColor)
        .Field("dstColor", &ColorTwinkle::dstColor)
        .Field("Duration", &ColorTwinkle::Duration, eng::Positive())
        .Field("animationCurve", &ColorTwinkle::animationCurve);
    eng::Registry::Component<LightIntensityShakePingPong>("LightIntensityShakePingPong")
        .Field("duration", &LightIntensityShakePingPong::duration, eng::Positive());
    eng::Registry::Component<GateEmissionController>("GateEmissionController")
        .Field("targetMesh", &GateEmissionController::targetMesh)
        .Method("SetMatEmission", &GateEmissionController::SetMatEmission);
}
