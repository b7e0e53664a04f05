// Post-processing effects: animate one parameter of a volume profile's effect while enabled and
// put it back when disabled.
//
// A parameter is addressed by two indices set by the designer: the effect component's position
// in the profile and the parameter's position in the component. The profile asset itself is
// changed, so every camera that uses it shows the change; components animating the same
// parameter overwrite each other frame by frame in no defined order.
//
// One pass lasts `interval` seconds of game time; the first value is written in the frame the
// component is enabled. When a frame step carries the timer past the end of a pass, the timer
// keeps only the time past the last whole pass, so no time is lost between passes and a step
// longer than `interval` skips whole passes.
//
// Failures: an index outside the profile or the component, or a parameter of another value type
// than expected, makes `Init` fail when the component is created: an error line names the
// component, the index and the profile, and the component then has no target (enabling it
// changes nothing). An `interval` of 0 or less cannot make a pass: enabling such a component
// logs an error and changes nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/coroutine.h"
#include "engine/core/curve.h"
#include "engine/core/math.h"
#include "engine/render/post_processing.h"

/// The label under which the editor shows a designer field, with the group heading shown above
/// it (empty when none starts there).
struct EditorFieldLabel {
    const char* field;
    const char* label;
    const char* heading;
};

/// Drives a number parameter along `intensity` x `animCurve`, once or in a loop. After a single
/// pass it restores the authored value and stays enabled and idle.
class VolumeProfileController : public eng::Behaviour {
  public:
    eng::Ref<eng::VolumeProfile> volumeProfile;
    int32_t componentId = 0;
    int32_t parameterId = 0;
    eng::AnimationCurve animCurve;
    float interval = 1.0f;
    float intensity = 0.5f;
    bool isLoop = true;
    /// The effect found by `Init` (nullptr when it failed). Used only while the profile that
    /// holds it is alive.
    eng::VolumeComponent* component = nullptr;
    /// The number parameter's authored value, read by `Init`.
    float originalValue = 0.0f;

    static const std::vector<EditorFieldLabel>& EditorLabels();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    /// The number parameter's value now; the authored value without a target.
    float CurrentValue() const;
    /// The value the pass starts from: `intensity` x the curve at its start.
    float RestValue() const { return intensity * animCurve.Evaluate(0); }

    /// Finds the target; true when it is usable. Derived types call the base first.
    virtual bool Init();
    virtual void PreAction();
    virtual void PostAction();
    eng::Coroutine CoParameterAnimation();

  protected:
    /// The number parameter, or nullptr without a target.
    eng::VolumeParameter* NumberParameter() const;
    /// `component` while the profile that holds it is alive, else nullptr.
    eng::VolumeComponent* LiveComponent() const { return target_ ? component : nullptr; }
    /// The profile `Init` found `component` in; the target is dropped once it is gone.
    eng::Ref<eng::VolumeProfile> target_;
};

/// A controller that also sets the effect's first parameter, a colour, to `dstColor` while it
/// runs (a pulsing red screen edge by default). It switches itself off after a single pass and
/// whenever it restores.
class BloodAnimEffect : public VolumeProfileController {
  public:
    eng::Color dstColor = eng::Color::red();
    static constexpr int32_t colorParamId = 0;
    eng::Color originalColor{};

    static const std::vector<EditorFieldLabel>& EditorLabels();

    bool Init() override;
    void PreAction() override;
    void PostAction() override;
};

/// Blends a colour parameter between its authored value and `dstColor` along `animCurve`
/// (clamped to [0, 1]), once or in a loop; after a single pass it restores the authored colour
/// and switches itself off.
class VignetteColorTwinkle : public eng::Behaviour {
  public:
    eng::Ref<eng::VolumeProfile> volumeProfile;
    int32_t componentId = 0;
    int32_t colorParamId = 0;
    eng::Color dstColor = eng::Color::red();
    eng::AnimationCurve animCurve;
    float interval = 1.0f;
    bool isLoop = true;
    eng::Color originalColor{};
    eng::VolumeComponent* component = nullptr;

    static const std::vector<EditorFieldLabel>& EditorLabels();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    bool Init();
    void PreAction();
    void PostAction();
    eng::Coroutine CoParameterAnimation();

  private:
    eng::VolumeParameter* ColorParameter() const;
    eng::VolumeComponent* LiveComponent() const { return target_ ? component : nullptr; }
    eng::Ref<eng::VolumeProfile> target_;
};
