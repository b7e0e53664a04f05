// Materials and the renderers that hold them.
//
// A `Material` is a data asset with a main colour, an emission colour and a set of enabled
// shader keywords. Material assets are shared: every renderer that names the same asset sees
// the same values. A renderer's `materials()` are its own instances: the first call copies each
// shared material into a new material owned by the renderer (named "<name> (Instance)"), and
// every later call returns the same instances, so code that changes them changes that one
// renderer only, never the asset. Instances live as long as their renderer; keep `Ref<Material>`
// to test them for liveness. Changing `sharedMaterials` after the instances were made does not
// rebuild them.
//
// Shading convention of this 2D engine: a `MeshRenderer` draws its mesh as the sprite shape of
// its `SpriteRenderer` part, coloured by its first material: the main colour, plus the emission
// colour (red, green and blue; alpha stays that of the main colour) while the "_EMISSION"
// keyword is enabled. The renderer writes that colour into its sprite `color` in its
// after-update step, before the frame is drawn; without a material the sprite `color` is drawn
// as set. A `SkinnedMeshRenderer` is drawn the same way (bones are not modelled).
//
// Data: assets/<name>.json {"type": "Material", "color": [r, g, b, a], "emissionColor": ...,
// "shaderKeywords": ["_EMISSION", ...]}; components "MeshRenderer" and "SkinnedMeshRenderer"
// with the sprite fields plus "sharedMaterials": [asset name, ...].
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/asset_ref.h"
#include "engine/assets/data.h"
#include "engine/core/math.h"
#include "engine/render/render.h"

namespace eng {

class Material : public DataAsset {
  public:
    Material() = default;
    /// A new material with the values of `other` (a new object, same name).
    Material(const Material& other) = default;
    ~Material() override = default;

    /// Main colour of the shader.
    Color color = Color::white();
    /// Colour added to the main colour while the "_EMISSION" keyword is enabled.
    Color emissionColor = Color::black();
    /// Enabled shader keywords, each at most once, in the order they were enabled.
    std::vector<std::string> shaderKeywords;

    /// Enables a keyword (no change when it is enabled already).
    void EnableKeyword(std::string_view keyword);
    /// Disables a keyword (no change when it is not enabled).
    void DisableKeyword(std::string_view keyword);
    bool IsKeywordEnabled(std::string_view keyword) const;
};

class MeshRenderer : public SpriteRenderer {
  public:
    MeshRenderer() = default;
    ~MeshRenderer() override;

    /// The shared material assets, in slot order (entries may be null or gone). Not owned.
    std::vector<Ref<Material>> sharedMaterials;
    /// The first shared material, or nullptr (none, or gone).
    Material* sharedMaterial() const;

    /// This renderer's own material instances, one per slot (nullptr for a null or gone slot),
    /// made on the first call. The pointers stay valid for the renderer's lifetime.
    const std::vector<Material*>& materials();
    /// The first instance, or nullptr when there is no material.
    Material* material();
    bool hasInstances() const { return made_; }

    /// The colour the renderer draws now (see the header comment).
    Color DrawnColor() const;
    /// Writes `DrawnColor()` into the sprite colour when there is a material.
    void LateUpdate() override;

  private:
    std::vector<std::unique_ptr<Material>> owned_;
    std::vector<Material*> instances_;
    bool made_ = false;
};

class SkinnedMeshRenderer : public MeshRenderer {};

}  // namespace eng

BB_ASSET_REF_FIELD(eng::Material);
