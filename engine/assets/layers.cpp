#include "engine/assets/layers.h"

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <system_error>

#include "engine/assets/data_json.h"
#include "engine/core/application.h"

namespace eng {

namespace LayerMask {
namespace {
struct Layers {
    bool layersLoaded = false;
    bool fromFile = false;  // the table is that of layers.json, not the built-in one
    std::vector<std::string> layers;
    bool ignoredLoaded = false;
    std::vector<std::pair<int, int>> ignoredLayers;
};
Layers& L() {
    static Layers l;
    return l;
}
// The layer file is optional: when it is missing the built-in table stands and every layer
// collides. A file that exists is read strictly; any fault in it is a DataError naming the entry.
std::shared_ptr<const Json> LayerFile(LoadContext& c) {
    std::error_code ec;
    if (!std::filesystem::exists(Application::dataPath() + "/" + c.file(), ec)) return nullptr;
    auto j = ReadDataJson(c.file());
    if (!j->is_object()) c.Fail("expected {\"layers\": [names], \"ignore\": [[a, b], ...]}");
    return j;
}
std::vector<std::string>& Names() {
    Layers& l = L();
    if (l.layersLoaded) return l.layers;
    std::vector<std::string> names = {"Default", "TransparentFX", "Ignore Raycast",
                                      "",        "Water",         "UI"};
    LoadContext c("layers.json", nullptr);
    auto j = LayerFile(c);
    if (j && j->contains("layers")) {
        LoadContext::Scope s(c, "layers");
        const Json& arr = (*j)["layers"];
        size_t n = detail::ArraySize(arr, c);
        if (n > 32) c.Fail("at most 32 layers, got " + std::to_string(n));
        names.assign(n, "");
        for (size_t i = 0; i < n; ++i) {
            LoadContext::Scope si(c, i);
            detail::ReadValue(arr[i], names[i], c);
            // A name is looked up by its first layer: a second one would be unreachable.
            for (size_t k = 0; k < i; ++k)
                if (!names[i].empty() && names[k] == names[i])
                    c.Fail("\"" + names[i] + "\" is the name of layer " + std::to_string(k) +
                           " already");
        }
    }
    names.resize(32);
    l.layers = std::move(names);
    l.fromFile = j != nullptr;
    l.layersLoaded = true;
    return l.layers;
}
}  // namespace
const std::vector<std::pair<int, int>>& IgnoredPairs() {
    Layers& l = L();
    if (l.ignoredLoaded) return l.ignoredLayers;
    std::vector<std::pair<int, int>> ignored;
    LoadContext c("layers.json", nullptr);
    if (auto j = LayerFile(c); j && j->contains("ignore")) {
        LoadContext::Scope s(c, "ignore");
        const Json& arr = (*j)["ignore"];
        size_t n = detail::ArraySize(arr, c);
        for (size_t i = 0; i < n; ++i) {
            LoadContext::Scope si(c, i);
            const Json& pair = arr[i];
            if (!pair.is_array() || pair.size() != 2) c.Fail("expected a pair of layer names");
            int layer[2] = {-1, -1};
            for (size_t k = 0; k < 2; ++k) {
                LoadContext::Scope sk(c, k);
                if (!pair[k].is_string()) c.Fail("expected a layer name");
                const std::string name = pair[k].get<std::string>();
                layer[k] = NameToLayer(name);
                if (layer[k] < 0) c.Fail("unknown layer \"" + name + "\"");
            }
            ignored.emplace_back(layer[0], layer[1]);
        }
    }
    l.ignoredLayers = std::move(ignored);
    l.ignoredLoaded = true;
    return l.ignoredLayers;
}
int NameToLayer(std::string_view name) {
    auto& n = Names();
    for (size_t i = 0; i < n.size(); ++i)
        if (!n[i].empty() && n[i] == name) return static_cast<int>(i);
    return -1;
}
int LayerOfField(std::string_view name, const LoadContext& c) {
    const int layer = NameToLayer(name);
    if (layer >= 0) return layer;
    const std::string quoted = "\"" + std::string(name) + "\"";
    // With a layer file, the table or the field may be wrong: the file's list is named first
    // (an entry emptied, removed or renamed there breaks every use), and the field with it.
    if (L().fromFile)
        throw DataError("layers.json", "layers",
                        "no layer is named " + quoted + " (asked for by " + c.file() + ": " +
                            c.Path() + ": " + quoted + ")");
    c.Fail("unknown layer " + quoted);
}
std::string LayerToName(int layer) {
    auto& n = Names();
    return layer >= 0 && layer < 32 ? n[static_cast<size_t>(layer)] : std::string();
}
int GetMask(std::initializer_list<std::string_view> names) {
    int m = 0;
    for (auto n : names) {
        int l = NameToLayer(n);
        if (l >= 0) m |= 1 << l;
    }
    return m;
}
void SetNames(std::vector<std::string> names) {
    L().layersLoaded = true;
    L().fromFile = false;
    L().layers = std::move(names);
    L().layers.resize(32);
    L().ignoredLoaded = true;
    L().ignoredLayers.clear();
}
void Forget() {
    L().layersLoaded = false;
    L().fromFile = false;
    L().layers.clear();
    L().ignoredLoaded = false;
    L().ignoredLayers.clear();
}
}  // namespace LayerMask

}  // namespace eng
