// Drives the effect components of the effects scene so that a viewer sees them at work without
// touching anything, and starts any of them again from its beginning on request.
//
// On its own it requests a position shake, an alpha twinkle, a colour flash, an emission switch
// and a knock-back (followed by a rush back to the start) at fixed periods of game time, and
// writes the light's intensity into a label. The spin, the tremble, the light's swell and the
// vignette's slow swell loop by themselves.
//
// The Restart methods (wired to the effects' label buttons in the scene) start one effect again
// from its beginning: the effect is put back to its state at the start and begins at once, and
// the period that repeats it starts counting from there.
// - spin + shake: the spinning object turns back to its starting orientation and spins on from
//   there; a shake under way is stopped and a new one begins.
// - tremble: the trembling angle goes back to 0 (its rest) and a burst begins.
// - alpha, flash: a new twinkle or flash begins (one under way is cut short), unless three
//   began within the last second: each flashes once, and nothing flashes more than three
//   times a second, however fast the taps come.
// - glow: the glow switches on, to switch off after one period.
// - knock-back: a rush under way is stopped, the puck is put back where it started and knocked
//   back again.
// - light: the swell starts again from 0; from then on the showcase drives it with the wave of
//   `lightWave` (whose own clock, the game's time, cannot be set back).
// - vignette: the swell starts again with its first pass. It covers the whole screen, so it is
//   never cut short on its way up or at its peak, which would flash the screen: there the
//   restart waits until the swell falls (or rests), and begins then.
// Every reference is optional; a missing one skips its effect. Periods of 0 or less switch
// their effect's repetition off (data cannot set them: its periods are bounded so that no
// effect flashes more than three times a second, docs/data.md).
#pragma once

#include "effects/flash_safety.h"
#include "effects/motion_effects.h"
#include "effects/post_effects.h"
#include "effects/rotation_effects.h"
#include "effects/shake_effects.h"
#include "effects/twinkle_effects.h"
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"

class EffectsShowcase : public eng::Behaviour {
  public:
    eng::Ref<Rotation> spin;
    eng::Ref<PositionShakeRandom> positionShake;
    float shakePeriod = 1.5f;
    eng::Ref<RotationShakeRandom> tremble;
    eng::Ref<AlphaTwinkle> alphaTwinkle;
    float twinklePeriod = 1.2f;
    eng::Ref<ColorTwinkle> colorTwinkle;
    float flashPeriod = 1.0f;
    eng::Ref<GateEmissionController> gate;
    float gatePeriod = 1.0f;
    eng::Ref<PunchAway> puck;
    eng::Ref<Rush2Destination> puckReturn;
    eng::Ref<eng::GameObject> pusher;
    float punchPeriod = 2.0f;
    eng::Ref<eng::Light> light;
    eng::Ref<LightIntensityShakePingPong> lightWave;
    /// Shows "light" and the light's intensity.
    eng::Ref<eng::Text> lightLabel;
    eng::Ref<BloodAnimEffect> vignette;

    void Start() override;
    void Update() override;

    void RestartSpinShake();
    void RestartTremble();
    void RestartAlpha();
    void RestartFlash();
    void RestartGlow();
    void RestartKnockBack();
    void RestartLight();
    void RestartVignette();

  private:
    /// True when a period of `period` seconds has ended in this frame's step.
    bool Due(float& clock, float period) const;
    void KnockBack();
    float shakeClock_ = 0, twinkleClock_ = 0, flashClock_ = 0, gateClock_ = 0, punchClock_ = 0;
    // The twinkle's and the flash's starts, by period or by tap: three a second at most.
    flash_safety::FlashBudget twinkleStarts_, flashStarts_;
    bool gateOn_ = false;
    eng::Vector3 puckHome_{};  // where the puck rushes back to after every knock-back
    eng::Quaternion spinHome_{};
    // After a restart of the light: the showcase drives its swell from this clock.
    bool lightDriven_ = false;
    float lightClock_ = 0;
    char lightText_[32] = {};
    /// Starts the vignette's first pass now.
    void StartVignetteAgain();
    // A vignette restart that waits for the swell to fall, and the value of the last frame.
    bool vignettePending_ = false;
    float vignetteLast_ = 0;
};
