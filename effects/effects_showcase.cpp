#include "effects/effects_showcase.h"

#include <cstdio>

#include "engine/assets/data.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"

bool EffectsShowcase::Due(float& clock, float period) const {
    if (!(period > 0)) return false;
    clock += eng::Time::deltaTime();
    if (clock < period) return false;
    clock -= period * static_cast<float>(static_cast<int>(clock / period));
    return true;
}

void EffectsShowcase::Start() {
    if (puck) puckHome_ = puck->transform()->position();
}

void EffectsShowcase::Update() {
    if (Due(shakeClock_, shakePeriod) && positionShake) positionShake->ShakeRandom();
    if (Due(twinkleClock_, twinklePeriod) && alphaTwinkle) alphaTwinkle->StartTwinkle(nullptr);
    if (Due(flashClock_, flashPeriod) && colorTwinkle) colorTwinkle->SetEnabled(true);
    if (Due(gateClock_, gatePeriod) && gate) {
        gateOn_ = !gateOn_;
        gate->SetMatEmission(gateOn_);
    }
    if (Due(punchClock_, punchPeriod) && puck && pusher) {
        eng::Ref<Rush2Destination> back = puckReturn;
        eng::Vector3 home = puckHome_;
        puck->StartPunchedAway(pusher.get(), 1.0f, nullptr, [back, home] {
            if (back) back->StartRush(home, nullptr);
        });
    }
    if (light && lightLabel) {
        char text[32];
        std::snprintf(text, sizeof text, "light %.2f", static_cast<double>(light->intensity));
        lightLabel->text = text;
    }
}

BB_REGISTER_TYPES(RegisterEffectsShowcase) {
    eng::Registry::Component<EffectsShowcase>("EffectsShowcase")
        .Field("positionShake", &EffectsShowcase::positionShake)
        .Field("shakePeriod", &EffectsShowcase::shakePeriod, eng::Positive())
        .Field("alphaTwinkle", &EffectsShowcase::alphaTwinkle)
        .Field("twinklePeriod", &EffectsShowcase::twinklePeriod, eng::Positive())
        .Field("colorTwinkle", &EffectsShowcase::colorTwinkle)
        .Field("flashPeriod", &EffectsShowcase::flashPeriod, eng::Positive())
        .Field("gate", &EffectsShowcase::gate)
        .Field("gatePeriod", &EffectsShowcase::gatePeriod, eng::Positive())
        .Field("puck", &EffectsShowcase::puck)
        .Field("puckReturn", &EffectsShowcase::puckReturn)
        .Field("pusher", &EffectsShowcase::pusher)
        .Field("punchPeriod", &EffectsShowcase::punchPeriod, eng::Positive())
        .Field("light", &EffectsShowcase::light)
        .Field("lightLabel", &EffectsShowcase::lightLabel);
}
