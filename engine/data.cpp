/*
 * Turns JSON under the data path into live scenes, template instances and assets. Queued
 * registration functions fill the type registry on lookup; the loaders read a file, check its
 * structure against that registry and cache it; the builders then create objects and components
 * and set their fields through the value readers. A LoadContext travels along, carrying the field
 * path for errors, the ids met so far and the event bindings that wait until their targets exist.
 * Builds run between BeginBuild and EndBuild, and a failed one removes the objects it created.
 */
#include "engine/data.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/application.h"
#include "engine/log.h"
#include "engine/scene.h"

namespace eng {

// ---- errors and context -------------------------------------------------------------------

DataError::DataError(const std::string& file, const std::string& path, const std::string& message)
    : std::runtime_error(file + (path.empty() ? "" : ": " + path) + ": " + message),
      file_(file),
      path_(path) {}

// The error names whatever path the open Scope objects have built up, so a reader opens a Scope
// for a key or index before checking its value.
void LoadContext::Fail(const std::string& message) const {
    throw DataError(file_, Path(), message);
}

// Names are joined by dots while index parts attach directly: "objects", "[2]", "components" gives
// "objects[2].components".
std::string LoadContext::Path() const {
    std::string s;
    for (const auto& p : path_) {
        if (!s.empty() && p[0] != '[') s += '.';
        s += p;
    }
    return s;
}

// Stores a copy of the current path, so a fix-up that fails later still names the place in the
// data that asked for it.
void LoadContext::Defer(std::function<void(LoadContext&)> fn) {
    deferred_.emplace_back(path_, std::move(fn));
}

void LoadContext::RunDeferred() {
    // Fix-ups may defer more (nested events); walk by index.
    for (size_t i = 0; i < deferred_.size(); ++i) {
        // The fix-up runs under the path it was deferred from; the caller's path is put back
        // afterwards.
        std::vector<std::string> saved = std::move(path_);
        path_ = deferred_[i].first;
        // Moved out before the call: a fix-up that defers another may make deferred_ reallocate,
        // which would move the function while it runs.
        auto fn = std::move(deferred_[i].second);
        fn(*this);
        path_ = std::move(saved);
    }
    deferred_.clear();
}

// Ids registered during this load win over names in the scene. An id whose object has been
// destroyed is treated like an unknown one and falls through to the scene search. Without a scene,
// as when files are only validated, that search gives nullptr.
GameObject* LoadContext::Resolve(const std::string& id) const {
    auto it = ids_.find(id);
    if (it != ids_.end() && IsAlive(it->second)) return it->second;
    return scene_ ? scene_->Find(id) : nullptr;
}

// ---- bounds -------------------------------------------------------------------------------

namespace {
// Whole values print without exponent or decimals, so 5.0 reads "5" in a message. Fractions and
// sizes from 1e15 up use nine significant digits, which also keeps the text well inside the
// buffer.
std::string FormatNumber(double v) {
    char buf[40];
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        std::snprintf(buf, sizeof buf, "%.0f", v);
    else
        std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}
}  // namespace

std::string Bound::Describe() const {
    // The helpers below write 1e308 for "no upper limit", so limits that far out are left out of
    // the text. Positive() therefore reads "above 0", NonNegative() "at least 0" and InRange(1, 5)
    // "from 1 to 5".
    const bool noLo = lo <= -1e308, noHi = hi >= 1e308;
    if (noLo && noHi) return "any number";
    if (noHi) return (loOpen ? "above " : "at least ") + FormatNumber(lo);
    if (noLo) return "at most " + FormatNumber(hi);
    if (loOpen) return "above " + FormatNumber(lo) + " and at most " + FormatNumber(hi);
    return "from " + FormatNumber(lo) + " to " + FormatNumber(hi);
}
// The last member marks the lower limit as open, which is what excludes 0 itself here.
Bound Positive() {
    return Bound{0, 1e308, true};
}
Bound Positive(double hi) {
    return Bound{0, hi, true};
}
Bound NonNegative() {
    return Bound{0, 1e308, false};
}
Bound InRange(double lo, double hi) {
    return Bound{lo, hi, false};
}
Bound AtLeast(double lo) {
    return Bound{lo, 1e308, false};
}

namespace detail {
void CheckBound(double v, const Bound& b, LoadContext& c) {
    if (!b.Admits(v)) c.Fail(FormatNumber(v) + " is out of range: must be " + b.Describe());
}
void CheckBounded(const Vector2& v, const Bound& b, LoadContext& c) {
    const float f[2] = {v.x, v.y};
    for (size_t i = 0; i < 2; ++i) {
        // Adds the axis index to the path, so a bad y in a field "size" is reported at "size[1]".
        LoadContext::Scope s(c, "[" + std::to_string(i) + "]");
        CheckBound(f[i], b, c);
    }
}
void CheckBounded(const Vector3& v, const Bound& b, LoadContext& c) {
    const float f[3] = {v.x, v.y, v.z};
    for (size_t i = 0; i < 3; ++i) {
        LoadContext::Scope s(c, "[" + std::to_string(i) + "]");
        CheckBound(f[i], b, c);
    }
}
}  // namespace detail

std::string_view DataAsset::TypeName() const {
    // typeid of a dereferenced polymorphic object gives its dynamic type, so a derived asset
    // reports its own registered name. The fallback serves types that were not registered.
    if (const TypeInfo* t = Registry::FindByType(typeid(*this))) return t->name;
    return "DataAsset";
}

// ---- registry -----------------------------------------------------------------------------

namespace {
// byName owns the TypeInfo objects, and holding them by unique_ptr keeps their addresses fixed
// while the map grows. byType and the pointers returned by lookups borrow from it. ran counts the
// queued functions already started, so functions queued later are picked up by the next lookup.
struct RegistryState {
    std::map<std::string, std::unique_ptr<TypeInfo>, std::less<>> byName;
    std::unordered_map<std::type_index, TypeInfo*> byType;
    std::vector<void (*)()> queued;
    size_t ran = 0;
    bool running = false;
};
// Created on first use, so Queue works from static initialisers in other source files whatever
// order they run in.
RegistryState& R() {
    static RegistryState r;
    return r;
}
}  // namespace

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

// Names must be unique: adding a name again destroys the earlier TypeInfo, and with it what
// earlier pointers refer to.
TypeInfo& Registry::Add(std::string name, std::type_index t, bool asset) {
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

void Registry::EnsureRegistered() {
    RegistryState& r = R();
    // A registration function may itself look up a type. Without this check that lookup would
    // start the queue again from inside the function; with it, the inner lookup sees the types
    // registered so far.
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

std::vector<const TypeInfo*> Registry::All() {
    EnsureRegistered();
    std::vector<const TypeInfo*> all;
    // Comes out in name order, since byName is a sorted map, and not in registration order.
    for (const auto& [name, info] : R().byName) all.push_back(info.get());
    return all;
}

const TypeInfo* Registry::FindByType(const std::type_index& t) {
    EnsureRegistered();
    auto it = R().byType.find(t);
    return it == R().byType.end() ? nullptr : it->second;
}

// Searches the type itself first and then its bases depth first, in the order they were listed. A
// field declared on a derived type thus hides one of the same name on a base, and bases that are
// not registered are skipped.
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

// ---- value readers ------------------------------------------------------------------------

namespace detail {
namespace {
const char* KindName(const Json& j) {
    switch (j.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "a boolean";
        case Json::value_t::string:
            return "a string";
        case Json::value_t::array:
            return "an array";
        case Json::value_t::object:
            return "an object";
        // The library has separate kinds for signed, unsigned and floating numbers; they all end
        // up here, as one word for the reader of the message.
        default:
            return "a number";
    }
}
// Marked noreturn because callers carry on after it as if the check had passed, and some end
// without a return value.
[[noreturn]] void Expect(const Json& j, const char* what, LoadContext& c) {
    c.Fail(std::string("expected ") + what + ", got " + KindName(j));
}
double Dbl(const Json& j, LoadContext& c) {
    if (!j.is_number()) Expect(j, "a number", c);
    double d = j.get<double>();
    if (!std::isfinite(d)) c.Fail("number is not finite");
    return d;
}
float Num(const Json& j, LoadContext& c) {
    double d = Dbl(j, c);
    // Checked before narrowing, because converting a double outside float's range is undefined.
    // 1e39 is refused here, while 0.1 is simply rounded to the nearest float.
    if (std::fabs(d) > FLT_MAX)
        c.Fail(FormatNumber(d) + " does not fit this field (a float, at most " +
               FormatNumber(FLT_MAX) + " in size)");
    return static_cast<float>(d);
}
[[noreturn]] void OutOfType(const std::string& v, double lo, double hi, LoadContext& c) {
    c.Fail(v + " does not fit this field (whole numbers from " + FormatNumber(lo) + " to " +
           FormatNumber(hi) + ")");
}
/// A whole number within [lo, hi].
long long Whole(const Json& j, double lo, double hi, LoadContext& c) {
    if (!j.is_number()) Expect(j, "a whole number", c);
    // Non-negative integers are parsed as unsigned. They are compared before the cast, because a
    // value such as 18446744073709551615 would turn negative as a long long and slip past the
    // upper limit. The lower limit is not tested here, so lo must not be above 0.
    if (j.is_number_unsigned()) {
        auto u = j.get<unsigned long long>();
        if (static_cast<double>(u) > hi) OutOfType(std::to_string(u), lo, hi, c);
        return static_cast<long long>(u);
    }
    if (j.is_number_integer()) {
        auto i = j.get<long long>();
        if (static_cast<double>(i) < lo || static_cast<double>(i) > hi)
            OutOfType(std::to_string(i), lo, hi, c);
        return i;
    }
    // Numbers written with a point or exponent land here: 3.0 and 1e3 are accepted as whole, 3.5
    // is refused.
    double d = Dbl(j, c);
    if (d != std::floor(d)) c.Fail("expected a whole number, got " + FormatNumber(d));
    if (d < lo || d > hi) OutOfType(FormatNumber(d), lo, hi, c);
    return static_cast<long long>(d);
}
// Fills as many entries of out as the array has and leaves the others alone, so callers preset out
// with the defaults for optional trailing values. out must have room for maxN floats.
void Floats(const Json& j, float* out, size_t minN, size_t maxN, const char* what, LoadContext& c) {
    if (!j.is_array() || j.size() < minN || j.size() > maxN) Expect(j, what, c);
    for (size_t i = 0; i < j.size(); ++i) {
        LoadContext::Scope s(c, "[" + std::to_string(i) + "]");
        out[i] = Num(j[i], c);
    }
}
int HexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}
}  // namespace

bool IsNull(const Json& j) {
    return j.is_null();
}
size_t ArraySize(const Json& j, LoadContext& c) {
    if (!j.is_array()) Expect(j, "an array", c);
    return j.size();
}
// Unchecked: i must be below the size that ArraySize returned for the same value.
const Json& ArrayAt(const Json& j, size_t i) {
    return j[i];
}

void ReadValue(const Json& j, bool& v, LoadContext& c) {
    if (!j.is_boolean()) Expect(j, "a boolean", c);
    v = j.get<bool>();
}
void ReadValue(const Json& j, int& v, LoadContext& c) {
    // The limits are those of a 32-bit int, so the cast cannot lose anything.
    v = static_cast<int>(Whole(j, -2147483648.0, 2147483647.0, c));
}
void ReadValue(const Json& j, float& v, LoadContext& c) {
    v = Num(j, c);
}
void ReadValue(const Json& j, double& v, LoadContext& c) {
    v = Dbl(j, c);
}
void ReadValue(const Json& j, std::string& v, LoadContext& c) {
    if (!j.is_string()) Expect(j, "a string", c);
    v = j.get<std::string>();
}
void ReadValue(const Json& j, Vector2& v, LoadContext& c) {
    float f[2]{};
    Floats(j, f, 2, 2, "[x, y]", c);
    v = {f[0], f[1]};
}
void ReadValue(const Json& j, Vector3& v, LoadContext& c) {
    float f[3]{};
    // Two numbers are enough, and z then stays 0: [3, 4] reads as (3, 4, 0).
    Floats(j, f, 2, 3, "[x, y, z]", c);
    v = {f[0], f[1], f[2]};
}
void ReadValue(const Json& j, Vector4& v, LoadContext& c) {
    float f[4]{};
    Floats(j, f, 4, 4, "[x, y, z, w]", c);
    v = {f[0], f[1], f[2], f[3]};
}
void ReadValue(const Json& j, Quaternion& v, LoadContext& c) {
    float f[3]{};
    Floats(j, f, 3, 3, "Euler angles [x, y, z]", c);
    // Rotations are written as three Euler angles in the data; four-number quaternions are refused
    // by the length check above.
    v = Quaternion::Euler(f[0], f[1], f[2]);
}
void ReadValue(const Json& j, Color& v, LoadContext& c) {
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        if (!s.empty() && s[0] == '#') s.erase(0, 1);
        if (s.size() != 6 && s.size() != 8)
            c.Fail("expected a colour \"#RRGGBB\" or \"#RRGGBBAA\"");
        // Alpha starts at 255, so the six-digit form is opaque. "#FF8000" gives 255, 128, 0, 255
        // and, after the division, about (1, 0.502, 0, 1).
        int b[4]{0, 0, 0, 255};
        for (size_t i = 0; i < s.size() / 2; ++i) {
            int hi = HexDigit(s[2 * i]), lo = HexDigit(s[2 * i + 1]);
            if (hi < 0 || lo < 0) c.Fail("colour has a character that is not hexadecimal");
            b[i] = hi * 16 + lo;
        }
        v = {b[0] / 255.0f, b[1] / 255.0f, b[2] / 255.0f, b[3] / 255.0f};
        return;
    }
    // The array form also defaults to alpha 1. Components are taken as written, with no clamp to
    // 0..1.
    float f[4]{0, 0, 0, 1};
    Floats(j, f, 3, 4, "a colour [r, g, b(, a)] or \"#RRGGBB\"", c);
    v = {f[0], f[1], f[2], f[3]};
}
void ReadValue(const Json& j, AnimationCurve& v, LoadContext& c) {
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        if (s == "linear")
            v = AnimationCurve::Linear(0, 0, 1, 1);
        else if (s == "easeInOut")
            v = AnimationCurve::EaseInOut(0, 0, 1, 1);
        else if (s == "one")
            v = AnimationCurve::Constant(0, 1, 1);
        else
            c.Fail("unknown curve preset \"" + s + "\" (linear, easeInOut, one)");
        return;
    }
    // The key must be known to exist before the lookup below, because operator[] on a const object
    // does not handle a missing key.
    if (!j.is_object() || !j.contains("keys"))
        Expect(j, "a curve {\"keys\": [[t, v, in, out], ...]}", c);
    LoadContext::Scope s(c, "keys");
    const Json& keys = j["keys"];
    size_t n = ArraySize(keys, c);
    std::vector<Keyframe> out;
    for (size_t i = 0; i < n; ++i) {
        LoadContext::Scope si(c, "[" + std::to_string(i) + "]");
        const Json& k = keys[i];
        // A key can be an array or an object. [0.5, 1] means time 0.5, value 1 and both tangents
        // 0.
        if (k.is_array()) {
            float f[4]{};
            Floats(k, f, 2, 4, "a key [time, value(, in, out)]", c);
            out.push_back({f[0], f[1], f[2], f[3]});
        } else if (k.is_object()) {
            // In the object form, names that are left out keep the Keyframe's own defaults, and
            // names beyond these four are ignored.
            Keyframe kf;
            for (auto [name, ptr] : {std::pair{"time", &kf.time},
                                     {"value", &kf.value},
                                     {"inTangent", &kf.inTangent},
                                     {"outTangent", &kf.outTangent}}) {
                if (k.contains(name)) {
                    LoadContext::Scope sf(c, name);
                    *ptr = Num(k[name], c);
                }
            }
            out.push_back(kf);
        } else {
            Expect(k, "a key", c);
        }
    }
    v = AnimationCurve(std::move(out));
}
void ReadValue(const Json& j, TemplateRef& v, LoadContext& c) {
    if (j.is_null()) {
        v = nullptr;
        return;
    }
    if (!j.is_string()) Expect(j, "a template name", c);
    // The inner error speaks of the template's own file. It is wrapped and raised again here so
    // that the message also names the field that asked for the template.
    try {
        v = DataLibrary::GetTemplate(j.get<std::string>());
    } catch (const DataError& e) {
        c.Fail(std::string("template: ") + e.what());
    }
}
int ReadEnum(const Json& j, const std::vector<std::pair<const char*, int>>& names, LoadContext& c) {
    std::string all;
    for (auto& [n, val] : names) all += (all.empty() ? "" : ", ") + std::string(n);
    if (j.is_number()) {
        // A number must be the value of one of the names, so no field holds a value its
        // enumeration lacks; an enumeration without registered names takes none.
        int v = static_cast<int>(Whole(j, -2147483648.0, 2147483647.0, c));
        for (auto& [n, val] : names)
            if (val == v) return v;
        // Values listed as a run when they are one ("0 to 37"), one by one otherwise.
        std::vector<int> vals;
        for (auto& [n, val] : names) vals.push_back(val);
        std::sort(vals.begin(), vals.end());
        // Names may share a value. Without removing the repeats, 0, 1, 1, 2 would count as four
        // values over a span of three and fail the run test below.
        vals.erase(std::unique(vals.begin(), vals.end()), vals.end());
        std::string values;
        // The values form a run when the span equals the count: 0 to 37 spans 38 and holds 38
        // values. 0, 1, 2, 5 spans 6 but holds 4, so it is listed singly, as are sets of one or
        // two values.
        if (vals.size() > 2 && vals.back() - vals.front() + 1 == static_cast<int>(vals.size())) {
            values = std::to_string(vals.front()) + " to " + std::to_string(vals.back());
        } else {
            for (int x : vals) values += (values.empty() ? "" : ", ") + std::to_string(x);
            if (!values.empty()) values = "one of " + values;
        }
        c.Fail(std::to_string(v) + " is not a value of this field" +
               (values.empty() ? std::string(" (its enumeration has no registered names)")
                               : " (expected " + values + " or a name)"));
    }
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        // Names match exactly, including case, and the first match gives the value.
        for (auto& [n, val] : names)
            if (s == n) return val;
        c.Fail("unknown value \"" + s + "\"" +
               (all.empty() ? "" : " (expected one of " + all + ")"));
    }
    Expect(j, "an enumeration name or number", c);
}
// An object reference is written either as a plain id or as {"object": id}; other keys of the
// object form are not looked at.
std::string ReadRefId(const Json& j, LoadContext& c) {
    if (j.is_string()) return j.get<std::string>();
    if (j.is_object() && j.contains("object") && j["object"].is_string())
        return j["object"].get<std::string>();
    Expect(j, "an object id", c);
}
DataAsset* ReadAsset(const Json& j, const std::type_index& t, LoadContext& c) {
    if (!j.is_string()) Expect(j, "an asset name", c);
    // As with templates, the inner error is wrapped so that the report starts at the referring
    // field and still carries the asset's own file and path.
    try {
        return DataLibrary::GetAsset(j.get<std::string>(), t);
    } catch (const DataError& e) {
        c.Fail(std::string("asset: ") + e.what());
    }
}
// Reads a list of event bindings. Component type and method are checked at once, since the
// registry already knows them. The target is looked up in a deferred step, because it may be
// described further down in the same file than the event that refers to it.
void BindEvent(const Json& j, LoadContext& c,
               const std::function<void(Ref<Object>, const TypeInfo::MethodInfo&)>& bind) {
    size_t n = ArraySize(j, c);
    for (size_t i = 0; i < n; ++i) {
        LoadContext::Scope s(c, "[" + std::to_string(i) + "]");
        const Json& e = j[i];
        if (!e.is_object() || !e.contains("target") || !e.contains("component") ||
            !e.contains("method") || !e["component"].is_string() || !e["method"].is_string())
            c.Fail("expected {\"target\": id, \"component\": type, \"method\": name}");
        std::string id = ReadRefId(e["target"], c);
        std::string comp = e["component"].get<std::string>(),
                    method = e["method"].get<std::string>();
        const TypeInfo* ti = Registry::Find(comp);
        if (!ti) c.Fail("unknown component type \"" + comp + "\"");
        const TypeInfo::MethodInfo* mi = Registry::FindMethod(*ti, method);
        if (!mi) c.Fail("type \"" + comp + "\" has no bindable method \"" + method + "\"");
        // Captures by value, because the locals are gone when the fix-up runs. ti and mi point
        // into the registry, whose entries stay put.
        c.Defer([id, ti, mi, bind](LoadContext& cc) {
            GameObject* go = cc.Resolve(id);
            if (!go) cc.Fail("no object with id \"" + id + "\"");
            for (auto& comp : go->components()) {
                const Component& cref = *comp;
                const TypeInfo* ct = Registry::FindByType(typeid(cref));
                // Compares exact types: a component of a class derived from the named one does not
                // match. Of several components of that type, the first one is bound.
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

void ApplyFields(Object* target, const TypeInfo& type, const Json& fields, LoadContext& c) {
    if (!fields.is_object()) c.Fail("expected an object of fields");
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const std::string& key = it.key();
        // "type" and "enabled" are handled by the callers, and keys starting with an underscore
        // are free for notes in the data.
        if (key == "type" || key == "enabled" || (!key.empty() && key[0] == '_')) continue;
        LoadContext::Scope s(c, key);
        // Includes fields inherited from registered bases. Fields applied before a failing one
        // keep their new values, so callers discard the target when this throws.
        const TypeInfo::FieldInfo* f = Registry::FindField(type, key);
        if (!f) c.Fail("unknown field of " + type.name);
        f->read(target, it.value(), c);
    }
}

// ---- files --------------------------------------------------------------------------------

namespace {
// The process-wide cache behind DataLibrary and LayerMask. Templates and assets sit behind
// unique_ptr, so the raw pointers handed out survive growth of the maps and end when an entry is
// replaced or Clear runs. adopted owns assets that have no entry by name, such as clones. The two
// flags tell an empty table from one not read yet.
struct Library {
    std::map<std::string, SceneData> scenes;
    std::map<std::string, std::unique_ptr<Template>> templates;
    std::map<std::string, std::unique_ptr<DataAsset>> assets;
    std::vector<std::unique_ptr<DataAsset>> adopted;
    bool layersLoaded = false;
    std::vector<std::string> layers;
    bool ignoredLoaded = false;
    std::vector<std::pair<int, int>> ignoredLayers;
};
Library& L() {
    static Library l;
    return l;
}

void ValidateObject(const Json& o, LoadContext& c);

void ValidateObjects(const Json& arr, LoadContext& c) {
    size_t n = detail::ArraySize(arr, c);
    for (size_t i = 0; i < n; ++i) {
        LoadContext::Scope s(c, "[" + std::to_string(i) + "]");
        ValidateObject(arr[i], c);
    }
}

// Structural checks that need no objects: keys, types and component type names. Field
// values are checked when they are applied.
void ValidateObject(const Json& o, LoadContext& c) {
    // The keys BuildObject understands. A new key has to be added in both places, or files using
    // it are refused here before anything is built.
    static const char* kKeys[] = {
        "name",  "id",   "tag",        "layer",    "active",   "position",         "rotation",
        "scale", "rect", "components", "children", "template", "dontDestroyOnLoad"};
    if (!o.is_object()) c.Fail("expected an object description");
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (!it.key().empty() && it.key()[0] == '_') continue;
        if (std::find_if(std::begin(kKeys), std::end(kKeys),
                         [&](const char* k) { return it.key() == k; }) == std::end(kKeys)) {
            LoadContext::Scope s(c, it.key());
            c.Fail("unknown key of an object description");
        }
    }
    // Checks only that the name is a string. The template itself is loaded when an instance is
    // built.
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
            LoadContext::Scope si(c, "[" + std::to_string(i) + "]");
            const Json& cj = comps[i];
            if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string())
                c.Fail("expected a component {\"type\": name, ...}");
            std::string type = cj["type"].get<std::string>();
            const TypeInfo* ti = Registry::Find(type);
            // Assets and components share one registry, so an asset type found under this name
            // must still be refused as a component.
            if (!ti || ti->isAsset) {
                LoadContext::Scope st(c, "type");
                c.Fail("unknown component type \"" + type + "\"");
            }
            for (auto it = cj.begin(); it != cj.end(); ++it) {
                const std::string& key = it.key();
                if (key == "type" || key == "enabled" || (!key.empty() && key[0] == '_')) continue;
                // Catches a misspelt field while no object exists yet. Its value is first looked
                // at when ApplyFields runs.
                if (!Registry::FindField(*ti, key)) {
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

void ApplyRect(RectTransform* rt, const Json& r, LoadContext& c) {
    // {"rect": true} asks for an interface transform and changes none of its values.
    if (r.is_boolean()) return;
    if (!r.is_object())
        c.Fail("expected true or {anchorMin, anchorMax, anchoredPosition, sizeDelta, pivot}");
    Vector2 v;
    // Sets one property when its key is present and otherwise leaves what the transform, or the
    // template it came from, already has.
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
    // Handled after the single keys, so a preset overrides anchorMin and anchorMax given beside
    // it. The pivot is not part of a preset: "topLeft" moves both anchors to (0, 1) and leaves the
    // pivot as it was.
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

GameObject* BuildObject(const Json& o, Transform* parent, LoadContext& c,
                        std::vector<Ref<GameObject>>* created);

// Removes objects of a failed build without running their callbacks (none has awakened).
void RollBack(Scene& scene, std::vector<Ref<GameObject>>& created) {
    // The list holds the top object of each subtree, whose children are destroyed with it. Entries
    // are Refs, so an object that is already gone reads as null and is skipped.
    for (auto& r : created)
        if (GameObject* g = r.get()) scene.DestroyImmediate(g);
    created.clear();
}

// Builds one instance of a template; on any failure the instance is removed again and the
// error propagates, so a broken template leaves nothing behind.
GameObject* BuildTemplateInstance(const Template* t, Transform* parent, Scene& scene) {
    std::vector<Ref<GameObject>> created;
    try {
        // A template is either code or data. A code template gets a bare root to fill in; a data
        // template is built from its description like an object in a scene.
        if (t->builder) {
            GameObject* root = scene.CreateGameObject(t->name, parent, t->rect);
            // Recorded before the builder runs, so that a builder that throws still has its root
            // removed.
            created.push_back(root);
            t->builder(root);
            return root;
        }
        // Each instance gets its own context. Ids inside a template are therefore local to the
        // instance, so two copies of one template can use the same ids without mixing up their
        // event targets.
        LoadContext c(t->file, &scene);
        GameObject* root = BuildObject(*t->desc, parent, c, &created);
        // Runs the instance's fix-ups now, after its whole subtree exists, and inside the try so
        // that an unresolved target also rolls back.
        c.RunDeferred();
        return root;
    } catch (...) {
        RollBack(scene, created);
        throw;
    }
}

GameObject* BuildObject(const Json& o, Transform* parent, LoadContext& c,
                        std::vector<Ref<GameObject>>* created) {
    // The context must have a scene. The contexts made for validation have none and cannot be used
    // here.
    Scene& scene = *c.scene();
    GameObject* go = nullptr;
    // Anything but false counts as an interface object, so both true and an object of settings do.
    bool rect = o.contains("rect") && !(o["rect"].is_boolean() && !o["rect"].get<bool>());
    if (o.contains("template")) {
        const Template* t = nullptr;
        {
            LoadContext::Scope s(c, "template");
            try {
                t = DataLibrary::GetTemplate(o["template"].get<std::string>());
            } catch (const DataError& e) {
                c.Fail(e.what());
            }
        }
        // The instance arrives complete, with its own components and children. The rest of the
        // description is then applied on top, so keys given beside "template" act as overrides.
        go = BuildTemplateInstance(t, parent, scene);
    } else {
        std::string name = "GameObject";
        // Read before creation, so a name of the wrong kind fails while there is nothing to
        // remove.
        if (o.contains("name")) {
            LoadContext::Scope s(c, "name");
            detail::ReadValue(o["name"], name, c);
        }
        go = scene.CreateGameObject(name, parent, rect);
    }
    // Must come before the steps below that can fail, or a half-built object would be missed by
    // the roll-back.
    if (created) created->push_back(go);
    // Renames a template instance; a plain object was already created with this name.
    if (o.contains("name")) {
        std::string name;
        LoadContext::Scope s(c, "name");
        detail::ReadValue(o["name"], name, c);
        go->SetName(name);
    }
    // Registered after the renaming, because an object without an id is entered under its final
    // name. Event targets can then refer to it by that name.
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
            int layer = LayerMask::NameToLayer(l.get<std::string>());
            if (layer < 0) c.Fail("unknown layer \"" + l.get<std::string>() + "\"");
            go->SetLayer(layer);
        } else {
            int layer = 0;
            detail::ReadValue(l, layer, c);
            // A layer number is a bit position in the int masks that GetMask builds, hence 0 to
            // 31.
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
        // A single number scales evenly: 2 gives (2, 2, 2).
        if (sj.is_number()) {
            float f = 0;
            detail::ReadValue(sj, f, c);
            v = {f, f, f};
        } else {
            detail::ReadValue(sj, v, c);
            // The Vector3 reader fills a missing z with 0, which would flatten the object, so [2,
            // 3] becomes (2, 3, 1).
            if (sj.size() == 2) v.z = 1;
        }
        tr->SetLocalScale(v);
    }
    if (rect) {
        LoadContext::Scope s(c, "rect");
        // An instance keeps the kind of transform its template's root was made with, so "rect" on
        // an instance of a plain template is an error.
        if (RectTransform* rt = go->rectTransform())
            ApplyRect(rt, o["rect"], c);
        else
            c.Fail("the template's root is not an interface object");
    }
    if (o.contains("components")) {
        LoadContext::Scope s(c, "components");
        // Used without shape checks, relying on ValidateObject having passed this description when
        // its file was loaded.
        const Json& comps = o["components"];
        for (size_t i = 0; i < comps.size(); ++i) {
            LoadContext::Scope si(c, "[" + std::to_string(i) + "]");
            const Json& cj = comps[i];
            const TypeInfo* ti = Registry::Find(cj["type"].get<std::string>());
            if (!ti || !ti->create) c.Fail("component type cannot be created from data");
            // In a template instance, a component of a type the template already has is an
            // override of that component's fields.
            Component* comp = nullptr;
            if (o.contains("template")) {
                // There is no early exit, so of several components of this type the last one is
                // overridden. The search also sees components added earlier in this loop, so two
                // entries of one type in an instance both apply to the same component.
                for (auto& existing : go->components())
                    if (const Component& e = *existing; Registry::FindByType(typeid(e)) == ti)
                        comp = existing.get();
            }
            if (!comp) {
                std::unique_ptr<Object> obj = ti->create();
                // Cast before the release: if the type is not a component, obj still owns the
                // object and frees it as the error passes through.
                auto* asComp = dynamic_cast<Component*>(obj.get());
                if (!asComp) c.Fail("type is not a component");
                obj.release();
                comp = go->AddComponentRaw(std::unique_ptr<Component>(asComp));
            }
            // The component is attached before its fields are read. The open build holds back its
            // Awake, so the callback sees the values set here.
            ApplyFields(comp, *ti, cj, c);
            if (cj.contains("enabled")) {
                LoadContext::Scope se(c, "enabled");
                bool en = true;
                detail::ReadValue(cj["enabled"], en, c);
                // Only behaviours can be switched off; for other components the value is checked
                // and has no effect.
                if (auto* b = dynamic_cast<Behaviour*>(comp)) b->SetEnabled(en);
            }
        }
    }
    if (o.contains("children")) {
        LoadContext::Scope s(c, "children");
        const Json& ch = o["children"];
        for (size_t i = 0; i < ch.size(); ++i) {
            LoadContext::Scope si(c, "[" + std::to_string(i) + "]");
            // Passes no list, because destroying the parent removes its children too. The context
            // is shared, so ids and fix-ups of the whole tree meet in one place.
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
        // Set before the call, because EndBuild may throw from a callback. The destructor would
        // otherwise close the same build a second time.
        finished_ = true;
        scene_.EndBuild();
    }

  private:
    Scene& scene_;
    bool finished_ = false;
};
}  // namespace

namespace {
/// Follows the parser through the document, so a value it refuses (a syntax error, a number
/// beyond double range such as 1e400) is reported at its field path.
class PathTracker {
  public:
    // Keeps a stack with one frame per open container. Returning true tells the parser to keep the
    // value; false would drop it from the result.
    bool operator()(int /*depth*/, Json::parse_event_t event, Json& parsed) {
        switch (event) {
            case Json::parse_event_t::object_start:
                frames_.push_back({false, 0, {}});
                break;
            case Json::parse_event_t::array_start:
                frames_.push_back({true, 0, {}});
                break;
            case Json::parse_event_t::key:
                if (!frames_.empty() && parsed.is_string())
                    frames_.back().key = parsed.get<std::string>();
                break;
            case Json::parse_event_t::object_end:
            case Json::parse_event_t::array_end:
                if (!frames_.empty()) frames_.pop_back();
                // The frame of the closed container is gone by now, so this counts the container
                // as a finished element of the array around it.
                Completed();
                break;
            case Json::parse_event_t::value:
                Completed();
                break;
        }
        return true;
    }
    // Example: a refused number under "mass" in the second entry of "objects" leaves the frames
    // objects, 1 finished element, mass, and gives "objects[1].mass".
    std::string Path() const {
        std::string s;
        for (const Frame& f : frames_) {
            if (f.array) {
                s += "[" + std::to_string(f.count) + "]";
            } else if (!f.key.empty()) {
                if (!s.empty()) s += '.';
                s += f.key;
            }
        }
        return s;
    }

  private:
    // count is the number of finished elements, which equals the index of the one being read. key
    // is the last key seen in an object.
    struct Frame {
        bool array;
        size_t count;
        std::string key;
    };
    void Completed() {
        if (!frames_.empty() && frames_.back().array) ++frames_.back().count;
    }
    std::vector<Frame> frames_;
};
}  // namespace

std::shared_ptr<const Json> DataLibrary::ReadJsonFile(const std::string& rel) {
    std::string full = Application::dataPath() + "/" + rel;
    std::ifstream in(full, std::ios::binary);
    if (!in) throw DataError(rel, "", "file not found (looked for " + full + ")");
    std::stringstream ss;
    ss << in.rdbuf();
    if (!in.good() && !in.eof()) throw DataError(rel, "", "cannot read the file " + full);
    PathTracker tracker;
    try {
        // Passed by reference because the parser takes its callback by value; a copy would leave
        // this tracker empty and the path blank. The parse_error handler has to stand first, since
        // that type derives from Json::exception.
        return std::make_shared<const Json>(Json::parse(ss.str(), std::ref(tracker)));
    } catch (const Json::parse_error& e) {
        // nlohmann names the line and column; a path would name the key before the fault.
        throw DataError(rel, "", std::string("malformed JSON: ") + e.what());
    } catch (const Json::exception& e) {
        // A number beyond double range (1e400) is refused at its value: name its field.
        throw DataError(rel, tracker.Path(), std::string("number out of range: ") + e.what());
    }
}

const SceneData& DataLibrary::LoadSceneFile(const std::string& name) {
    auto it = L().scenes.find(name);
    if (it != L().scenes.end()) return it->second;
    SceneData d;
    d.name = name;
    d.file = "scenes/" + name + ".json";
    d.json = ReadJsonFile(d.file);
    // No scene is attached: validation creates nothing and resolves no objects.
    LoadContext c(d.file, nullptr);
    // The layer file is read before any scene, so a fault in it stops the load like one here.
    LayerMask::IgnoredPairs();
    if (!d.json->is_object() || !d.json->contains("objects"))
        c.Fail("expected {\"objects\": [...]}");
    {
        LoadContext::Scope s(c, "objects");
        ValidateObjects((*d.json)["objects"], c);
    }
    // Stored only after every check has passed, so a broken file is read and reported again on the
    // next call. Map nodes do not move, so the returned reference holds until Clear.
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
    // Runs before the template enters the cache, so cached file templates have passed the
    // structural checks and BuildObject can rely on them.
    ValidateObject(*t->desc, c);
    t->rect = t->desc->contains("rect");
    return (L().templates[name] = std::move(t)).get();
}

const Template* DataLibrary::AddTemplate(std::string name, std::function<void(GameObject*)> builder,
                                         bool rect) {
    auto t = std::make_unique<Template>();
    t->name = name;
    t->file = "<code>";
    t->builder = std::move(builder);
    t->rect = rect;
    // Replaces a template cached under the same name and frees it, so older pointers to it end
    // here. Later lookups of the name find this entry and read no file.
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
        // isAsset was checked above, which is what the static cast below relies on.
        std::unique_ptr<Object> obj = ti->create();
        std::unique_ptr<DataAsset> asset(static_cast<DataAsset*>(obj.release()));
        asset->SetName(name);
        // Receives the whole document, since an asset's fields stand beside its "type" at the top
        // level.
        ApplyFields(asset.get(), *ti, *j, c);
        // The context has no scene, so an event in an asset cannot find a target by scene name and
        // fails here.
        c.RunDeferred();
        a = asset.get();
        L().assets[name] = std::move(asset);
    }
    // Also applies to cached assets, because one name can be asked for with different types. The
    // match is exact, so a derived type is refused; asking for DataAsset itself accepts any asset.
    if (expected != typeid(DataAsset) && std::type_index(typeid(*a)) != expected) {
        const TypeInfo* want = Registry::FindByType(expected);
        throw DataError(file, "type",
                        "asset is a " + std::string(a->TypeName()) + ", expected " +
                            (want ? want->name : std::string("another type")));
    }
    return a;
}

// Returns nullptr when the type is unregistered or has no clone function. The copy carries the
// source's name but is not entered in the cache, so GetAsset keeps returning the original.
DataAsset* DataLibrary::CloneAsset(const DataAsset& src) {
    const TypeInfo* ti = Registry::FindByType(typeid(src));
    if (!ti || !ti->clone) return nullptr;
    std::unique_ptr<Object> o = ti->clone(src);
    std::unique_ptr<DataAsset> a(static_cast<DataAsset*>(o.release()));
    a->SetName(src.name());
    return Adopt(std::move(a));
}

// The library becomes the owner; the returned pointer is valid until Clear.
DataAsset* DataLibrary::Adopt(std::unique_ptr<DataAsset> a) {
    DataAsset* raw = a.get();
    L().adopted.push_back(std::move(a));
    return raw;
}

// Ends the life of everything the library handed out: scene references, templates, assets and
// clones. Resetting the two flags makes the next layer query read the file again, which also drops
// names given through SetNames.
void DataLibrary::Clear() {
    L().scenes.clear();
    L().templates.clear();
    L().assets.clear();
    L().adopted.clear();
    L().layersLoaded = false;
    L().layers.clear();
    L().ignoredLoaded = false;
    L().ignoredLayers.clear();
}

void BuildScene(Scene& scene, const SceneData& data) {
    LoadContext c(data.file, &scene);
    std::vector<Ref<GameObject>> created;
    // Declared outside the try, so that on failure the roll-back below happens first and the build
    // is closed afterwards, with its objects already gone.
    BuildGuard guard(scene);
    try {
        LoadContext::Scope s(c, "objects");
        const Json& objs = (*data.json)["objects"];
        for (size_t i = 0; i < objs.size(); ++i) {
            LoadContext::Scope si(c, "[" + std::to_string(i) + "]");
            BuildObject(objs[i], nullptr, c, &created);
        }
        // Waits for the last root, so an event may point at an object that comes later in the
        // file.
        c.RunDeferred();
    } catch (...) {
        RollBack(scene, created);
        throw;
    }
    // Outside the try on purpose: an error from a creation callback reaches the caller, but the
    // finished scene is not rolled back for it.
    guard.Finish();
}

GameObject* Instantiate(const Template* t, Vector3 position, Quaternion rotation,
                        Transform* parent) {
    Scene* scene = Scene::current();
    // Without a template or a current scene there is nothing to build, and the caller gets nullptr
    // instead of an error.
    if (!t || !scene) return nullptr;
    BuildGuard guard(*scene);
    GameObject* go = BuildTemplateInstance(t, parent, *scene);
    // Placed before the build ends, so creation callbacks see the final pose.
    go->transform()->SetPosition(position);
    go->transform()->SetRotation(rotation);
    guard.Finish();
    return go;
}

GameObject* Instantiate(const Template* t, Transform* parent) {
    Scene* scene = Scene::current();
    if (!t || !scene) return nullptr;
    BuildGuard guard(*scene);
    // No pose is set here, so the instance keeps the template's local position and rotation
    // relative to the parent.
    GameObject* go = BuildTemplateInstance(t, parent, *scene);
    guard.Finish();
    return go;
}

// ---- layers -------------------------------------------------------------------------------

namespace LayerMask {
namespace {
// The layer file is optional: when it is missing the built-in table stands and every layer
// collides. A file that exists is read strictly; any fault in it is a DataError naming the entry.
// Names are read on first use of the table, the ignored pairs when they are asked for, so the
// names of a file whose pair list is broken still resolve.
std::shared_ptr<const Json> LayerFile(LoadContext& c) {
    std::error_code ec;
    // The overload with an error code does not throw; a failed query counts as a missing file.
    if (!std::filesystem::exists(Application::dataPath() + "/" + c.file(), ec)) return nullptr;
    auto j = DataLibrary::ReadJsonFile(c.file());
    if (!j->is_object()) c.Fail("expected {\"layers\": [names], \"ignore\": [[a, b], ...]}");
    return j;
}
std::vector<std::string>& Names() {
    Library& l = L();
    if (l.layersLoaded) return l.layers;
    // Stands in when the file or its "layers" key is missing. Positions are layer numbers, so "UI"
    // is 5 and number 3 has no name.
    std::vector<std::string> names = {"Default", "TransparentFX", "Ignore Raycast",
                                      "",        "Water",         "UI"};
    LoadContext c("layers.json", nullptr);
    if (auto j = LayerFile(c); j && j->contains("layers")) {
        LoadContext::Scope s(c, "layers");
        const Json& arr = (*j)["layers"];
        size_t n = detail::ArraySize(arr, c);
        if (n > 32) c.Fail("at most 32 layers, got " + std::to_string(n));
        // A list in the file replaces the built-in names completely rather than adding to them.
        names.assign(n, "");
        for (size_t i = 0; i < n; ++i) {
            LoadContext::Scope si(c, "[" + std::to_string(i) + "]");
            detail::ReadValue(arr[i], names[i], c);
        }
    }
    // The table has 32 entries from here on, however short the list was, which lets LayerToName
    // index it after a plain range check.
    names.resize(32);
    l.layers = std::move(names);
    // Set only once the whole list was read, so a faulty file raises its error again on the next
    // use instead of leaving half a table.
    l.layersLoaded = true;
    return l.layers;
}
}  // namespace
const std::vector<std::pair<int, int>>& IgnoredPairs() {
    Library& l = L();
    if (l.ignoredLoaded) return l.ignoredLayers;
    std::vector<std::pair<int, int>> ignored;
    LoadContext c("layers.json", nullptr);
    if (auto j = LayerFile(c); j && j->contains("ignore")) {
        LoadContext::Scope s(c, "ignore");
        const Json& arr = (*j)["ignore"];
        size_t n = detail::ArraySize(arr, c);
        for (size_t i = 0; i < n; ++i) {
            LoadContext::Scope si(c, "[" + std::to_string(i) + "]");
            const Json& pair = arr[i];
            if (!pair.is_array() || pair.size() != 2) c.Fail("expected a pair of layer names");
            int layer[2] = {-1, -1};
            for (size_t k = 0; k < 2; ++k) {
                LoadContext::Scope sk(c, "[" + std::to_string(k) + "]");
                if (!pair[k].is_string()) c.Fail("expected a layer name");
                const std::string name = pair[k].get<std::string>();
                // Loads the name table if needed, so a fault in the names can also surface while
                // the pairs are being read.
                layer[k] = NameToLayer(name);
                if (layer[k] < 0) c.Fail("unknown layer \"" + name + "\"");
            }
            ignored.emplace_back(layer[0], layer[1]);
        }
    }
    // As with the names, the result is stored only after the full list was read. With no file or
    // no "ignore" key it is an empty list, meaning nothing is ignored.
    l.ignoredLayers = std::move(ignored);
    l.ignoredLoaded = true;
    return l.ignoredLayers;
}
// Unnamed slots are skipped, so an empty name gives -1 and not the first free layer. When a name
// occurs twice, the lowest number wins.
int NameToLayer(std::string_view name) {
    auto& n = Names();
    for (size_t i = 0; i < n.size(); ++i)
        if (!n[i].empty() && n[i] == name) return static_cast<int>(i);
    return -1;
}
std::string LayerToName(int layer) {
    auto& n = Names();
    return layer >= 0 && layer < 32 ? n[static_cast<size_t>(layer)] : std::string();
}
// Each known name sets the bit of its layer: with the built-in table, "Default" and "UI" give 1 +
// 32 = 33. Unknown names are left out without an error, so a list of only unknown names gives 0.
int GetMask(std::initializer_list<std::string_view> names) {
    int m = 0;
    for (auto n : names) {
        int l = NameToLayer(n);
        if (l >= 0) m |= 1 << l;
    }
    return m;
}
// Replaces the table from code. Both flags are set, so the layer file is not consulted until
// Clear, and the ignored pairs are emptied because they were resolved against the old names. Names
// beyond the 32nd are cut off.
void SetNames(std::vector<std::string> names) {
    L().layersLoaded = true;
    L().layers = std::move(names);
    L().layers.resize(32);
    L().ignoredLoaded = true;
    L().ignoredLayers.clear();
}
}  // namespace LayerMask

}  // namespace eng
