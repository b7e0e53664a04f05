/*
 * Animates a number or a colour inside a shared volume profile and puts back the value read when
 * the component was created. `Init` checks the indices and the value type and keeps the original;
 * `OnEnable` then runs `PreAction` and starts the coroutine, and `PostAction` restores, either
 * after a single pass or from `OnDisable`. Both controllers reach the profile through
 * `LiveComponent`, so after a failed `Init` or once the profile is gone there is nothing to write
 * to. `VignetteColorTwinkle` follows the same scheme for a colour alone and does not derive from
 * the number controller.
 */
#include "effects/post_effects.h"

#include <cmath>
#include <string>

#include "effects/flash_safety.h"
#include "engine/assets/data.h"
#include "engine/core/log.h"
#include "engine/core/time.h"

namespace {

/// Time left after the last whole pass; `interval` > 0.
float Remainder(float timer, float interval) {
    // Truncating the quotient counts the whole passes to drop: with `interval` 1 a timer of 2.5
    // holds two, so 0.5 is left; with `interval` 0.4 a timer of 1.0 also holds two and about 0.2
    // is left.
    return timer - interval * std::trunc(timer / interval);
}

std::string ProfileName(const eng::VolumeProfile* p) {
    return p ? "\"" + p->name() + "\"" : std::string("(none)");
}

bool IntervalUsable(float interval, const char* type) {
    // Testing for greater than 0 also turns away NaN. With 0 or less the coroutine's inner loop
    // would not be entered, and a looping effect would spin forever without reaching its
    // `co_await`.
    if (interval > 0) return true;
    eng::Debug::LogError(std::string(type) + ": interval must be greater than 0, got " +
                         std::to_string(interval) + "; the effect does not run");
    return false;
}

/// The effect at `componentId` of `profile`, or nullptr after logging why.
eng::VolumeComponent* FindEffect(const char* type, eng::VolumeProfile* profile,
                                 int32_t componentId) {
    if (!profile) {
        eng::Debug::LogError(std::string(type) + ": no volume profile; the effect has no target");
        return nullptr;
    }
    eng::VolumeComponent* c = profile->ComponentAt(componentId);
    if (!c)
        eng::Debug::LogError(std::string(type) + ": no effect component at index " +
                             std::to_string(componentId) + " of profile " + ProfileName(profile) +
                             " (it has " + std::to_string(profile->componentCount()) + ")");
    return c;
}

/// Parameter `index` of `c` when it holds a T; otherwise logs why and returns nullptr.
template <class T>
eng::VolumeParameter* FindParameterOf(const char* type, eng::VolumeComponent* c, int32_t index,
                                      const char* valueKind) {
    eng::VolumeParameter* p = c->ParameterAt(index);
    if (!p) {
        eng::Debug::LogError(std::string(type) + ": no parameter at index " +
                             std::to_string(index) + " of effect " + std::string(c->TypeName()) +
                             " (it has " + std::to_string(c->parameterCount()) + ")");
        return nullptr;
    }
    // The type is settled here because callers use `Get<T>` and `SetValue` on the result without
    // testing it again.
    if (!p->Holds<T>()) {
        eng::Debug::LogError(std::string(type) + ": parameter " + std::to_string(index) + " (\"" +
                             p->name() + "\") of effect " + std::string(c->TypeName()) +
                             " is not " + valueKind);
        return nullptr;
    }
    return p;
}

}  // namespace

// ---- VolumeProfileController --------------------------------------------------------------

const std::vector<EditorFieldLabel>& VolumeProfileController::EditorLabels() {
    static const std::vector<EditorFieldLabel> labels = {
        {"volumeProfile", "后处理配置", ""}, {"componentId", "特效组件ID", "参数调整"},
        {"parameterId", "参数ID", ""},       {"animCurve", "变化曲线", ""},
        {"interval", "单次变化时长", ""},    {"intensity", "强度", ""},
        {"isLoop", "是否循环", ""},
    };
    return labels;
}

void VolumeProfileController::Awake() {
    Init();
}

bool VolumeProfileController::Init() {
    // Cleared first and set again only after both lookups succeed, so each early return leaves
    // `LiveComponent` giving nullptr.
    target_ = nullptr;
    component = FindEffect("VolumeProfileController", volumeProfile.get(), componentId);
    if (!component) return false;
    eng::VolumeParameter* p =
        FindParameterOf<float>("VolumeProfileController", component, parameterId, "a number");
    if (!p) {
        component = nullptr;
        return false;
    }
    // Has to be read while the parameter still holds its authored value: running `Init` in the
    // middle of a pass would record an animated value, and `PostAction` would then restore that
    // one.
    originalValue = p->Get<float>();
    target_ = volumeProfile;
    return true;
}

float VolumeProfileController::CurrentValue() const {
    const eng::VolumeParameter* p = NumberParameter();
    return p ? p->Get<float>() : originalValue;
}

// Finds the parameter anew on each call, but its index and type were checked only in `Init`.
// `parameterId` must therefore stay as it was then, or `originalValue` would be written to a
// different parameter.
eng::VolumeParameter* VolumeProfileController::NumberParameter() const {
    eng::VolumeComponent* c = LiveComponent();
    return c ? c->ParameterAt(parameterId) : nullptr;
}

void VolumeProfileController::OnEnable() {
    // A missing target passes silently here because `Init` has already logged the reason; a bad
    // interval is logged at each enabling.
    if (!LiveComponent() || !IntervalUsable(interval, "VolumeProfileController")) return;
    PreAction();
    StartCoroutine(CoParameterAnimation());
}

void VolumeProfileController::OnDisable() {
    // Stopped before restoring, so that no later step of the animation can overwrite the authored
    // value.
    StopAllCoroutines();
    PostAction();
}

void VolumeProfileController::PreAction() {}

void VolumeProfileController::PostAction() {
    if (eng::VolumeParameter* p = NumberParameter()) p->SetValue(originalValue);
}

eng::Coroutine VolumeProfileController::CoParameterAnimation() {
    float timer = 0;
    for (;;) {
        // With `interval` 1 and frames of 0.3 s the curve is sampled at 0, 0.3, 0.6 and 0.9; the
        // timer then reaches 1.2 and a loop goes on at 0.2. The curve's value at exactly 1 is not
        // written, since the timer wraps first.
        while (timer < interval) {
            // Looked up every frame because the profile may go away during the wait; the timer
            // then runs on without writing.
            if (eng::VolumeParameter* p = NumberParameter())
                p->SetValue(intensity * animCurve.Evaluate(timer / interval));
            co_await eng::WaitForNextFrame{};
            timer += eng::Time::deltaTime();
        }
        timer = Remainder(timer, interval);
        if (!isLoop) {
            // A virtual call: the base only restores the number, while `BloodAnimEffect` also
            // restores its colour and disables itself.
            PostAction();
            co_return;
        }
    }
}

// ---- BloodAnimEffect ----------------------------------------------------------------------

const std::vector<EditorFieldLabel>& BloodAnimEffect::EditorLabels() {
    static const std::vector<EditorFieldLabel> labels = [] {
        std::vector<EditorFieldLabel> l = VolumeProfileController::EditorLabels();
        // Added to a copy, so the base class's own list stays without this entry.
        l.push_back({"dstColor", "颜色设置", "参数调整"});
        return l;
    }();
    return labels;
}

bool BloodAnimEffect::Init() {
    if (!VolumeProfileController::Init()) return false;
    eng::VolumeParameter* p =
        FindParameterOf<eng::Color>("BloodAnimEffect", component, colorParamId, "a colour");
    if (!p) {
        // The base `Init` has already succeeded and set `target_`, so both must be cleared here;
        // otherwise the number would still be animated without its colour.
        component = nullptr;
        target_ = nullptr;
        return false;
    }
    originalColor = p->Get<eng::Color>();
    return true;
}

void BloodAnimEffect::PreAction() {
    if (eng::VolumeComponent* c = LiveComponent())
        if (eng::VolumeParameter* p = c->ParameterAt(colorParamId)) p->SetValue(dstColor);
}

// Restores the number through the base, then the colour, and only then switches the component off.
// Since `OnDisable` also comes through here, the component has to be enabled again before another
// run.
void BloodAnimEffect::PostAction() {
    VolumeProfileController::PostAction();
    if (eng::VolumeComponent* c = LiveComponent())
        if (eng::VolumeParameter* p = c->ParameterAt(colorParamId)) p->SetValue(originalColor);
    SetEnabled(false);
}

// ---- VignetteColorTwinkle -----------------------------------------------------------------

const std::vector<EditorFieldLabel>& VignetteColorTwinkle::EditorLabels() {
    // A list of its own, because this type has `colorParamId` in place of `parameterId` and no
    // `intensity`.
    static const std::vector<EditorFieldLabel> labels = {
        {"volumeProfile", "后处理配置", ""}, {"componentId", "特效组件ID", "参数调整"},
        {"colorParamId", "参数ID", ""},      {"dstColor", "目标颜色", ""},
        {"animCurve", "变化曲线", ""},       {"interval", "单次变化时长", ""},
        {"isLoop", "是否循环", ""},
    };
    return labels;
}

void VignetteColorTwinkle::Awake() {
    Init();
}

bool VignetteColorTwinkle::Init() {
    target_ = nullptr;
    component = FindEffect("VignetteColorTwinkle", volumeProfile.get(), componentId);
    if (!component) return false;
    eng::VolumeParameter* p =
        FindParameterOf<eng::Color>("VignetteColorTwinkle", component, colorParamId, "a colour");
    if (!p) {
        component = nullptr;
        return false;
    }
    originalColor = p->Get<eng::Color>();
    // Set last, once the colour has been found and saved, so a live target implies a valid
    // `originalColor`.
    target_ = volumeProfile;
    return true;
}

eng::VolumeParameter* VignetteColorTwinkle::ColorParameter() const {
    eng::VolumeComponent* c = LiveComponent();
    return c ? c->ParameterAt(colorParamId) : nullptr;
}

void VignetteColorTwinkle::OnEnable() {
    if (!LiveComponent() || !IntervalUsable(interval, "VignetteColorTwinkle")) return;
    PreAction();
    StartCoroutine(CoParameterAnimation());
}

void VignetteColorTwinkle::OnDisable() {
    StopAllCoroutines();
    PostAction();
}

void VignetteColorTwinkle::PreAction() {
    // Holds only until the coroutine's first write, which replaces it with the blend at the
    // curve's start; a curve starting at 0 gives the authored colour there.
    if (eng::VolumeParameter* p = ColorParameter()) p->SetValue(dstColor);
}

void VignetteColorTwinkle::PostAction() {
    if (eng::VolumeParameter* p = ColorParameter()) p->SetValue(originalColor);
    SetEnabled(false);
}

eng::Coroutine VignetteColorTwinkle::CoParameterAnimation() {
    float timer = 0;
    for (;;) {
        while (timer < interval) {
            // Keeps a curve that overshoots between the two colours: 1.4 counts as 1 and gives
            // `dstColor`, -0.2 counts as 0 and gives `originalColor`.
            float f = eng::Mathf::Clamp01(animCurve.Evaluate(timer / interval));
            if (eng::VolumeParameter* p = ColorParameter())
                p->SetValue(eng::Color::Lerp(originalColor, dstColor, f));
            co_await eng::WaitForNextFrame{};
            timer += eng::Time::deltaTime();
        }
        timer = Remainder(timer, interval);
        if (!isLoop) {
            // Restores the colour and disables the component, so the end of a single pass leaves
            // the same state as `OnDisable`.
            PostAction();
            co_return;
        }
    }
}

BB_REGISTER_TYPES(RegisterPostEffects) {
    eng::Registry::Component<VolumeProfileController>("VolumeProfileController")
        .Field("volumeProfile", &VolumeProfileController::volumeProfile)
        .Field("componentId", &VolumeProfileController::componentId)
        .Field("parameterId", &VolumeProfileController::parameterId)
        .Field("animCurve", &VolumeProfileController::animCurve)
        .Field("interval", &VolumeProfileController::interval, eng::Positive())
        .Field("intensity", &VolumeProfileController::intensity)
        .Field("isLoop", &VolumeProfileController::isLoop)
        .Check([](const VolumeProfileController& fx, eng::LoadContext& c) {
            flash_safety::CheckFullScreenPass(fx.animCurve, fx.interval, fx.intensity, fx.isLoop,
                                              false, "animCurve", c);
        });
    eng::Registry::Component<BloodAnimEffect>("BloodAnimEffect")
        .Base<VolumeProfileController>()
        .Field("dstColor", &BloodAnimEffect::dstColor);
    eng::Registry::Component<VignetteColorTwinkle>("VignetteColorTwinkle")
        .Field("volumeProfile", &VignetteColorTwinkle::volumeProfile)
        .Field("componentId", &VignetteColorTwinkle::componentId)
        .Field("colorParamId", &VignetteColorTwinkle::colorParamId)
        .Field("dstColor", &VignetteColorTwinkle::dstColor)
        .Field("animCurve", &VignetteColorTwinkle::animCurve)
        .Field("interval", &VignetteColorTwinkle::interval, eng::Positive())
        .Field("isLoop", &VignetteColorTwinkle::isLoop)
        .Check([](const VignetteColorTwinkle& fx, eng::LoadContext& c) {
            // Passes 1 where the number controller passes its `intensity`, as the blend factor
            // here has no multiplier.
            flash_safety::CheckFullScreenPass(fx.animCurve, fx.interval, 1, fx.isLoop, true,
                                              "animCurve", c);
        });
}
