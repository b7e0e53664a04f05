/*
 * Loads scene, template and asset files on first request, checks them, and keeps the results in
 * one process-wide cache that later requests read by name. Scenes and templates pass through the
 * same recursive structure check, while an asset is built into a live object straight away.
 * Designer fields enter through the two readers in `detail`, which call back into the library, so
 * loading one file can load others that it names. A result that fails its checks is not left in
 * the cache, so the next request reads the file again.
 */
#include "engine/assets/data_library.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <vector>

#include "engine/assets/layers.h"
#include "engine/assets/scene_builder.h"

namespace eng {

namespace {
// Owns everything the library hands out. The references and raw pointers given to callers survive
// later insertions, because map nodes do not move and the other objects sit behind `unique_ptr`.
struct Library {
    std::map<std::string, SceneData> scenes;
    std::map<std::string, std::unique_ptr<Template>> templates;
    std::map<std::string, std::unique_ptr<DataAsset>> assets;
    // Assets without a lookup name: clones and assets created in code. They are held only to keep
    // them alive until `Clear`.
    std::vector<std::unique_ptr<DataAsset>> adopted;
};
// Built on first call, so it can be used during the initialisation of other statics.
Library& L() {
    static Library l;
    return l;
}

// Declared ahead because objects and their child lists validate each other recursively.
void ValidateObject(const Json& o, LoadContext& c);

void ValidateObjects(const Json& arr, LoadContext& c) {
    size_t n = detail::ArraySize(arr, c);
    for (size_t i = 0; i < n; ++i) {
        LoadContext::Scope s(c, i);
        ValidateObject(arr[i], c);
    }
}

// Structural checks that need no objects: keys, types and component type names. Field
// values are checked when they are applied.
void ValidateObject(const Json& o, LoadContext& c) {
    static const char* kKeys[] = {
        "name",  "id",   "tag",        "layer",    "active",   "position",         "rotation",
        "scale", "rect", "components", "children", "template", "dontDestroyOnLoad"};
    if (!o.is_object()) c.Fail("expected an object description");
    for (auto it = o.begin(); it != o.end(); ++it) {
        // Keys starting with an underscore are skipped, so data can carry notes such as "_note"
        // without failing as unknown.
        if (!it.key().empty() && it.key()[0] == '_') continue;
        if (std::find_if(std::begin(kKeys), std::end(kKeys),
                         [&](const char* k) { return it.key() == k; }) == std::end(kKeys)) {
            LoadContext::Scope s(c, it.key());
            c.Fail("unknown key of an object description");
        }
    }
    if (o.contains("template")) {
        LoadContext::Scope s(c, "template");
        if (!o["template"].is_string()) c.Fail("expected a template name");
    }
    if (o.contains("id") && !o["id"].is_string()) {
        LoadContext::Scope s(c, "id");
        c.Fail("expected an id (a string)");
    }
    if (o.contains("dontDestroyOnLoad") && !o["dontDestroyOnLoad"].is_boolean()) {
        LoadContext::Scope s(c, "dontDestroyOnLoad");
        c.Fail("expected a boolean");
    }
    if (o.contains("components")) {
        LoadContext::Scope s(c, "components");
        const Json& comps = o["components"];
        size_t n = detail::ArraySize(comps, c);
        for (size_t i = 0; i < n; ++i) {
            LoadContext::Scope si(c, i);
            const Json& cj = comps[i];
            if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string())
                c.Fail("expected a component {\"type\": name, ...}");
            std::string type = cj["type"].get<std::string>();
            const TypeInfo* ti = Registry::Find(type);
            // Asset types share the registry with components, so a name that is found must also be
            // refused when it belongs to an asset.
            if (!ti || ti->isAsset) {
                LoadContext::Scope st(c, "type");
                c.Fail("unknown component type \"" + type + "\"");
            }
            for (auto it = cj.begin(); it != cj.end(); ++it) {
                const std::string& key = it.key();
                if (key == "type" || key == "enabled" || (!key.empty() && key[0] == '_')) continue;
                if (!Registry::FindField(*ti, key)) {
                    // The scopes stack up into the reported path: an unknown key "sped" in the
                    // first component of a scene's third object is reported at
                    // objects[2].components[0].sped.
                    LoadContext::Scope sf(c, key);
                    c.Fail("unknown field of " + type);
                }
            }
        }
    }
    if (o.contains("children")) {
        LoadContext::Scope s(c, "children");
        ValidateObjects(o["children"], c);
    }
}

}  // namespace

namespace detail {
void ReadValue(const Json& j, TemplateRef& v, LoadContext& c) {
    if (j.is_null()) {
        v = nullptr;
        return;
    }
    if (!j.is_string()) Expect(j, "a template name", c);
    try {
        v = DataLibrary::GetTemplate(j.get<std::string>());
    } catch (const DataError& e) {
        // A fault at a field of the template (or of a file it reads, such as layers.json) is
        // that file's, whichever field named the template; a name that reaches no template file
        // that can be read is the naming field's.
        if (!e.path().empty()) throw;
        c.Fail(std::string("template: ") + e.what());
    }
}
// Unlike the template reader, this reports every fault at the naming field, with the asset's own
// message as text. A JSON null fails here too, so callers handle null first.
DataAsset* ReadAsset(const Json& j, const std::type_index& t, LoadContext& c) {
    if (!j.is_string()) Expect(j, "an asset name", c);
    try {
        return DataLibrary::GetAsset(j.get<std::string>(), t);
    } catch (const DataError& e) {
        c.Fail(std::string("asset: ") + e.what());
    }
}
}  // namespace detail

std::shared_ptr<const Json> DataLibrary::ReadJsonFile(const std::string& rel) {
    return ReadDataJson(rel);
}

const SceneData& DataLibrary::LoadSceneFile(const std::string& name) {
    auto it = L().scenes.find(name);
    if (it != L().scenes.end()) return it->second;
    SceneData d;
    d.name = name;
    d.file = "scenes/" + name + ".json";
    d.json = ReadJsonFile(d.file);
    LoadContext c(d.file, nullptr);
    // The layer file is read before any scene, so a fault in it stops the load like one here.
    LayerMask::IgnoredPairs();
    if (!d.json->is_object() || !d.json->contains("objects"))
        c.Fail("expected {\"objects\": [...]}");
    {
        LoadContext::Scope s(c, "objects");
        ValidateObjects((*d.json)["objects"], c);
    }
    // Stored only after validation has passed.
    return L().scenes[name] = std::move(d);
}

const Template* DataLibrary::GetTemplate(const std::string& name) {
    auto it = L().templates.find(name);
    if (it != L().templates.end()) return it->second.get();
    auto t = std::make_unique<Template>();
    t->name = name;
    t->file = "templates/" + name + ".json";
    t->desc = ReadJsonFile(t->file);
    LoadContext c(t->file, nullptr);
    ValidateObject(*t->desc, c);
    // Only the presence of the key counts here, not its value.
    t->rect = t->desc->contains("rect");
    // Cached before its values are checked, so a template whose field names itself finds itself;
    // a template that fails the check is not kept.
    const Template* raw = (L().templates[name] = std::move(t)).get();
    try {
        CheckTemplate(*raw);
    } catch (...) {
        L().templates.erase(name);
        throw;
    }
    return raw;
}

// Skips the file checks and leaves `desc` null; `builder` takes its place. Replacing a name
// destroys the earlier template, so pointers to it must no longer be used.
const Template* DataLibrary::AddTemplate(const std::string& name,
                                         std::function<void(GameObject*)> builder, bool rect) {
    auto t = std::make_unique<Template>();
    t->name = name;
    t->file = "<code>";
    t->builder = std::move(builder);
    t->rect = rect;
    return (L().templates[name] = std::move(t)).get();
}

DataAsset* DataLibrary::GetAsset(const std::string& name, const std::type_index& expected) {
    auto it = L().assets.find(name);
    DataAsset* a = nullptr;
    std::string file = "assets/" + name + ".json";
    if (it != L().assets.end()) {
        a = it->second.get();
    } else {
        auto j = ReadJsonFile(file);
        LoadContext c(file, nullptr);
        if (!j->is_object() || !j->contains("type") || !(*j)["type"].is_string())
            c.Fail("expected {\"type\": asset type, ...}");
        std::string type = (*j)["type"].get<std::string>();
        const TypeInfo* ti = Registry::Find(type);
        if (!ti || !ti->isAsset) {
            LoadContext::Scope s(c, "type");
            c.Fail("unknown asset type \"" + type + "\"");
        }
        std::unique_ptr<Object> obj = ti->create();
        // The downcast relies on the `isAsset` test above.
        std::unique_ptr<DataAsset> asset(static_cast<DataAsset*>(obj.release()));
        asset->SetName(name);
        ApplyFields(asset.get(), *ti, *j, c);
        CheckRequiredFields(*ti, *j, c);
        // Fix-ups put off while the fields were read run before the asset is cached. If one
        // throws, the local owner destroys the asset.
        c.RunDeferred();
        a = asset.get();
        L().assets[name] = std::move(asset);
    }
    // The match is on the exact dynamic type, so an asset of a class derived from the expected one
    // is refused; asking for `DataAsset` itself accepts any. The test also covers cached assets,
    // and a mismatch leaves the asset cached for callers that ask for the right type.
    if (expected != typeid(DataAsset) && std::type_index(typeid(*a)) != expected) {
        const TypeInfo* want = Registry::FindByType(expected);
        throw DataError(file, "type",
                        "asset is a " + std::string(a->TypeName()) + ", expected " +
                            (want ? want->name : std::string("another type")));
    }
    return a;
}

// Looks up the dynamic type of `src`, so a copy made through a base reference keeps its full type.
// Returns null when that type is unregistered or has no clone function. The copy shares the name
// but is not entered under it, so `GetAsset` still finds the original.
DataAsset* DataLibrary::CloneAsset(const DataAsset& src) {
    const TypeInfo* ti = Registry::FindByType(typeid(src));
    if (!ti || !ti->clone) return nullptr;
    std::unique_ptr<Object> o = ti->clone(src);
    std::unique_ptr<DataAsset> a(static_cast<DataAsset*>(o.release()));
    a->SetName(src.name());
    return Adopt(std::move(a));
}

DataAsset* DataLibrary::Adopt(std::unique_ptr<DataAsset> a) {
    DataAsset* raw = a.get();
    L().adopted.push_back(std::move(a));
    return raw;
}

// Destroys the owned objects, so every raw pointer or reference obtained earlier dangles
// afterwards.
void DataLibrary::Clear() {
    L().scenes.clear();
    L().templates.clear();
    L().assets.clear();
    L().adopted.clear();
    LayerMask::Forget();
}

}  // namespace eng
