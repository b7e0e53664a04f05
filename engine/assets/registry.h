// Registry: the kinds of component and data asset that data may name, with their designer fields
// and the methods that data may bind to events.
//
// Every component and data-asset type registers itself once:
//
//   Registry::Component<Ball>("Ball").Field("speed", &Ball::speed).Method("OnHit", &Ball::OnHit);
//
// A field's value is read by `FieldCodec<M>` (numbers, vectors, colours, curves, enums through
// `EnumNames`, lists, object references and events here; templates and assets by name in
// data_library.h; other headers specialise it for their own types). A field may carry a `Bound`;
// a value outside it is a DataError that names the bound.
//
// Registering a name again replaces its entry, which invalidates `TypeInfo` pointers to the
// replaced one; other entries stay where they are. The registry holds no objects: `ApplyFields`
// writes into a target its caller owns.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "engine/assets/data_json.h"
#include "engine/core/event.h"
#include "engine/core/game_object.h"

namespace eng {

/// Enum names for data: specialise `EnumNames<E>::names` as a list of {name, value}.
template <class E>
struct EnumNames {
    static const std::vector<std::pair<const char*, int>>& names() {
        static const std::vector<std::pair<const char*, int>> none;
        return none;
    }
};

/// Base of configuration assets: named data objects loaded from data/assets.
class DataAsset : public Object {
  public:
    DataAsset() = default;
    ~DataAsset() override = default;
    virtual std::string_view TypeName() const;

  protected:
    DataAsset(const DataAsset& o) : Object(o, 0) {}
};

struct TypeInfo {
    struct FieldInfo {
        std::string name;
        std::function<void(Object*, const Json&, LoadContext&)> read;
        /// The field's bound in words (empty when the field has none).
        std::string bound = {};
        /// Every data-asset file of the type sets it (`Builder::Required`).
        bool required = false;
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
    /// Rules over several fields, run once the fields of one object of a file are all set.
    std::vector<std::function<void(const Object*, LoadContext&)>> checks;
    std::vector<std::type_index> bases;  // resolved at look-up, so registration order is free

    const FieldInfo* FindField(std::string_view n) const;
    const MethodInfo* FindMethod(std::string_view n) const;
};

// ---- field codecs -------------------------------------------------------------------------

namespace detail {
/// Reads a list of {"target", "component", "method"} entries; `bind` is called for each once
/// every object of the file exists (the target's component of that exact type).
void BindEvent(const Json& j, LoadContext& c,
               const std::function<void(Ref<Object>, const TypeInfo::MethodInfo&)>& bind);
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
            LoadContext::Scope s(c, i);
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
        /// Marks the field registered last as one that every data-asset file of the type sets: a
        /// file without it is a DataError at the field's name. Components have none, as a
        /// template instance sets only the fields it overrides.
        Builder& Required() {
            info_->fields.back().required = true;
            return *this;
        }
        /// A rule over several fields (a value that is fine alone but not with another). It
        /// runs after the fields of each data object that sets this type's fields are read
        /// (a template's, then an instance's over them), on the values set so far, and
        /// fails through the context, which stands at the component: a rule that blames a
        /// field enters it first (`LoadContext::Scope`), so the error names the file and field.
        Builder& Check(std::function<void(const T&, LoadContext&)> rule) {
            info_->checks.push_back([rule = std::move(rule)](const Object* o, LoadContext& c) {
                rule(*static_cast<const T*>(o), c);
            });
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
        TypeInfo& info = Add(name, typeid(T), false);
        if constexpr (std::is_default_constructible_v<T>)
            info.create = [] { return std::make_unique<T>(); };
        return Builder<T>(&info);
    }
    template <class T>
    static Builder<T> Asset(std::string name) {
        static_assert(std::is_base_of_v<DataAsset, T>);
        TypeInfo& info = Add(name, typeid(T), true);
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
    static TypeInfo& Add(const std::string& name, std::type_index t, bool asset);
};

/// Defines a registration function that runs before the registry's first use. Libraries that
/// use it must be linked whole (see the top-level CMake `bb_link_whole`).
#define BB_REGISTER_TYPES(fn)                                                             \
    static void fn();                                                                     \
    [[maybe_unused]] static const bool fn##_queued = (::eng::Registry::Queue(&fn), true); \
    static void fn()

/// Sets the designer fields of `target` (a registered type) from a JSON object.
void ApplyFields(Object* target, const TypeInfo& type, const Json& fields, LoadContext& c);
/// Fails at the first field of `type` (or of its registered bases) marked required that
/// `fields` does not set.
void CheckRequiredFields(const TypeInfo& type, const Json& fields, LoadContext& c);

}  // namespace eng
