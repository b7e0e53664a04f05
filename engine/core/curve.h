// Editable curves: keyframes with in and out tangents, evaluated as cubic Hermite segments.
//
// Keys are kept sorted by time. Outside the first and last key the curve is clamped to the
// end values. A curve without keys evaluates to 0; with one key, to that key's value.
#pragma once

#include <vector>

namespace eng {

struct Keyframe {
    float time = 0;
    float value = 0;
    float inTangent = 0;
    float outTangent = 0;
};

class AnimationCurve {
  public:
    AnimationCurve() = default;
    explicit AnimationCurve(std::vector<Keyframe> keys);
    float Evaluate(float t) const;
    const std::vector<Keyframe>& keys() const { return keys_; }
    int length() const { return static_cast<int>(keys_.size()); }
    void AddKey(Keyframe k);

    static AnimationCurve Linear(float t0, float v0, float t1, float v1);
    static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);
    static AnimationCurve Constant(float t0, float t1, float v);

  private:
    std::vector<Keyframe> keys_;
};

}  // namespace eng
