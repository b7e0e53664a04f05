#include "effects/effects_showcase.h"

#include <cstdio>
#include <cstring>

#include "engine/assets/data.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"

// Advances `clock` by the frame's step and keeps the remainder, so the rhythm does not drift. With
// period 1.5, a clock of 1.4 and a step of 0.2 give 1.6: true, and 0.1 stays. A long frame that
// brings the clock to 4 removes two whole periods, leaves 1 and still reports true once. The
// negated test also turns away a NaN period.
bool EffectsShowcase::Due(float& clock, float period) const {
    if (!(period > 0)) return false;
    clock += eng::Time::deltaTime();
    if (clock < period) return false;
    clock -= period * static_cast<float>(static_cast<int>(clock / period));
    return true;
}

// Records the poses that the restarts and the rush home return to, so it has to run before
// anything moves these objects.
void EffectsShowcase::Start() {
    if (puck) puckHome_ = puck->transform()->position();
    if (spin && spin->targetTransform) spinHome_ = spin->targetTransform->localRotation();
}

void EffectsShowcase::KnockBack() {
    if (!puck || !pusher) return;
    // The callback runs later, when the punch has ended, so it captures copies and not `this`.
    // `back` is tested again at that moment, because the component may be gone by then.
    eng::Ref<Rush2Destination> back = puckReturn;
    eng::Vector3 home = puckHome_;
    puck->StartPunchedAway(pusher.get(), 1.0f, nullptr, [back, home] {
        if (back) back->StartRush(home, nullptr);
    });
}

void EffectsShowcase::Update() {
    if (Due(shakeClock_, shakePeriod) && positionShake) positionShake->ShakeRandom();
    const double now = eng::Time::timeAsDouble();
    if (Due(twinkleClock_, twinklePeriod) && alphaTwinkle && twinkleStarts_.TryStart(now))
        alphaTwinkle->StartTwinkle(nullptr);
    if (Due(flashClock_, flashPeriod) && colorTwinkle && flashStarts_.TryStart(now))
        colorTwinkle->SetEnabled(true);
    if (Due(gateClock_, gatePeriod) && gate) {
        gateOn_ = !gateOn_;
        gate->SetMatEmission(gateOn_);
    }
    if (Due(punchClock_, punchPeriod)) KnockBack();
    if (lightDriven_ && light && lightWave && lightWave->duration > 0) {
        lightClock_ += eng::Time::deltaTime();
        light->intensity = eng::Mathf::PingPong(lightClock_, lightWave->duration);
    }
    if (BloodAnimEffect* v = vignette.get()) {
        const float now = v->CurrentValue();
        if (vignettePending_ && (!v->enabled() || now < vignetteLast_)) StartVignetteAgain();
        vignetteLast_ = v->CurrentValue();
    }
    if (light && lightLabel) {
        // The label's text is written only when it changes (no allocation in a steady frame).
        char text[sizeof lightText_];
        std::snprintf(text, sizeof text, "light %.2f", static_cast<double>(light->intensity));
        if (std::strcmp(text, lightText_) != 0) {
            std::memcpy(lightText_, text, sizeof text);
            lightLabel->text = text;
        }
    }
}

void EffectsShowcase::RestartSpinShake() {
    // The rotation is reset while the component is disabled, between its old run and its new one,
    // so the new spin begins from `spinHome_`.
    if (Rotation* r = spin.get()) {
        r->SetEnabled(false);
        if (eng::Transform* t = r->targetTransform.get()) t->SetLocalRotation(spinHome_);
        r->SetEnabled(true);  // spins on from the start, with its first step at once
    }
    if (PositionShakeRandom* s = positionShake.get()) {
        s->StopShake();
        s->ShakeRandom();
    }
    // Zeroed even when there is no shake component; the next automatic shake is then a full period
    // away.
    shakeClock_ = 0;
}

void EffectsShowcase::RestartTremble() {
    if (RotationShakeRandom* t = tremble.get()) {
        t->SetEnabled(false);
        // Back at rest (the trembling angle at 0, where every burst ends), then a burst begins.
        eng::Vector3 e = t->transform()->eulerAngles();
        // Only the trembling axis is cleared; the other two angles keep their current values, so
        // the object's facing survives the restart.
        if (t->rotationAxis == eng::Axis::X) e.x = 0;
        if (t->rotationAxis == eng::Axis::Y) e.y = 0;
        if (t->rotationAxis == eng::Axis::Z) e.z = 0;
        t->transform()->SetEulerAngles(e);
        t->SetEnabled(true);
    }
}

void EffectsShowcase::RestartAlpha() {
    if (!alphaTwinkle || !twinkleStarts_.TryStart(eng::Time::timeAsDouble())) return;
    alphaTwinkle->StartTwinkle(nullptr);
    twinkleClock_ = 0;
}

void EffectsShowcase::RestartFlash() {
    ColorTwinkle* c = colorTwinkle.get();
    if (!c || !flashStarts_.TryStart(eng::Time::timeAsDouble())) return;
    c->SetEnabled(false);  // back to the rest colour
    c->SetEnabled(true);
    flashClock_ = 0;
}

void EffectsShowcase::RestartGlow() {
    // The stored state must match the emission set here, since Update toggles it: the next due
    // tick then switches the glow off.
    gateOn_ = true;
    if (gate) gate->SetMatEmission(true);
    gateClock_ = 0;
}

void EffectsShowcase::RestartKnockBack() {
    if (puckReturn) puckReturn->SetEnabled(false);  // no rush home from the last knock-back
    // Must come before KnockBack, because the punch takes its starting point from the puck's
    // current position. Starting the new punch also stops an unfinished one, whose callback then
    // never sends the puck home.
    if (puck) puck->transform()->SetPosition(puckHome_);
    KnockBack();
    punchClock_ = 0;
}

void EffectsShowcase::RestartLight() {
    // Disabled before the clock and intensity are zeroed, leaving Update to write the swell from
    // 0.
    if (lightWave) lightWave->SetEnabled(false);
    lightDriven_ = true;
    lightClock_ = 0;
    if (light) light->intensity = 0;
}

void EffectsShowcase::RestartVignette() {
    BloodAnimEffect* v = vignette.get();
    if (!v) return;
    // Dropping back to the rest is safe while the swell falls or rests; on its way up or at its
    // peak it would make a flash of the whole screen, so the restart waits for the fall.
    const float now = v->CurrentValue();
    constexpr float kAtRest = 1e-3f;
    if (!v->enabled() || now < vignetteLast_ || now <= v->RestValue() + kAtRest)
        StartVignetteAgain();
    else
        vignettePending_ = true;
}

void EffectsShowcase::StartVignetteAgain() {
    vignettePending_ = false;
    BloodAnimEffect* v = vignette.get();
    v->SetEnabled(false);  // restores the authored values
    v->SetEnabled(true);   // the first pass, from its first value
    vignetteLast_ = v->CurrentValue();
}

BB_REGISTER_TYPES(RegisterEffectsShowcase) {
    // Flash safety (effects/flash_safety.h): a twinkle or a flash each period, three a second
    // at most; the glow switches each period, so it flashes once in two.
    const eng::Bound kOneFlash = eng::AtLeast(0.34), kHalfAFlash = eng::AtLeast(0.17);
    eng::Registry::Component<EffectsShowcase>("EffectsShowcase")
        .Field("spin", &EffectsShowcase::spin)
        .Field("positionShake", &EffectsShowcase::positionShake)
        .Field("shakePeriod", &EffectsShowcase::shakePeriod, eng::Positive())
        .Field("tremble", &EffectsShowcase::tremble)
        .Field("alphaTwinkle", &EffectsShowcase::alphaTwinkle)
        .Field("twinklePeriod", &EffectsShowcase::twinklePeriod, kOneFlash)
        .Field("colorTwinkle", &EffectsShowcase::colorTwinkle)
        .Field("flashPeriod", &EffectsShowcase::flashPeriod, kOneFlash)
        .Field("gate", &EffectsShowcase::gate)
        .Field("gatePeriod", &EffectsShowcase::gatePeriod, kHalfAFlash)
        .Field("puck", &EffectsShowcase::puck)
        .Field("puckReturn", &EffectsShowcase::puckReturn)
        .Field("pusher", &EffectsShowcase::pusher)
        .Field("punchPeriod", &EffectsShowcase::punchPeriod, eng::Positive())
        .Field("light", &EffectsShowcase::light)
        .Field("lightWave", &EffectsShowcase::lightWave)
        .Field("lightLabel", &EffectsShowcase::lightLabel)
        .Field("vignette", &EffectsShowcase::vignette)
        .Method("RestartSpinShake", &EffectsShowcase::RestartSpinShake)
        .Method("RestartTremble", &EffectsShowcase::RestartTremble)
        .Method("RestartAlpha", &EffectsShowcase::RestartAlpha)
        .Method("RestartFlash", &EffectsShowcase::RestartFlash)
        .Method("RestartGlow", &EffectsShowcase::RestartGlow)
        .Method("RestartKnockBack", &EffectsShowcase::RestartKnockBack)
        .Method("RestartLight", &EffectsShowcase::RestartLight)
        .Method("RestartVignette", &EffectsShowcase::RestartVignette);
}
