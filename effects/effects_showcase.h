// Drives the effect components of the effects scene so that a viewer sees them at work without
// touching anything: it requests a position shake, an alpha twinkle, a colour flash, an
// emission switch and a knock-back (followed by a rush back to the start) at fixed periods of
// game time, and writes the light's intensity into a label. Every reference is optional; a
// missing one skips its effect. Periods of 0 or less switch their effect off.
#pragma once

#include "effects/motion_effects.h"
#include "effects/shake_effects.h"
#include "effects/twinkle_effects.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/render/render.h"

class EffectsShowcase : public eng::Behaviour {
  public:
    eng::Ref<PositionShakeRandom> positionShake;
    float shakePeriod = 1.5f;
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
    eng::Ref<eng::TextMesh> lightLabel;

    void Start() override;
    void Update() override;

  private:
    /// True when a period of `period` seconds has ended in this frame's step.
    bool Due(float& clock, float period) const;
    float shakeClock_ = 0, twinkleClock_ = 0, flashClock_ = 0, gateClock_ = 0, punchClock_ = 0;
    bool gateOn_ = false;
    eng::Vector3 puckHome_{};  // where the puck rushes back to after every knock-back
};
