/*
 * Builds the effect lists of volume profiles from JSON, keeps a process-wide list of live volumes
 * and picks the one whose vignette applies. Loading creates each effect with its defaults, then
 * overwrites the parameters named in the data through the type-checked `SetValue`. Volumes enter
 * the list in their constructor and leave it in their destructor, so a query sees volumes as they
 * are at that moment. `CurrentVignette` takes the winner from `CurrentVolume` and reads the first
 * vignette of its profile; volumes are not blended.
 */
#include "engine/render/post_processing.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/core/game_object.h"

namespace eng {

// ---- components ---------------------------------------------------------------------------

VolumeParameter* VolumeComponent::ParameterAt(int index) {
    return index >= 0 && index < parameterCount() ? &parameters_[static_cast<size_t>(index)]
                                                  : nullptr;
}

const VolumeParameter* VolumeComponent::ParameterAt(int index) const {
    return index >= 0 && index < parameterCount() ? &parameters_[static_cast<size_t>(index)]
                                                  : nullptr;
}

VolumeParameter* VolumeComponent::FindParameter(std::string_view name) {
    for (VolumeParameter& p : parameters_)
        if (p.name() == name) return &p;
    return nullptr;
}

// The order must match `kColor` to `kRounded`: the accessors index by those constants and
// dereference the result without a null check. Each literal also fixes its parameter's type, so
// `0.0f` makes a number that refuses a switch later.
Vignette::Vignette() {
    AddParameter("color", Color::black());
    AddParameter("center", Vector2{0.5f, 0.5f});
    AddParameter("intensity", 0.0f);
    AddParameter("smoothness", 0.2f);
    AddParameter("rounded", false);
}

std::unique_ptr<VolumeComponent> Vignette::Clone() const {
    return std::make_unique<Vignette>(*this);
}

// ---- profile ------------------------------------------------------------------------------

VolumeProfile::VolumeProfile(const VolumeProfile& other) : DataAsset(other) {
    components.reserve(other.components.size());
    // Entries are uniquely owned, so the list cannot be copied directly; the virtual `Clone` keeps
    // each effect's concrete type. Every entry must be non-null.
    for (const auto& c : other.components) components.push_back(c->Clone());
}

VolumeComponent* VolumeProfile::ComponentAt(int index) const {
    return index >= 0 && index < componentCount() ? components[static_cast<size_t>(index)].get()
                                                  : nullptr;
}

// ---- volumes ------------------------------------------------------------------------------

namespace {
std::vector<Volume*>& Volumes() {
    static std::vector<Volume*> v;
    return v;
}
}  // namespace

Volume::Volume() {
    Volumes().push_back(this);
}

Volume::~Volume() {
    auto& v = Volumes();
    // `std::remove` keeps the remaining volumes in creation order, which `CurrentVolume` needs to
    // settle ties.
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

const std::vector<Volume*>& Volume::All() {
    return Volumes();
}

namespace PostProcessing {

Volume* CurrentVolume() {
    Volume* best = nullptr;
    for (Volume* v : Volumes()) {
        if (!v->gameObject() || !v->isActiveAndEnabled() || !v->sharedProfile || v->weight <= 0)
            continue;
        // The strict comparison keeps the earlier volume on a tie: with priorities 1, 3, 3 the
        // second volume wins.
        if (!best || v->priority > best->priority) best = v;
    }
    return best;
}

bool CurrentVignette(float& intensity, Color& color) {
    Volume* v = CurrentVolume();
    if (!v) return false;
    Vignette* vig = v->sharedProfile->Get<Vignette>();
    if (!vig || !vig->active) return false;
    // Intensity 0.8 at weight 0.5 gives 0.4; a weight of 2 counts as 1.
    intensity = Mathf::Clamp01(vig->intensity()) * Mathf::Clamp01(v->weight);
    color = vig->color();
    return true;
}

}  // namespace PostProcessing

// ---- data ---------------------------------------------------------------------------------

namespace {
std::unique_ptr<VolumeComponent> MakeEffect(std::string_view type) {
    if (type == "Vignette") return std::make_unique<Vignette>();
    return nullptr;
}
}  // namespace

void FieldCodec<std::vector<std::unique_ptr<VolumeComponent>>>::Read(
    const Json& j, std::vector<std::unique_ptr<VolumeComponent>>& v, LoadContext& c) {
    size_t n = detail::ArraySize(j, c);
    // Effects are collected here and moved into `v` only at the end, replacing its old contents as
    // a whole.
    std::vector<std::unique_ptr<VolumeComponent>> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        LoadContext::Scope s(c, i);
        const Json& e = detail::ArrayAt(j, i);
        if (!e.is_object() || !e.contains("type") || !e["type"].is_string())
            c.Fail("expected {\"type\": effect type, parameter: value, ...}");
        std::string type = e["type"].get<std::string>();
        std::unique_ptr<VolumeComponent> comp = MakeEffect(type);
        if (!comp) {
            LoadContext::Scope st(c, "type");
            // `Fail` must not return here, since the loop below dereferences `comp`.
            c.Fail("unknown post-processing effect \"" + type + "\" (expected Vignette)");
        }
        for (auto it = e.begin(); it != e.end(); ++it) {
            const std::string& key = it.key();
            if (key == "type") continue;
            LoadContext::Scope sk(c, key);
            if (key == "active") {
                detail::ReadValue(it.value(), comp->active, c);
                continue;
            }
            VolumeParameter* p = comp->FindParameter(key);
            if (!p) c.Fail("unknown parameter of " + type);
            VolumeParameter::Value value = p->value();
            // Visiting a copy of the current value selects the reader for the parameter's own type
            // and fills it in place, so the alternative stays the same and `SetValue` accepts it.
            std::visit([&](auto& x) { detail::ReadValue(it.value(), x, c); }, value);
            p->SetValue(value);
        }
        out.push_back(std::move(comp));
    }
    v = std::move(out);
}

BB_REGISTER_TYPES(RegisterPostProcessingTypes) {
    // Controllers name a profile's effects by their index in the list: a profile sets it.
    Registry::Asset<VolumeProfile>("VolumeProfile")
        .Field("components", &VolumeProfile::components)
        .Required();
    Registry::Component<Volume>("Volume")
        .Field("sharedProfile", &Volume::sharedProfile)
        .Field("weight", &Volume::weight, InRange(0, 1))
        .Field("priority", &Volume::priority);
}

}  // namespace eng
