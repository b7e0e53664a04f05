/*
 * Reads JSON files from the data folder and converts their values into engine types, throwing
 * DataError at the first fault. The readers share a LoadContext whose path stack is pushed and
 * popped by Scope objects during the descent, so Fail can name the exact field. Numbers are
 * checked for type and range before they are narrowed, while designer bounds are tested separately
 * on converted values. Fix-ups that need other objects wait in the context until RunDeferred.
 * Faults inside the parser arise before such a path exists, so ReadDataJson follows the parse with
 * a PathTracker instead.
 */
#include "engine/assets/data_json.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/application.h"
#include "engine/core/scene.h"

namespace eng {

// ---- errors and context -------------------------------------------------------------------

DataError::DataError(const std::string& file, const std::string& path, const std::string& message)
    : std::runtime_error(file + (path.empty() ? "" : ": " + path) + ": " + message),
      file_(file),
      path_(path) {}

void LoadContext::Fail(const std::string& message) const {
    throw DataError(file_, Path(), message);
}

std::string LoadContext::Path() const {
    std::string s;
    for (const auto& p : path_) {
        // Index parts begin with a bracket and attach without a dot: "objects", "[2]", "speed"
        // become "objects[2].speed".
        if (!s.empty() && p[0] != '[') s += '.';
        s += p;
    }
    return s;
}

void LoadContext::PushIndex(size_t index) {
    // Written with to_chars: GCC 12 at -O2 reports a false -Wrestrict in `"[" + to_string(i)`.
    char part[24] = {'['};
    // A 64-bit index has at most 20 digits, so brackets and digits take at most 22 of the 24
    // bytes. The end limit also keeps one byte back for the closing bracket.
    char* end = std::to_chars(part + 1, part + sizeof part - 1, index).ptr;
    *end++ = ']';
    path_.emplace_back(part, end);
}

void LoadContext::Defer(std::function<void(LoadContext&)> fn) {
    // The path is copied along with the function because the scopes that built it will have been
    // popped by the time the fix-up runs.
    deferred_.emplace_back(path_, std::move(fn));
}

void LoadContext::RunDeferred() {
    // Fix-ups may defer more (nested events); walk by index.
    for (size_t i = 0; i < deferred_.size(); ++i) {
        // Each fix-up runs under the path stored with it, so its errors name the field that asked
        // for it rather than the place where RunDeferred was called.
        std::vector<std::string> saved = std::move(path_);
        path_ = deferred_[i].first;
        // Moved out of the list before the call: a fix-up that defers another may make deferred_
        // reallocate, which would relocate the function while it runs.
        auto fn = std::move(deferred_[i].second);
        fn(*this);
        path_ = std::move(saved);
    }
    deferred_.clear();
}

GameObject* LoadContext::Resolve(const std::string& id) const {
    auto it = ids_.find(id);
    // An id whose object is no longer alive falls through to the lookup by scene name instead of
    // returning a dangling pointer.
    if (it != ids_.end() && IsAlive(it->second)) return it->second;
    return scene_ ? scene_->Find(id) : nullptr;
}

// ---- bounds -------------------------------------------------------------------------------

namespace {
std::string FormatNumber(double v) {
    char buf[40];
    // Whole values below 1e15 print without decimals or exponent, so 500 reads "500"; the rest get
    // up to nine significant digits, so 0.25 reads "0.25".
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        std::snprintf(buf, sizeof buf, "%.0f", v);
    else
        std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}
}  // namespace

std::string Bound::Describe() const {
    // A magnitude of 1e308 means "no limit" on that side, matching the defaults of Bound and the
    // helpers below. Changing the value in one place only would make messages print it as a real
    // limit. Positive(5) reads "above 0 and at most 5".
    const bool noLo = lo <= -1e308, noHi = hi >= 1e308;
    if (noLo && noHi) return "any number";
    if (noHi) return (loOpen ? "above " : "at least ") + FormatNumber(lo);
    if (noLo) return "at most " + FormatNumber(hi);
    if (loOpen) return "above " + FormatNumber(lo) + " and at most " + FormatNumber(hi);
    return "from " + FormatNumber(lo) + " to " + FormatNumber(hi);
}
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
        // The scope adds the element number to the path, so a bad y is reported at "[1]".
        LoadContext::Scope s(c, i);
        CheckBound(f[i], b, c);
    }
}
void CheckBounded(const Vector3& v, const Bound& b, LoadContext& c) {
    const float f[3] = {v.x, v.y, v.z};
    for (size_t i = 0; i < 3; ++i) {
        LoadContext::Scope s(c, i);
        CheckBound(f[i], b, c);
    }
}
}  // namespace detail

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
        // The JSON library keeps signed, unsigned and floating numbers as separate kinds; they all
        // end up here.
        default:
            return "a number";
    }
}
double Dbl(const Json& j, LoadContext& c) {
    if (!j.is_number()) Expect(j, "a number", c);
    double d = j.get<double>();
    if (!std::isfinite(d)) c.Fail("number is not finite");
    return d;
}
float Num(const Json& j, LoadContext& c) {
    double d = Dbl(j, c);
    // Tested while still a double: 1e39 is finite there but beyond float range, so the cast could
    // not represent it.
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
    // Must come before the signed branch, because is_number_integer is also true for unsigned
    // values, and one above the signed 64-bit maximum would turn negative when read as signed.
    // There is no test against lo, which holds as long as callers pass a lo of 0 or less, as both
    // do here.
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
    double d = Dbl(j, c);
    // Whole numbers written in floating form are accepted: 3.0 gives 3 and 1e3 gives 1000, while
    // 2.5 fails.
    if (d != std::floor(d)) c.Fail("expected a whole number, got " + FormatNumber(d));
    if (d < lo || d > hi) OutOfType(FormatNumber(d), lo, hi, c);
    return static_cast<long long>(d);
}
// Fills only as many entries of out as the array has, so the caller's initial values serve as
// defaults: a two-element Vector3 keeps z at 0 and a three-element colour keeps alpha at 1. The
// out array must have room for maxN floats.
void Floats(const Json& j, float* out, size_t minN, size_t maxN, const char* what, LoadContext& c) {
    if (!j.is_array() || j.size() < minN || j.size() > maxN) Expect(j, what, c);
    for (size_t i = 0; i < j.size(); ++i) {
        LoadContext::Scope s(c, i);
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

void Expect(const Json& j, const char* what, LoadContext& c) {
    c.Fail(std::string("expected ") + what + ", got " + KindName(j));
}
bool IsNull(const Json& j) {
    return j.is_null();
}
size_t ArraySize(const Json& j, LoadContext& c) {
    if (!j.is_array()) Expect(j, "an array", c);
    return j.size();
}
// Makes no range check; the caller must keep i below the result of ArraySize.
const Json& ArrayAt(const Json& j, size_t i) {
    return j[i];
}

void ReadValue(const Json& j, bool& v, LoadContext& c) {
    if (!j.is_boolean()) Expect(j, "a boolean", c);
    v = j.get<bool>();
}
void ReadValue(const Json& j, int& v, LoadContext& c) {
    // Both limits are exactly representable as doubles, so a value that passes cannot overflow the
    // cast to int.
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
    v = Quaternion::Euler(f[0], f[1], f[2]);
}
void ReadValue(const Json& j, Color& v, LoadContext& c) {
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        // The leading '#' is optional; the length test below applies to what remains.
        if (!s.empty() && s[0] == '#') s.erase(0, 1);
        if (s.size() != 6 && s.size() != 8)
            c.Fail("expected a colour \"#RRGGBB\" or \"#RRGGBBAA\"");
        // Alpha starts at 255, so a six-digit colour is opaque.
        int b[4]{0, 0, 0, 255};
        for (size_t i = 0; i < s.size() / 2; ++i) {
            int hi = HexDigit(s[2 * i]), lo = HexDigit(s[2 * i + 1]);
            if (hi < 0 || lo < 0) c.Fail("colour has a character that is not hexadecimal");
            // The digits "80" give 8 * 16 + 0 = 128, which becomes about 0.502 after the division
            // by 255.
            b[i] = hi * 16 + lo;
        }
        v = {b[0] / 255.0f, b[1] / 255.0f, b[2] / 255.0f, b[3] / 255.0f};
        return;
    }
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
    // The presence test has to precede the lookup below, since operator[] on a const Json object
    // requires the key to exist.
    if (!j.is_object() || !j.contains("keys"))
        Expect(j, "a curve {\"keys\": [[t, v, in, out], ...]}", c);
    LoadContext::Scope s(c, "keys");
    const Json& keys = j["keys"];
    size_t n = ArraySize(keys, c);
    std::vector<Keyframe> out;
    for (size_t i = 0; i < n; ++i) {
        LoadContext::Scope si(c, i);
        const Json& k = keys[i];
        if (k.is_array()) {
            float f[4]{};
            // Tangents left out stay 0, so a key written [0.5, 1] is flat on both sides.
            Floats(k, f, 2, 4, "a key [time, value(, in, out)]", c);
            out.push_back({f[0], f[1], f[2], f[3]});
        } else if (k.is_object()) {
            Keyframe kf;
            for (auto [name, ptr] : {std::pair{"time", &kf.time},
                                     {"value", &kf.value},
                                     {"inTangent", &kf.inTangent},
                                     {"outTangent", &kf.outTangent}}) {
                // Each member is optional: one that is absent keeps the default of Keyframe, and
                // other names in the object are ignored.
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
// Turns a name or number into the enumeration's value. Names must match exactly, including case,
// and the full list of choices goes into the error message.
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
        vals.erase(std::unique(vals.begin(), vals.end()), vals.end());
        std::string values;
        // With duplicates removed, the span equals the count only when there are no gaps. Values
        // 0, 1, 2, 3 span 3 - 0 + 1 = 4 and read "0 to 3"; values 0, 1, 2, 4 span 5 against a
        // count of 4 and are listed singly.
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
        for (auto& [n, val] : names)
            if (s == n) return val;
        c.Fail("unknown value \"" + s + "\"" +
               (all.empty() ? "" : " (expected one of " + all + ")"));
    }
    Expect(j, "an enumeration name or number", c);
}
// Only extracts the id. Whether such an object exists is not checked here; LoadContext::Resolve
// answers that and may return null.
std::string ReadRefId(const Json& j, LoadContext& c) {
    if (j.is_string()) return j.get<std::string>();
    if (j.is_object() && j.contains("object") && j["object"].is_string())
        return j["object"].get<std::string>();
    Expect(j, "an object id", c);
}
}  // namespace detail

namespace {
/// Follows the parser through the document, so a value it refuses (a syntax error, a number
/// beyond double range such as 1e400) is reported at its field path.
class PathTracker {
  public:
    bool operator()(int /*depth*/, Json::parse_event_t event, Json& parsed) {
        switch (event) {
            case Json::parse_event_t::object_start:
                frames_.push_back({false, 0, {}});
                break;
            case Json::parse_event_t::array_start:
                frames_.push_back({true, 0, {}});
                break;
            case Json::parse_event_t::key:
                // The key stays in the frame until the next one replaces it, so while a member's
                // value is being parsed the frame names that member.
                if (!frames_.empty() && parsed.is_string())
                    frames_.back().key = parsed.get<std::string>();
                break;
            case Json::parse_event_t::object_end:
            case Json::parse_event_t::array_end:
                // The container's own frame goes first, so that Completed counts the finished
                // container as an element of its parent.
                if (!frames_.empty()) frames_.pop_back();
                Completed();
                break;
            case Json::parse_event_t::value:
                Completed();
                break;
        }
        // Returning false would make the parser drop the value from the result.
        return true;
    }
    std::string Path() const {
        std::string s;
        for (const Frame& f : frames_) {
            if (f.array) {
                // The count of finished elements is also the index of the one being parsed: in
                // [10, 20, 1e400] two are done when the third is refused, giving "[2]".
                s += "[" + std::to_string(f.count) + "]";
            } else if (!f.key.empty()) {
                if (!s.empty()) s += '.';
                s += f.key;
            }
        }
        return s;
    }

  private:
    struct Frame {
        bool array;
        size_t count;
        std::string key;
    };
    // Objects need no count, because their position is given by the key.
    void Completed() {
        if (!frames_.empty() && frames_.back().array) ++frames_.back().count;
    }
    std::vector<Frame> frames_;
};
}  // namespace

namespace {
/// True when `rel` names a file below the data folder: relative, no `..` or empty part, no
/// backslash (a folder separator elsewhere) and no NUL (the system would open a shorter name).
bool StaysInsideDataFolder(std::string_view rel) {
    if (rel.empty() || rel.find('\\') != std::string_view::npos ||
        rel.find('\0') != std::string_view::npos)
        return false;
    size_t start = 0;
    // The loop also runs when start equals the size, so a trailing slash yields a last empty part
    // and is refused: for "a/" the second pass starts at 2, the size. A leading slash gives an
    // empty first part, which refuses absolute paths.
    while (start <= rel.size()) {
        size_t end = rel.find('/', start);
        if (end == std::string_view::npos) end = rel.size();
        std::string_view part = rel.substr(start, end - start);
        if (part.empty() || part == "..") return false;
        start = end + 1;
    }
    return true;
}
}  // namespace

std::shared_ptr<const Json> ReadDataJson(const std::string& rel) {
    // Checked before the full path is built, so a refused name never reaches the file system.
    if (!StaysInsideDataFolder(rel))
        throw DataError(rel, "", "is not a name inside the data folder");
    std::string full = Application::dataPath() + "/" + rel;
    std::ifstream in(full, std::ios::binary);
    if (!in) throw DataError(rel, "", "file not found (looked for " + full + ")");
    std::stringstream ss;
    ss << in.rdbuf();
    if (!in.good() && !in.eof()) throw DataError(rel, "", "cannot read the file " + full);
    PathTracker tracker;
    try {
        // The parser stores its callback by value; std::ref makes it update this tracker, which
        // the second handler reads after the parse has failed. The tracker is declared outside the
        // try block for the same reason. The parse_error handler must stay first, as that type
        // derives from Json::exception.
        return std::make_shared<const Json>(Json::parse(ss.str(), std::ref(tracker)));
    } catch (const Json::parse_error& e) {
        // nlohmann names the line and column; a path would name the key before the fault.
        throw DataError(rel, "", std::string("malformed JSON: ") + e.what());
    } catch (const Json::exception& e) {
        // A number beyond double range (1e400) is refused at its value: name its field.
        throw DataError(rel, tracker.Path(), std::string("number out of range: ") + e.what());
    }
}

}  // namespace eng
