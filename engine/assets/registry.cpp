/*
 * Keeps one process-wide table of type descriptions, looked up by data name or by C++ type, and
 * uses it to fill objects from JSON. Functions queued earlier run at the next lookup, before the
 * table is searched. Field and method searches go from a type to its registered bases. Applying
 * fields reads each JSON key through the field found this way and then runs the types' checks,
 * while event bindings check names at once and leave finding the target object to a deferred step.
 */
#include "engine/assets/registry.h"

#include <map>
#include <nlohmann/json.hpp>
#include <unordered_map>

namespace eng {

// `typeid(*this)` gives the dynamic type, so a derived asset reports its own registered name. The
// view points into the table's entry.
std::string_view DataAsset::TypeName() const {
    if (const TypeInfo* t = Registry::FindByType(typeid(*this))) return t->name;
    return "DataAsset";
}

// ---- registry -----------------------------------------------------------------------------

namespace {
// `byName` owns the descriptions and `byType` only points at them. `std::less<>` allows lookup by
// a string view without building a string.
struct RegistryState {
    std::map<std::string, std::unique_ptr<TypeInfo>, std::less<>> byName;
    std::unordered_map<std::type_index, TypeInfo*> byType;
    std::vector<void (*)()> queued;
    // Index of the next queued function to run; those before it have been started and are not run
    // again.
    size_t ran = 0;
    bool running = false;
};
// Built on the first call, so code that runs during static initialization can use it whatever the
// order of the source files.
RegistryState& R() {
    static RegistryState r;
    return r;
}
}  // namespace

// Looks only at the type's own fields; `Registry::FindField` includes the bases.
const TypeInfo::FieldInfo* TypeInfo::FindField(std::string_view n) const {
    for (auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}
const TypeInfo::MethodInfo* TypeInfo::FindMethod(std::string_view n) const {
    for (auto& m : methods)
        if (m.name == n) return &m;
    return nullptr;
}

// The description lives on the heap, so the returned reference stays valid as the maps grow and
// the caller can go on filling it in.
TypeInfo& Registry::Add(const std::string& name, std::type_index t, bool asset) {
    auto info = std::make_unique<TypeInfo>();
    info->name = name;
    info->type = t;
    info->isAsset = asset;
    TypeInfo* raw = info.get();
    R().byName[name] = std::move(info);
    R().byType[t] = raw;
    return *raw;
}

void Registry::Queue(void (*fn)()) {
    R().queued.push_back(fn);
}

// The flag stops recursion: a queued function that itself does a lookup returns here at once and
// sees only the types added so far. The loop reads the size again each time, so functions queued
// during the run are run too. After three have run, a fourth queued later is the only one the next
// lookup starts.
void Registry::EnsureRegistered() {
    RegistryState& r = R();
    if (r.running) return;
    r.running = true;
    while (r.ran < r.queued.size()) r.queued[r.ran++]();
    r.running = false;
}

const TypeInfo* Registry::Find(std::string_view name) {
    EnsureRegistered();
    auto it = R().byName.find(name);
    return it == R().byName.end() ? nullptr : it->second.get();
}

// Ordered by name, as the map is.
std::vector<const TypeInfo*> Registry::All() {
    EnsureRegistered();
    std::vector<const TypeInfo*> all;
    for (const auto& [name, info] : R().byName) all.push_back(info.get());
    return all;
}

const TypeInfo* Registry::FindByType(const std::type_index& t) {
    EnsureRegistered();
    auto it = R().byType.find(t);
    return it == R().byType.end() ? nullptr : it->second;
}

namespace {
std::string_view RegisteredComponentName(const std::type_info& type) {
    const TypeInfo* t = Registry::FindByType(type);
    return t ? std::string_view(t->name) : std::string_view();
}
// Components name themselves as data names them from the start of the program.
[[maybe_unused]] const bool g_componentNamesInstalled =
    (SetComponentTypeNameLookup(&RegisteredComponentName), true);
}  // namespace

// The type's own field wins over a base's field of the same name. Bases are then searched depth
// first in their listed order, and an unregistered base is skipped.
const TypeInfo::FieldInfo* Registry::FindField(const TypeInfo& t, std::string_view name) {
    if (auto* f = t.FindField(name)) return f;
    for (const auto& bt : t.bases)
        if (const TypeInfo* b = FindByType(bt))
            if (auto* f = FindField(*b, name)) return f;
    return nullptr;
}

const TypeInfo::MethodInfo* Registry::FindMethod(const TypeInfo& t, std::string_view name) {
    if (auto* m = t.FindMethod(name)) return m;
    for (const auto& bt : t.bases)
        if (const TypeInfo* b = FindByType(bt))
            if (auto* m = FindMethod(*b, name)) return m;
    return nullptr;
}

// ---- events and fields --------------------------------------------------------------------

namespace detail {
// Type and method names are checked immediately, so a misspelling fails at its own entry. The
// deferred step captures copies of the id and of `bind`, and pointers into the registry, but
// nothing of the JSON.
void BindEvent(const Json& j, LoadContext& c,
               const std::function<void(Ref<Object>, const TypeInfo::MethodInfo&)>& bind) {
    size_t n = ArraySize(j, c);
    for (size_t i = 0; i < n; ++i) {
        LoadContext::Scope s(c, i);
        const Json& e = j[i];
        if (!e.is_object() || !e.contains("target") || !e.contains("component") ||
            !e.contains("method") || !e["component"].is_string() || !e["method"].is_string())
            c.Fail("expected {\"target\": id, \"component\": type, \"method\": name}");
        std::string id = ReadRefId(e["target"], c);
        std::string comp = e["component"].get<std::string>(),
                    method = e["method"].get<std::string>();
        const TypeInfo* ti = Registry::Find(comp);
        if (!ti) c.Fail("unknown component type \"" + comp + "\"");
        // Searches the bases too, so an inherited method can be bound.
        const TypeInfo::MethodInfo* mi = Registry::FindMethod(*ti, method);
        if (!mi) c.Fail("type \"" + comp + "\" has no bindable method \"" + method + "\"");
        c.Defer([id, ti, mi, bind](LoadContext& cc) {
            GameObject* go = cc.Resolve(id);
            if (!go) cc.Fail("no object with id \"" + id + "\"");
            for (auto& comp : go->components()) {
                const Component& cref = *comp;
                // Compares the exact dynamic type: a component derived from the named type does
                // not match. When an object has several of that type, the first is bound.
                const TypeInfo* ct = Registry::FindByType(typeid(cref));
                if (ct == ti) {
                    bind(Ref<Object>(comp.get()), *mi);
                    return;
                }
            }
            cc.Fail("object \"" + id + "\" has no " + ti->name + " component");
        });
    }
}
}  // namespace detail

namespace {
// The rules of a type and of its registered bases, bases first.
void RunChecks(const Object* target, const TypeInfo& type, LoadContext& c) {
    for (const auto& bt : type.bases)
        if (const TypeInfo* b = Registry::FindByType(bt)) RunChecks(target, *b, c);
    for (const auto& check : type.checks) check(target, c);
}
}  // namespace

void ApplyFields(Object* target, const TypeInfo& type, const Json& fields, LoadContext& c) {
    if (!fields.is_object()) c.Fail("expected an object of fields");
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const std::string& key = it.key();
        // These keys are not looked up as fields, so they never count as unknown. The test for
        // emptiness protects `key[0]`; an empty key goes on to the lookup.
        if (key == "type" || key == "enabled" || (!key.empty() && key[0] == '_')) continue;
        LoadContext::Scope s(c, key);
        const TypeInfo::FieldInfo* f = Registry::FindField(type, key);
        if (!f) c.Fail("unknown field of " + type.name);
        f->read(target, it.value(), c);
    }
    // Runs after all keys are read, so a rule that relates two fields sees both final values. It
    // also runs when `fields` is empty.
    RunChecks(target, type, c);
}

// Tests presence only: a key set to null counts as set. The type's own fields come first, then
// those of its registered bases, and the first one missing is reported.
void CheckRequiredFields(const TypeInfo& type, const Json& fields, LoadContext& c) {
    for (const auto& f : type.fields)
        if (f.required && !fields.contains(f.name)) {
            LoadContext::Scope s(c, f.name);
            c.Fail("missing: every " + type.name + " sets it");
        }
    for (const auto& bt : type.bases)
        if (const TypeInfo* b = Registry::FindByType(bt)) CheckRequiredFields(*b, fields, c);
}

}  // namespace eng
