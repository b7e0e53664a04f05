#include "engine/assets/scene_builder.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/assets/layers.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"

namespace eng {

namespace {
// Changes only the properties whose keys are present; plain true keeps the RectTransform as it was
// created.
void ApplyRect(RectTransform* rt, const Json& r, LoadContext& c) {
    if (r.is_boolean()) return;
    if (!r.is_object())
        c.Fail("expected true or {anchorMin, anchorMax, anchoredPosition, sizeDelta, pivot}");
    Vector2 v;
    auto get = [&](const char* k, auto setter) {
        if (!r.contains(k)) return;
        LoadContext::Scope s(c, k);
        detail::ReadValue(r[k], v, c);
        (rt->*setter)(v);
    };
    get("anchorMin", &RectTransform::SetAnchorMin);
    get("anchorMax", &RectTransform::SetAnchorMax);
    get("anchoredPosition", &RectTransform::SetAnchoredPosition);
    get("sizeDelta", &RectTransform::SetSizeDelta);
    get("pivot", &RectTransform::SetPivot);
    // Runs after the single keys, so a preset wins over anchorMin and anchorMax given beside it.
    // Example: "topStretch" sets min (0, 1) and max (1, 1), the full width along the top edge, as
    // y grows upward.
    if (r.contains("anchors")) {
        LoadContext::Scope s(c, "anchors");
        std::string a;
        detail::ReadValue(r["anchors"], a, c);
        // Named presets: stretch fills the parent; the others pin a corner or edge centre.
        struct P {
            const char* n;
            Vector2 min, max;
        };
        static const P presets[] = {
            {"stretch", {0, 0}, {1, 1}},    {"center", {.5f, .5f}, {.5f, .5f}},
            {"top", {.5f, 1}, {.5f, 1}},    {"bottom", {.5f, 0}, {.5f, 0}},
            {"left", {0, .5f}, {0, .5f}},   {"right", {1, .5f}, {1, .5f}},
            {"topLeft", {0, 1}, {0, 1}},    {"topRight", {1, 1}, {1, 1}},
            {"bottomLeft", {0, 0}, {0, 0}}, {"bottomRight", {1, 0}, {1, 0}},
            {"topStretch", {0, 1}, {1, 1}}, {"bottomStretch", {0, 0}, {1, 0}}};
        bool found = false;
        for (auto& p : presets)
            if (a == p.n) {
                rt->SetAnchorMin(p.min);
                rt->SetAnchorMax(p.max);
                found = true;
            }
        if (!found) c.Fail("unknown anchor preset \"" + a + "\"");
    }
}

// Declared early because BuildTemplateInstance and BuildObject call each other. A non-null
// `created` receives the object built here, but not its children.
GameObject* BuildObject(const Json& o, Transform* parent, LoadContext& c,
                        std::vector<Ref<GameObject>>* created);

// Removes objects of a failed build without running their callbacks (none has awakened).
void RollBack(Scene& scene, std::vector<Ref<GameObject>>& created) {
    // Children are not in the list, so destroying a listed object has to take them with it.
    for (auto& r : created)
        if (GameObject* g = r.get()) scene.DestroyImmediate(g);
    created.clear();
}

// Open template checks (`CheckTemplate`): while one runs, no reference to an object is resolved.
int g_checking = 0;
// The templates whose instances are being built, outermost first: one that contains itself
// would never finish.
std::vector<const Template*> g_building;

// Builds one instance of a template; on any failure the instance is removed again and the
// error propagates, so a broken template leaves nothing behind.
GameObject* BuildTemplateInstance(const Template* t, Transform* parent, Scene& scene) {
    std::vector<Ref<GameObject>> created;
    g_building.push_back(t);
    struct Pop {
        ~Pop() { g_building.pop_back(); }
    } pop;
    try {
        if (t->builder) {
            GameObject* root = scene.CreateGameObject(t->name, parent, t->rect);
            created.push_back(root);
            t->builder(root);
            return root;
        }
        LoadContext c(t->file, &scene);
        GameObject* root = BuildObject(*t->desc, parent, c, &created);
        if (g_checking == 0) c.RunDeferred();
        return root;
    } catch (...) {
        RollBack(scene, created);
        throw;
    }
}

GameObject* BuildObject(const Json& o, Transform* parent, LoadContext& c,
                        std::vector<Ref<GameObject>>* created) {
    Scene& scene = *c.scene();
    GameObject* go = nullptr;
    bool rect = o.contains("rect") && !(o["rect"].is_boolean() && !o["rect"].get<bool>());
    if (o.contains("template")) {
        const Template* t = nullptr;
        {
            LoadContext::Scope s(c, "template");
            try {
                t = DataLibrary::GetTemplate(o["template"].get<std::string>());
            } catch (const DataError& e) {
                if (!e.path().empty()) throw;  // a fault at a field of the template's own files
                c.Fail(e.what());
            }
            if (std::find(g_building.begin(), g_building.end(), t) != g_building.end())
                c.Fail("the template \"" + t->name + "\" contains itself");
        }
        go = BuildTemplateInstance(t, parent, scene);
    } else {
        std::string name = "GameObject";
        if (o.contains("name")) {
            LoadContext::Scope s(c, "name");
            detail::ReadValue(o["name"], name, c);
        }
        go = scene.CreateGameObject(name, parent, rect);
    }
    if (created) created->push_back(go);
    if (o.contains("name")) {
        std::string name;
        LoadContext::Scope s(c, "name");
        detail::ReadValue(o["name"], name, c);
        go->SetName(name);
    }
    c.AddId(o.contains("id") && o["id"].is_string() ? o["id"].get<std::string>() : go->name(), go);
    if (o.contains("tag")) {
        LoadContext::Scope s(c, "tag");
        std::string tag;
        detail::ReadValue(o["tag"], tag, c);
        go->SetTag(tag);
    }
    if (o.contains("layer")) {
        LoadContext::Scope s(c, "layer");
        const Json& l = o["layer"];
        if (l.is_string()) {
            go->SetLayer(LayerMask::LayerOfField(l.get<std::string>(), c));
        } else {
            int layer = 0;
            detail::ReadValue(l, layer, c);
            if (layer < 0 || layer > 31) c.Fail("layer must be 0 to 31");
            go->SetLayer(layer);
        }
    }
    Transform* tr = go->transform();
    if (o.contains("position")) {
        LoadContext::Scope s(c, "position");
        Vector3 p;
        detail::ReadValue(o["position"], p, c);
        tr->SetLocalPosition(p);
    }
    if (o.contains("rotation")) {
        LoadContext::Scope s(c, "rotation");
        Quaternion q;
        detail::ReadValue(o["rotation"], q, c);
        tr->SetLocalRotation(q);
    }
    if (o.contains("scale")) {
        LoadContext::Scope s(c, "scale");
        Vector3 v{1, 1, 1};
        const Json& sj = o["scale"];
        if (sj.is_number()) {
            float f = 0;
            detail::ReadValue(sj, f, c);
            v = {f, f, f};
        } else {
            detail::ReadValue(sj, v, c);
            if (sj.size() == 2) v.z = 1;
        }
        tr->SetLocalScale(v);
    }
    if (rect) {
        LoadContext::Scope s(c, "rect");
        if (RectTransform* rt = go->rectTransform())
            ApplyRect(rt, o["rect"], c);
        else
            c.Fail("the template's root is not an interface object");
    }
    if (o.contains("components")) {
        LoadContext::Scope s(c, "components");
        const Json& comps = o["components"];
        for (size_t i = 0; i < comps.size(); ++i) {
            LoadContext::Scope si(c, i);
            const Json& cj = comps[i];
            const TypeInfo* ti = Registry::Find(cj["type"].get<std::string>());
            if (!ti || !ti->create) c.Fail("component type cannot be created from data");
            // In a template instance, a component of a type the template already has is an
            // override of that component's fields.
            Component* comp = nullptr;
            if (o.contains("template")) {
                for (auto& existing : go->components())
                    if (const Component& e = *existing; Registry::FindByType(typeid(e)) == ti)
                        comp = existing.get();
            }
            if (!comp) {
                std::unique_ptr<Object> obj = ti->create();
                auto* asComp = dynamic_cast<Component*>(obj.get());
                if (!asComp) c.Fail("type is not a component");
                static_cast<void>(obj.release());  // owned through asComp from here on
                comp = go->AddComponentRaw(std::unique_ptr<Component>(asComp));
            }
            ApplyFields(comp, *ti, cj, c);
            if (cj.contains("enabled")) {
                LoadContext::Scope se(c, "enabled");
                bool en = true;
                detail::ReadValue(cj["enabled"], en, c);
                if (auto* b = dynamic_cast<Behaviour*>(comp)) b->SetEnabled(en);
            }
        }
    }
    if (o.contains("children")) {
        LoadContext::Scope s(c, "children");
        const Json& ch = o["children"];
        for (size_t i = 0; i < ch.size(); ++i) {
            LoadContext::Scope si(c, i);
            BuildObject(ch[i], tr, c, nullptr);
        }
    }
    if (o.contains("active")) {
        LoadContext::Scope s(c, "active");
        bool active = true;
        detail::ReadValue(o["active"], active, c);
        go->SetActive(active);
    }
    if (o.contains("dontDestroyOnLoad") && o["dontDestroyOnLoad"].is_boolean() &&
        o["dontDestroyOnLoad"].get<bool>())
        scene.DontDestroyOnLoad(go);
    return go;
}

// Opens a build on the scene. `Finish` closes it and runs the creation callbacks of what was
// built, which may throw (a callback that instantiates a broken template). When the build
// failed, the destructor closes it instead; the objects were rolled back by then, so nothing of
// the build awakes, and an error of an outer build's leftovers is logged, never thrown out of the
// destructor while the first error unwinds.
class BuildGuard {
  public:
    explicit BuildGuard(Scene& s) : scene_(s) { scene_.BeginBuild(); }
    // A copy would close the same build a second time.
    BuildGuard(const BuildGuard&) = delete;
    BuildGuard& operator=(const BuildGuard&) = delete;
    ~BuildGuard() {
        if (finished_) return;
        try {
            scene_.EndBuild();
        } catch (const std::exception& e) {
            Debug::LogError(std::string("while abandoning a failed build: ") + e.what());
        } catch (...) {
            Debug::LogError("while abandoning a failed build: an unknown error");
        }
    }
    void Finish() {
        // Set first, so that the destructor does not close the build again if EndBuild throws.
        finished_ = true;
        scene_.EndBuild();
    }

  private:
    Scene& scene_;
    bool finished_ = false;
};
}  // namespace

void BuildScene(Scene& scene, const SceneData& data) {
    LoadContext c(data.file, &scene);
    std::vector<Ref<GameObject>> created;
    // Opened outside the try block: on failure the catch clause removes the new objects first, and
    // only then does the guard's destructor close the build.
    BuildGuard guard(scene);
    try {
        LoadContext::Scope s(c, "objects");
        const Json& objs = (*data.json)["objects"];
        for (size_t i = 0; i < objs.size(); ++i) {
            LoadContext::Scope si(c, i);
            BuildObject(objs[i], nullptr, c, &created);
        }
        c.RunDeferred();
    } catch (...) {
        RollBack(scene, created);
        throw;
    }
    // Not covered by the rollback: an error from a creation callback reaches the caller, but the
    // built objects stay in the scene.
    guard.Finish();
}

void CheckTemplate(const Template& t) {
    if (t.builder || !t.desc) return;
    // A scene of its own: the played scene never sees the check's objects, and Scene::current()
    // is the played one again when the check ends.
    Scene scratch;
    std::vector<Ref<GameObject>> created;
    ++g_checking;
    g_building.push_back(&t);
    struct Close {
        ~Close() {
            g_building.pop_back();
            --g_checking;
        }
    } close;
    scratch.BeginBuild();
    try {
        LoadContext c(t.file, &scratch);
        BuildObject(*t.desc, nullptr, c, &created);
    } catch (...) {
        RollBack(scratch, created);
        throw;
    }
    RollBack(scratch, created);
}

// Returns null without a template or a current scene; a failed build throws instead.
GameObject* Instantiate(const Template* t, Vector3 position, Quaternion rotation,
                        Transform* parent) {
    Scene* scene = Scene::current();
    if (!t || !scene) return nullptr;
    BuildGuard guard(*scene);
    GameObject* go = BuildTemplateInstance(t, parent, *scene);
    // Placed before the build ends, so creation callbacks see the final pose.
    go->transform()->SetPosition(position);
    go->transform()->SetRotation(rotation);
    guard.Finish();
    return go;
}

// Sets no pose, so the root keeps the local position, rotation and scale that the template gave
// it.
GameObject* Instantiate(const Template* t, Transform* parent) {
    Scene* scene = Scene::current();
    if (!t || !scene) return nullptr;
    BuildGuard guard(*scene);
    GameObject* go = BuildTemplateInstance(t, parent, *scene);
    guard.Finish();
    return go;
}

namespace {
// Loads the data at once and leaves the building to the returned function, so load errors surface
// before any object is made. The function holds only a reference, so the library has to keep the
// SceneData alive until it has run.
std::function<void(Scene&)> ReadScene(const std::string& name) {
    const SceneData& data = DataLibrary::LoadSceneFile(name);
    return [&data](Scene& scene) { BuildScene(scene, data); };
}
// Every engine loads scenes from data files from the start of the program.
[[maybe_unused]] const bool g_sceneReaderInstalled = (Engine::SetSceneReader(&ReadScene), true);
}  // namespace

}  // namespace eng
