// Post-processing: volume profiles of full-screen effects, and the volumes that apply them.
//
// A `VolumeProfile` is a data asset holding an ordered list of effect components (a
// `Vignette`, for instance). Each component has an ordered list of parameters, each holding one
// value of a fixed type (a number, a colour, a 2D vector or a switch), so code can address a
// parameter by two indices: the component's position in the profile and the parameter's
// position in the component. Writing a parameter replaces its value; a value of another type
// is refused, so a parameter keeps its type for life. The profile is the asset itself, shared
// by every volume that names it: a change shows on every camera at once.
//
// A `Volume` is a behaviour that applies a profile to the screen while it is active and
// enabled, with a `weight` (0 to 1) and a `priority` (the highest wins; equal priorities go to
// the volume created first). Every volume in this engine is global.
//
// The renderer asks `PostProcessing::CurrentVignette` once per frame and darkens (or tints) the
// screen edge with the answer. Pointers to components and parameters stay valid as long as the
// profile lives and its component list is not changed.
//
// Data: assets/<name>.json {"type": "VolumeProfile", "components": [{"type": "Vignette",
// "active"?: bool, "color"?: [r, g, b, a], "center"?: [x, y], "intensity"?: n,
// "smoothness"?: n, "rounded"?: bool}, ...]}; component "Volume" with fields "sharedProfile"
// (asset name), "weight", "priority".
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/assets/asset_ref.h"
#include "engine/assets/data.h"
#include "engine/core/component.h"
#include "engine/core/math.h"

namespace eng {

class VolumeParameter {
  public:
    using Value = std::variant<float, Color, Vector2, bool>;
    VolumeParameter(std::string name, Value value) : name_(std::move(name)), value_(value) {}

    const std::string& name() const { return name_; }
    const Value& value() const { return value_; }
    template <class T>
    bool Holds() const {
        return std::holds_alternative<T>(value_);
    }
    /// Copies the value into `out`; false (and `out` unchanged) when it holds another type.
    template <class T>
    bool TryGet(T& out) const {
        if (const T* p = std::get_if<T>(&value_)) {
            out = *p;
            return true;
        }
        return false;
    }
    /// The value, or a default-constructed T when it holds another type.
    template <class T>
    T Get() const {
        T v{};
        TryGet(v);
        return v;
    }
    /// Replaces the value; false (no change) when `value` is of another type.
    bool SetValue(const Value& value) {
        if (value.index() != value_.index()) return false;
        value_ = value;
        return true;
    }

  private:
    std::string name_;
    Value value_;
};

class VolumeComponent {
  public:
    virtual ~VolumeComponent() = default;
    /// A copy with the same values.
    virtual std::unique_ptr<VolumeComponent> Clone() const = 0;
    /// The effect's data name ("Vignette", ...).
    virtual std::string_view TypeName() const = 0;

    /// An inactive component has no effect on the screen.
    bool active = true;

    int parameterCount() const { return static_cast<int>(parameters_.size()); }
    /// The parameter at `index`, or nullptr when the index is out of range.
    VolumeParameter* ParameterAt(int index);
    const VolumeParameter* ParameterAt(int index) const;
    /// The parameter named `name`, or nullptr.
    VolumeParameter* FindParameter(std::string_view name);
    const std::vector<VolumeParameter>& parameters() const { return parameters_; }

  protected:
    VolumeComponent() = default;
    VolumeComponent(const VolumeComponent&) = default;
    void AddParameter(std::string name, VolumeParameter::Value value) {
        parameters_.emplace_back(std::move(name), value);
    }

  private:
    std::vector<VolumeParameter> parameters_;
};

/// Darkens or tints the screen edge. Parameters, in order: 0 "color" (colour, black),
/// 1 "center" (2D vector in screen fractions, (0.5, 0.5)), 2 "intensity" (number 0 to 1, 0),
/// 3 "smoothness" (number 0 to 1, 0.2), 4 "rounded" (switch, false).
class Vignette final : public VolumeComponent {
  public:
    static constexpr int kColor = 0, kCenter = 1, kIntensity = 2, kSmoothness = 3, kRounded = 4;
    Vignette();
    std::unique_ptr<VolumeComponent> Clone() const override;
    std::string_view TypeName() const override { return "Vignette"; }

    Color color() const { return ParameterAt(kColor)->Get<Color>(); }
    Vector2 center() const { return ParameterAt(kCenter)->Get<Vector2>(); }
    float intensity() const { return ParameterAt(kIntensity)->Get<float>(); }
    float smoothness() const { return ParameterAt(kSmoothness)->Get<float>(); }
    bool rounded() const { return ParameterAt(kRounded)->Get<bool>(); }
};

class VolumeProfile : public DataAsset {
  public:
    VolumeProfile() = default;
    /// A deep copy: the same effects with the same values, owned by the new profile.
    VolumeProfile(const VolumeProfile& other);
    ~VolumeProfile() override = default;

    std::vector<std::unique_ptr<VolumeComponent>> components;

    int componentCount() const { return static_cast<int>(components.size()); }
    /// The component at `index`, or nullptr when the index is out of range.
    VolumeComponent* ComponentAt(int index) const;
    /// Appends a new effect with its default values and returns it.
    template <class T>
    T* Add() {
        components.push_back(std::make_unique<T>());
        return static_cast<T*>(components.back().get());
    }
    /// The first component of type T, or nullptr.
    template <class T>
    T* Get() const {
        for (const auto& c : components)
            if (auto* p = dynamic_cast<T*>(c.get())) return p;
        return nullptr;
    }
};

class Volume : public Behaviour {
  public:
    Volume();
    ~Volume() override;
    /// The profile asset (not owned); a volume without one (or whose profile is gone) has no
    /// effect.
    Ref<VolumeProfile> sharedProfile;
    /// Strength of the volume, 0 to 1 (values outside are clamped when applied).
    float weight = 1.0f;
    float priority = 0.0f;
    /// Every live volume, in creation order.
    static const std::vector<Volume*>& All();
};

namespace PostProcessing {
/// The volume that applies now: the active and enabled volume with a profile and a positive
/// weight that has the highest priority (the first created among equals); nullptr when none.
Volume* CurrentVolume();
/// True when the current volume's profile has an active vignette (the first one in the
/// profile); then `intensity` is its intensity clamped to [0, 1] times the volume's weight
/// clamped to [0, 1], and `color` its colour. False, with both outputs unchanged, otherwise.
bool CurrentVignette(float& intensity, Color& color);
}  // namespace PostProcessing

template <>
struct FieldCodec<std::vector<std::unique_ptr<VolumeComponent>>> {
    static void Read(const Json& j, std::vector<std::unique_ptr<VolumeComponent>>& v,
                     LoadContext& c);
};

}  // namespace eng

BB_ASSET_REF_FIELD(eng::VolumeProfile);
