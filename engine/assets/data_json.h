// Data JSON: reading data files and their values, with the field path of every fault.
//
// This is the lowest part of data loading; it knows JSON, numbers, vectors, colours and curves,
// but no registered type, object, template or asset. Any code may call it, for example to read
// a configuration file that is not a scene, a template or an asset.
//
// Field values: numbers, booleans, strings, [x, y(, z)] vectors, colours as [r, g, b, a] or
// "#RRGGBB(AA)", curves as {"keys": [[t, v, in, out], ...]} or "linear" / "easeInOut" / "one",
// object references as "id" (or {"object": "id"}), enums by name or number.
//
// Numbers must fit the field they fill: an integer field takes a whole number within its type, a
// float field a finite number within float range, an enum field one of its names or values. A
// field may also carry a `Bound` (`Positive()`, `NonNegative()`, `InRange(lo, hi)`, `AtLeast(lo)`),
// checked when the field is read, for values that would hang, freeze or exhaust the game.
//
// Every problem throws `DataError` whose message names the file and the field path, for example
// "scenes/game.json: objects[2].components[0].speed: expected a number". A reader that throws
// leaves its target in an unspecified but valid state; callers discard it.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/curve.h"
#include "engine/core/math.h"

namespace eng {

class GameObject;
class Scene;

using Json = nlohmann::json;

class DataError : public std::runtime_error {
  public:
    DataError(const std::string& file, const std::string& path, const std::string& message);
    const std::string& file() const { return file_; }
    const std::string& path() const { return path_; }

  private:
    std::string file_, path_;
};

/// Reads and parses a JSON file under the application's data folder. Throws DataError naming
/// the file when it is missing, unreadable or malformed, and naming the field of a number beyond
/// double range (1e400). Names come from data files, so `relativePath` must stay inside the data
/// folder: an absolute path, a `..` or empty part, a backslash or a NUL is refused unread.
std::shared_ptr<const Json> ReadDataJson(const std::string& relativePath);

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

/// The state of reading one file: its name, the field path being read, the local object ids
/// and the fix-ups that wait until every object of the file exists. Owned by one load; the
/// scene pointer (may be null for files that build no objects) is not owned.
class LoadContext {
  public:
    LoadContext(std::string file, Scene* scene) : file_(std::move(file)), scene_(scene) {}
    [[noreturn]] void Fail(const std::string& message) const;
    std::string Path() const;
    void Push(std::string p) { path_.push_back(std::move(p)); }
    /// Pushes the path part of list element `index`: "[index]".
    void PushIndex(size_t index);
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
        /// The scope of list element `index`, "[index]" in the path.
        Scope(LoadContext& c, size_t index) : c_(c) { c_.PushIndex(index); }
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

// ---- value readers ------------------------------------------------------------------------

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
/// Fails with "expected WHAT, got" the kind of `j` (a number, a string, ...).
[[noreturn]] void Expect(const Json& j, const char* what, LoadContext& c);
int ReadEnum(const Json& j, const std::vector<std::pair<const char*, int>>& names, LoadContext& c);
std::string ReadRefId(const Json& j, LoadContext& c);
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
        LoadContext::Scope s(c, i);
        CheckBounded(v[i], b, c);
    }
}
}  // namespace detail

}  // namespace eng
