/*
 * Shows a particle effect at each accepted press, reusing a single instance. Update filters
 * presses by real time, creates the instance when there is none, moves it under the pointer and
 * then starts its particle systems.
 */
#include "effects/touch_effect.h"

#include <vector>

#include "effects/particle_system_controllers.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/render/render.h"

void TouchEffect::Awake() {
    if (!topCamera) topCamera = eng::Camera::main();
    if (transform()->parent()) {
        eng::Debug::LogWarning("TouchEffect on \"" + gameObject()->name() +
                               "\": only scene roots survive scene loads; it stays with its scene");
    } else {
        eng::DontDestroyOnLoad(gameObject());
    }
    // Counts creation as a press, so one within the first 0.1 s is ignored.
    lastClickTime = eng::Time::realtimeSinceStartupAsDouble();
}

void TouchEffect::Update() {
    if (!eng::Input::GetMouseButtonDown(0)) return;
    const double now = eng::Time::realtimeSinceStartupAsDouble();
    // Ignored presses leave lastClickTime alone, so rapid tapping still shows effects: of presses
    // at 0, 0.06 and 0.12 s, the third is accepted.
    if (now - lastClickTime < kMinClickInterval) return;
    lastClickTime = now;
    // Also true when an earlier instance was destroyed, in which case a new one is made.
    if (!clickEffectInstance) {
        if (!clickEffectTemplate) {
            if (!warnedNoTemplate_)
                eng::Debug::LogWarning("TouchEffect on \"" + gameObject()->name() +
                                       "\" has no clickEffectTemplate; presses show nothing");
            warnedNoTemplate_ = true;
            return;
        }
        clickEffectInstance = InstantiateEffetObject(clickEffectTemplate);
    }
    eng::GameObject* effect = clickEffectInstance.get();
    if (!effect) return;
    // Placed before playing, so new particles do not start at the previous press.
    SetEffectPosition(effect, eng::Input::mousePosition());
    PlayParticalSystemGroup(effect);
}

void TouchEffect::PlayParticalSystemGroup(eng::GameObject* psGroup) {
    if (!eng::IsAlive(psGroup)) return;
    // Activation comes first, because the systems are to be started on an active object.
    psGroup->SetActive(true);
    std::vector<eng::ParticleSystem*> systems;
    psGroup->GetComponentsInChildren(systems);
    for (eng::ParticleSystem* ps : systems) ps->Play(false);
}

eng::GameObject* TouchEffect::InstantiateEffetObject(eng::TemplateRef t) {
    // Being a child of this object, the effect survives scene loads along with it.
    eng::GameObject* go = eng::Instantiate(t, transform());
    ParticleSystemLoopController::SetParticleSystemPlayOnAwake(go, false);
    return go;
}

void TouchEffect::SetEffectPosition(eng::GameObject* obj, eng::Vector3 pointerPosition) {
    if (!topCamera) topCamera = eng::Camera::main();
    eng::Camera* cam = topCamera.get();
    if (!cam) return;
    eng::Vector3 world =
        cam->ScreenToWorldPoint({pointerPosition.x, pointerPosition.y, kNearClipPlane});
    // Only x and y come from the pointer; depth is set from the camera, so a camera at z = -10
    // puts the effect at z = -9.
    obj->transform()->SetPosition({world.x, world.y, cam->transform()->position().z + 1});
}

// The instance and the press time are working state and are not registered.
BB_REGISTER_TYPES(RegisterTouchEffect) {
    eng::Registry::Component<TouchEffect>("TouchEffect")
        .Field("clickEffectTemplate", &TouchEffect::clickEffectTemplate)
        .Field("topCamera", &TouchEffect::topCamera);
}
