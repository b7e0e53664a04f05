// Data: the type registry, designer fields, scenes, templates and data assets.
//
// Every component and data-asset type registers itself once, with its designer fields and the
// methods that data may bind to events:
//
//   Registry::Component<Ball>("Ball").Field("speed", &Ball::speed).Method("OnHit", &Ball::OnHit);
//
// Files (JSON, under the application's data folder):
//   scenes/<name>.json     {"objects": [OBJECT, ...]}
//   templates/<name>.json  OBJECT
//   assets/<name>.json     {"type": "AssetType", FIELD: VALUE, ...}
// OBJECT: {"name", "id"?, "tag"?, "layer"? (number or name), "active"?, "position"? [x,y,z],
//          "rotation"? [euler degrees], "scale"?, "rect"? (true or {anchorMin, anchorMax,
//          anchoredPosition, sizeDelta, pivot}), "dontDestroyOnLoad"?, "template"? (name: the
//          object is an instance of that template, then the keys here override it),
//          "components"? [{"type": T, "enabled"?, FIELD: VALUE ...}], "children"? [OBJECT ...]}
// Field values: numbers, booleans, strings, [x, y(, z)] vectors, colours as [r, g, b, a] or
// "#RRGGBB(AA)", curves as {"keys": [[t, v, in, out], ...]} or "linear" / "easeInOut",
// object references as "id" (or {"object": "id"}), templates by name, assets by name, enums
// by name or number, events as [{"target": "id", "component": T, "method": M}].
// Ids are local to the file being built; a reference that names no id of the file is looked
// up among the scene's objects by name.
//
// Numbers must fit the field they fill: an integer field takes a whole number within its type, a
// float field a finite number within float range, an enum field one of its names or values. A
// field may also carry a bound (`Positive()`, `NonNegative()`, `InRange(lo, hi)`, `AtLeast(lo)`),
// checked when the field is read, for values that would hang, freeze or exhaust the game.
//
// Any problem — missing file, bad JSON, unknown type or field, wrong value type, a number out of
// its type or bound, dangling reference — throws `DataError` whose message names the file and
// the field path, for example "scenes/game.json: objects[2].components[0].speed: expected a
// number". Nothing is half-built when a scene or a template instance fails: files are validated
// before objects are created, and objects made before a field failed are removed unawakened.
// docs/data.md is the designers' reference of the file kinds, value forms and bounds.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/curve.h"
#include "engine/event.h"
#include "engine/game_object.h"
#include "engine/math.h"

namespace eng {

using Json = nlohmann::json;

class DataError : public std::runtime_error {
  public:
    DataError(const std::string& file, const std::string& path, const std::string& message);
    const std::string& file() const { return file_; }
    const std::string& path() const { return path_; }

  private:
    std::string file_, path_;
};

/// A bound on a designer number: the allowed range, checked when the field is read. Bounds that
/// apply to a vector, a list or a list of vectors hold for every number in it.
struct Bound {
    double lo = -1e308, hi = 1e308;
    bool loOpen = false;  // `lo` itself is outside the range
    bool Admits(double v) const { return (loOpen ? v > lo : v >= lo) && v <= hi; }
    /// The range in words, for messages and the data reference: "above 0", "from 1 to 500".
    std::string Describe() const;
};
/// Greater than 0: durations, speeds and sizes that must move on.
Bound Positive();
/// Greater than 0 and at most `hi`.
Bound Positive(double hi);
/// 0 or more.
Bound NonNegative();
/// From `lo` to `hi`, both included.
Bound InRange(double lo, double hi);
/// `lo` or more.
Bound AtLeast(double lo);

/// Base of configuration assets: named data objects loaded from data/assets.
class DataAsset : public Object {
  public:
    DataAsset() = default;
    ~DataAsset() override = default;
    virtual std::string_view TypeName() const;

  protected:
    DataAsset(const DataAsset& o) : Object(o, 0) {}
};

/// A named object description instantiated at run time.
struct Template {
    std::string name;
    std::string file;
    std::shared_ptr<const Json> desc;
    /// Templates made in code (tests): builds the object under the given root.
    std::function<void(GameObject* root)> builder;
    bool rect = false;
};
/// A designer field naming a template; tests for presence like a pointer.
using TemplateRef = const Template*;

class LoadContext {
  public:
    LoadContext(std::string file, Scene* scene) : file_(std::move(file)), scene_(scene) {}
    [[noreturn]] void Fail(const std::string& message) const;
    std::string Path() const;
    void Push(std::string p) { path_.push_back(std::move(p)); }
    void Pop() { path_.pop_back(); }
    const std::string& file() const { return file_; }
    Scene* scene() const { return scene_; }

    /// Registers a fix-up run after every object of the file exists.
    void Defer(std::function<void(LoadContext&)> fn);
    void RunDeferred();
    void AddId(const std::string& id, GameObject* go) { ids_[id] = go; }
    /// Object by local id, then by scene name; nullptr when absent.
    GameObject* Resolve(const std::string& id) const;

    struct Scope {
        Scope(LoadContext& c, std::string p) : c_(c) { c_.Push(std::move(p)); }
        ~Scope() { c_.Pop(); }
        LoadContext& c_;
    };

  private:
    std::string file_;
    Scene* scene_;
    std::vector<std::string> path_;
    std::vector<std::pair<std::vector<std::string>, std::function<void(LoadContext&)>>> deferred_;
    std::unordered_map<std::string, GameObject*> ids_;
};

/// Enum names for data: specialise `EnumNames<E>::names` as a list of {name, value}.
template <class E>
struct EnumNames {
    static const std::vector<std::pair<const char*, int>>& names() {
        static const std::vector<std::pair<const char*, int>> none;
        return none;
    }
};

struct TypeInfo {
    struct FieldInfo {
        std::string name;
        std::function<void(Object*, const Json&, LoadContext&)> read;
        /// The field's bound in words (empty when the field has none).
        std::string bound = {};
    };
    struct MethodInfo {
        std::string name;
        std::function<void(Object*)> call0;
        std::function<void(Object*, bool)> callBool;
        std::function<void(Object*, float)> callFloat;
        std::function<void(Object*, int)> callInt;
    };
    std::string name;
    bool isAsset = false;
    std::type_index type = typeid(void);
    std::function<std::unique_ptr<Object>()> create;
    std::function<std::unique_ptr<Object>(const Object&)> clone;
    std::vector<FieldInfo> fields;
    std::vector<MethodInfo> methods;
    std::vector<std::type_index> bases;  // resolved at look-up, so registration order is free

    const FieldInfo* FindField(std::string_view n) const;
    const MethodInfo* FindMethod(std::string_view n) const;
};

// ---- field codecs -------------------------------------------------------------------------

namespace detail {
void ReadValue(const Json& j, bool& v, LoadContext& c);
void ReadValue(const Json& j, int& v, LoadContext& c);
void ReadValue(const Json& j, float& v, LoadContext& c);
void ReadValue(const Json& j, double& v, LoadContext& c);
void ReadValue(const Json& j, std::string& v, LoadContext& c);
void ReadValue(const Json& j, Vector2& v, LoadContext& c);
void ReadValue(const Json& j, Vector3& v, LoadContext& c);
void ReadValue(const Json& j, Vector4& v, LoadContext& c);
void ReadValue(const Json& j, Quaternion& v, LoadContext& c);
void ReadValue(const Json& j, Color& v, LoadContext& c);
void ReadValue(const Json& j, AnimationCurve& v, LoadContext& c);
void ReadValue(const Json& j, TemplateRef& v, LoadContext& c);
int ReadEnum(const Json& j, const std::vector<std::pair<const char*, int>>& names, LoadContext& c);
std::string ReadRefId(const Json& j, LoadContext& c);
DataAsset* ReadAsset(const Json& j, const std::type_index& t, LoadContext& c);
void BindEvent(const Json& j, LoadContext& c,
               const std::function<void(Ref<Object>, const TypeInfo::MethodInfo&)>& bind);
bool IsNull(const Json& j);
size_t ArraySize(const Json& j, LoadContext& c);
const Json& ArrayAt(const Json& j, size_t i);
/// Fails naming the value and the bound when `b` does not admit `v`.
void CheckBound(double v, const Bound& b, LoadContext& c);

template <class M>
void CheckBounded(const M& v, const Bound& b, LoadContext& c) {
    static_assert(std::is_arithmetic_v<M>, "a bound applies to numbers, vectors and lists");
    CheckBound(static_cast<double>(v), b, c);
}
void CheckBounded(const Vector2& v, const Bound& b, LoadContext& c);
void CheckBounded(const Vector3& v, const Bound& b, LoadContext& c);
template <class T>
void CheckBounded(const std::vector<T>& v, const Bound& b, LoadContext& c) {
    for (size_t i = 0; i < v.size(); ++i) {
        LoadContext::Scope s(c, "[" + std::to_string(i) + "]");
        CheckBounded(v[i], b, c);
    }
}
}  // namespace detail

template <class T, class = void>
struct FieldCodec {
    static void Read(const Json& j, T& v, LoadContext& c) {
        if constexpr (std::is_enum_v<T>) {
            v = static_cast<T>(detail::ReadEnum(j, EnumNames<T>::names(), c));
        } else {
            detail::ReadValue(j, v, c);
        }
    }
};

template <class T>
struct FieldCodec<std::vector<T>> {
    static void Read(const Json& j, std::vector<T>& v, LoadContext& c) {
        size_t n = detail::ArraySize(j, c);
        v.clear();
        v.resize(n);
        for (size_t i = 0; i < n; ++i) {
            LoadContext::Scope s(c, "[" + std::to_string(i) + "]");
            FieldCodec<T>::Read(detail::ArrayAt(j, i), v[i], c);
        }
    }
};

template <class T>
struct FieldCodec<Ref<T>> {
    static void Read(const Json& j, Ref<T>& v, LoadContext& c) {
        v = nullptr;
        if (detail::IsNull(j)) return;
        std::string id = detail::ReadRefId(j, c);
        c.Defer([&v, id](LoadContext& cc) {
            GameObject* go = cc.Resolve(id);
            if (!go) cc.Fail("no object with id \"" + id + "\"");
            if constexpr (std::is_same_v<T, GameObject> || std::is_same_v<T, Object>) {
                v = go;
            } else if constexpr (std::is_same_v<T, Transform>) {
                v = go->transform();
            } else {
                T* comp = go->GetComponent<T>();
                if (!comp) cc.Fail("object \"" + id + "\" has no component of the field's type");
                v = comp;
            }
        });
    }
};

template <class T>
struct FieldCodec<T*, std::enable_if_t<std::is_base_of_v<DataAsset, T>>> {
    static void Read(const Json& j, T*& v, LoadContext& c) {
        v = detail::IsNull(j) ? nullptr : static_cast<T*>(detail::ReadAsset(j, typeid(T), c));
    }
};

template <class... Args>
struct FieldCodec<UnityEvent<Args...>> {
    static void Read(const Json& j, UnityEvent<Args...>& ev, LoadContext& c) {
        detail::BindEvent(j, c, [&ev, &c](Ref<Object> target, const TypeInfo::MethodInfo& m) {
            typename UnityEvent<Args...>::PersistentCall pc;
            pc.target = target;
            if constexpr (sizeof...(Args) == 0) {
                if (!m.call0) c.Fail("method \"" + m.name + "\" does not take zero arguments");
                pc.call = [f = m.call0](Object* o) { f(o); };
            } else if constexpr (sizeof...(Args) == 1 &&
                                 (std::is_same_v<std::decay_t<Args>, bool> && ...)) {
                if (m.callBool)
                    pc.call = [f = m.callBool](Object* o, Args... a) { f(o, a...); };
                else if (m.call0)
                    pc.call = [f = m.call0](Object* o, Args...) { f(o); };
                else
                    c.Fail("method \"" + m.name + "\" does not take a bool");
            } else {
                if (!m.call0) c.Fail("method \"" + m.name + "\" cannot be bound to this event");
                pc.call = [f = m.call0](Object* o, Args...) { f(o); };
            }
            ev.AddPersistentListener(std::move(pc));
        });
    }
};

// ---- registry -----------------------------------------------------------------------------

class Registry {
  public:
    template <class T>
    class Builder {
      public:
        explicit Builder(TypeInfo* info) : info_(info) {}
        template <class M>
        Builder& Field(std::string name, M T::*member) {
            info_->fields.push_back(
                {std::move(name), [member](Object* o, const Json& j, LoadContext& c) {
                     FieldCodec<M>::Read(j, static_cast<T*>(o)->*member, c);
                 }});
            return *this;
        }
        /// A field whose numbers must lie within `bound`; a value outside is a DataError that
        /// names the bound. Every number of a vector or a list is checked.
        template <class M>
        Builder& Field(std::string name, M T::*member, Bound bound) {
            info_->fields.push_back({std::move(name),
                                     [member, bound](Object* o, const Json& j, LoadContext& c) {
                                         M& v = static_cast<T*>(o)->*member;
                                         FieldCodec<M>::Read(j, v, c);
                                         detail::CheckBounded(v, bound, c);
                                     },
                                     bound.Describe()});
            return *this;
        }
        Builder& Method(std::string name, void (T::*fn)()) {
            TypeInfo::MethodInfo m;
            m.name = std::move(name);
            m.call0 = [fn](Object* o) { (static_cast<T*>(o)->*fn)(); };
            info_->methods.push_back(std::move(m));
            return *this;
        }
        Builder& Method(std::string name, void (T::*fn)(bool)) {
            TypeInfo::MethodInfo m;
            m.name = std::move(name);
            m.callBool = [fn](Object* o, bool b) { (static_cast<T*>(o)->*fn)(b); };
            info_->methods.push_back(std::move(m));
            return *this;
        }
        /// Inherits the fields and methods registered for a base type.
        template <class B>
        Builder& Base() {
            static_assert(std::is_base_of_v<B, T>);
            info_->bases.push_back(typeid(B));
            return *this;
        }

      private:
        TypeInfo* info_;
    };

    /// Registers (or re-registers, replacing) a component type.
    template <class T>
    static Builder<T> Component(std::string name) {
        static_assert(std::is_base_of_v<eng::Component, T>);
        TypeInfo& info = Add(std::move(name), typeid(T), false);
        if constexpr (std::is_default_constructible_v<T>)
            info.create = [] { return std::make_unique<T>(); };
        return Builder<T>(&info);
    }
    template <class T>
    static Builder<T> Asset(std::string name) {
        static_assert(std::is_base_of_v<DataAsset, T>);
        TypeInfo& info = Add(std::move(name), typeid(T), true);
        info.create = [] { return std::make_unique<T>(); };
        if constexpr (std::is_copy_constructible_v<T>)
            info.clone = [](const Object& o) {
                return std::make_unique<T>(static_cast<const T&>(o));
            };
        return Builder<T>(&info);
    }
    static const TypeInfo* Find(std::string_view name);
    /// Every registered type, by name (for references such as docs/data.md).
    static std::vector<const TypeInfo*> All();
    /// Runs every registration function queued by BB_REGISTER_TYPES that has not run yet.
    /// Look-ups call it, so types are registered before first use.
    static void EnsureRegistered();
    static void Queue(void (*fn)());
    static const TypeInfo* FindByType(const std::type_index& t);
    /// Field of a type or of its registered bases.
    static const TypeInfo::FieldInfo* FindField(const TypeInfo& t, std::string_view name);
    static const TypeInfo::MethodInfo* FindMethod(const TypeInfo& t, std::string_view name);

  private:
    static TypeInfo& Add(std::string name, std::type_index t, bool asset);
};

/// Defines a registration function that runs before the registry's first use. Libraries that
/// use it must be linked whole (see the top-level CMake `bb_link_whole`).
#define BB_REGISTER_TYPES(fn)                                                             \
    static void fn();                                                                     \
    [[maybe_unused]] static const bool fn##_queued = (::eng::Registry::Queue(&fn), true); \
    static void fn()

// ---- files --------------------------------------------------------------------------------

struct SceneData {
    std::string name;
    std::string file;
    std::shared_ptr<const Json> json;
};

class DataLibrary {
  public:
    /// Parses and validates data/scenes/<name>.json (cached).
    static const SceneData& LoadSceneFile(const std::string& name);
    /// Template by name (data/templates/<name>.json, cached); throws DataError when missing.
    static const Template* GetTemplate(const std::string& name);
    /// Registers a template made in code under a name (replacing one of the same name).
    static const Template* AddTemplate(std::string name, std::function<void(GameObject*)> builder,
                                       bool rect = false);
    /// Data asset by name (data/assets/<name>.json, cached for the program run).
    static DataAsset* GetAsset(const std::string& name, const std::type_index& expected);
    template <class T>
    static T* Get(const std::string& name) {
        return static_cast<T*>(GetAsset(name, typeid(T)));
    }
    /// A new asset of type T with default contents (owned by the library).
    template <class T>
    static T* CreateAsset() {
        return static_cast<T*>(Adopt(std::make_unique<T>()));
    }
    /// A copy of `src` named like it (owned by the library).
    static DataAsset* CloneAsset(const DataAsset& src);
    static DataAsset* Adopt(std::unique_ptr<DataAsset> a);
    /// Reads a JSON file under the data folder; throws DataError naming the file.
    static std::shared_ptr<const Json> ReadJsonFile(const std::string& relativePath);
    /// Forgets every cached file, template and asset (tests; new data folder).
    static void Clear();
};

/// Builds the objects of a parsed scene into `scene`.
void BuildScene(Scene& scene, const SceneData& data);

/// Builds a template instance at a world position and rotation, optionally under a parent.
/// Creation callbacks (Awake, OnEnable) of the new objects have run when it returns.
GameObject* Instantiate(const Template* t, Vector3 position, Quaternion rotation,
                        Transform* parent = nullptr);
/// Builds a template instance under `parent` at the template's own local position.
GameObject* Instantiate(const Template* t, Transform* parent = nullptr);

/// Sets the designer fields of `target` (a registered type) from a JSON object.
void ApplyFields(Object* target, const TypeInfo& type, const Json& fields, LoadContext& c);

/// Layer table: names of the 32 layers, from data/layers.json when present. A layers.json that
/// exists but is malformed is a DataError; only a missing file falls back to the built-in table.
namespace LayerMask {
int NameToLayer(std::string_view name);
std::string LayerToName(int layer);
int GetMask(std::initializer_list<std::string_view> names);
/// Replaces the table (index = layer) and forgets the file's ignored pairs.
void SetNames(std::vector<std::string> names);
/// The layer pairs that never collide, from the "ignore" list of data/layers.json (empty when
/// the file is missing). Throws DataError naming the file and the entry when the file exists
/// but is malformed; scene loads call it first.
const std::vector<std::pair<int, int>>& IgnoredPairs();
}  // namespace LayerMask

}  // namespace eng
