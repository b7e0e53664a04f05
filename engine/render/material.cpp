/*
 * Maintains the keyword list of a material and works out the colour a mesh renderer shows. The
 * first call to materials() copies the shared materials into instances owned by the renderer, and
 * from then on the colour comes from the first instance, not the asset. LateUpdate copies the
 * result into the sprite colour.
 */
#include "engine/render/material.h"

#include <algorithm>

namespace eng {

void Material::EnableKeyword(std::string_view keyword) {
    if (!IsKeywordEnabled(keyword)) shaderKeywords.emplace_back(keyword);
}

void Material::DisableKeyword(std::string_view keyword) {
    // Removes every match, so a keyword that data lists twice is fully disabled too.
    shaderKeywords.erase(std::remove(shaderKeywords.begin(), shaderKeywords.end(), keyword),
                         shaderKeywords.end());
}

bool Material::IsKeywordEnabled(std::string_view keyword) const {
    return std::find(shaderKeywords.begin(), shaderKeywords.end(), keyword) != shaderKeywords.end();
}

MeshRenderer::~MeshRenderer() = default;

Material* MeshRenderer::sharedMaterial() const {
    return sharedMaterials.empty() ? nullptr : sharedMaterials.front().get();
}

const std::vector<Material*>& MeshRenderer::materials() {
    if (!made_) {
        made_ = true;
        owned_.reserve(sharedMaterials.size());
        instances_.reserve(sharedMaterials.size());
        for (const Ref<Material>& ref : sharedMaterials) {
            Material* shared = ref.get();
            if (!shared) {
                // A null slot keeps its place here, so indices match sharedMaterials; owned_ skips
                // it and may be shorter.
                instances_.push_back(nullptr);
                continue;
            }
            owned_.push_back(std::make_unique<Material>(*shared));
            owned_.back()->SetName(shared->name() + " (Instance)");
            instances_.push_back(owned_.back().get());
        }
    }
    return instances_;
}

Material* MeshRenderer::material() {
    const auto& m = materials();
    return m.empty() ? nullptr : m.front();
}

Color MeshRenderer::DrawnColor() const {
    // Once instances exist the shared asset is ignored, even when the first instance is null.
    const Material* m =
        made_ ? (instances_.empty() ? nullptr : instances_.front()) : sharedMaterial();
    if (!m) return color;
    Color c = m->color;
    if (m->IsKeywordEnabled("_EMISSION")) {
        // The sum is not clamped here: 0.8 plus 0.5 gives 1.3.
        c.r += m->emissionColor.r;
        c.g += m->emissionColor.g;
        c.b += m->emissionColor.b;
    }
    return c;
}

void MeshRenderer::LateUpdate() {
    const Material* m =
        made_ ? (instances_.empty() ? nullptr : instances_.front()) : sharedMaterial();
    // The colour is rebuilt from the material each time, so emission does not pile up over frames.
    if (m) color = DrawnColor();
}

BB_REGISTER_TYPES(RegisterMaterialTypes) {
    Registry::Asset<Material>("Material")
        .Field("color", &Material::color)
        .Field("emissionColor", &Material::emissionColor)
        .Field("shaderKeywords", &Material::shaderKeywords);
    Registry::Component<MeshRenderer>("MeshRenderer")
        .Base<SpriteRenderer>()
        .Field("sharedMaterials", &MeshRenderer::sharedMaterials);
    Registry::Component<SkinnedMeshRenderer>("SkinnedMeshRenderer").Base<MeshRenderer>();
}

}  // namespace eng
