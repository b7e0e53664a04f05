// Data library: the program's cache of data files, templates and data assets.
//
// Files (JSON, under the application's data folder):
//   scenes/<name>.json     {"objects": [OBJECT, ...]}   (OBJECT: see scene_builder.h)
//   templates/<name>.json  OBJECT
//   assets/<name>.json     {"type": "AssetType", FIELD: VALUE, ...}
//
// Scene and template files are parsed and checked for structure (keys, types, registered
// component types and field names) when first asked for, so a file the library hands out has a
// valid shape. A template's values are checked then too (`CheckTemplate`, scene_builder.h), so
// a template the game first builds in play fails where a field names it, at scene load; only
// its references to objects wait for its builds. A scene's values are checked as it is built.
// An asset is built whole (its fields set and its references resolved) before it is cached, so
// a failed asset or template is not kept. Every fault is a DataError naming the file and the
// field; a field naming a template reports a fault at a field of the template with the
// template's own file and field.
//
// The library owns what it caches; pointers it returns stay valid until `Clear` (a template's
// also until `AddTemplate` replaces it). Designer fields
// that name a template or an asset are read here (`FieldCodec<TemplateRef>`, `FieldCodec<A*>`),
// which load what they name on first use.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>

#include "engine/assets/data_json.h"
#include "engine/assets/registry.h"

namespace eng {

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

struct SceneData {
    std::string name;
    std::string file;
    std::shared_ptr<const Json> json;
};

namespace detail {
/// A template by name (null stays null); a missing or broken template fails at this field.
void ReadValue(const Json& j, TemplateRef& v, LoadContext& c);
/// An asset by name, of type `t`; a missing, broken or mistyped asset fails at this field.
DataAsset* ReadAsset(const Json& j, const std::type_index& t, LoadContext& c);
}  // namespace detail

template <>
struct FieldCodec<TemplateRef> {
    static void Read(const Json& j, TemplateRef& v, LoadContext& c) { detail::ReadValue(j, v, c); }
};

template <class T>
struct FieldCodec<T*, std::enable_if_t<std::is_base_of_v<DataAsset, T>>> {
    static void Read(const Json& j, T*& v, LoadContext& c) {
        v = detail::IsNull(j) ? nullptr : static_cast<T*>(detail::ReadAsset(j, typeid(T), c));
    }
};

class DataLibrary {
  public:
    /// Parses and validates data/scenes/<name>.json (cached).
    static const SceneData& LoadSceneFile(const std::string& name);
    /// Template by name (data/templates/<name>.json, cached once its structure and values are
    /// checked); throws DataError when it is missing or broken.
    static const Template* GetTemplate(const std::string& name);
    /// Registers a template made in code under a name (replacing one of the same name).
    static const Template* AddTemplate(const std::string& name,
                                       std::function<void(GameObject*)> builder, bool rect = false);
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
    /// Forgets every cached file, template and asset, and the layer table (tests; new data
    /// folder).
    static void Clear();
};

}  // namespace eng
