// Small static helpers on scene objects, colours, numbers and text.
//
// None keeps instance state; `StringTools` holds a static cache of integer texts that only
// grows. Errors named below are thrown to the caller as standard exceptions:
// `RandomChooseNumbers` (range < chooseCount) and `HexToColor` (a piece that is not
// hexadecimal) throw std::invalid_argument; a null text throws std::invalid_argument
// ("null text"); `GetRandomString` with a negative length throws std::out_of_range.
#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/assets/data.h"
#include "engine/core/component.h"
#include "engine/core/coroutine.h"
#include "engine/core/event.h"
#include "engine/core/math.h"
#include "engine/core/transform.h"

class SceneExtension {
  public:
    static constexpr float PRECISION = 0.00001f;

    /// The component's transform when it is an interface rect transform, else nullptr.
    static eng::RectTransform* rectTransform(const eng::Component* c);
    /// A navigation-mesh point near the horizontal circle of `radius` around `center`; up to
    /// 10 attempts. False and the zero vector when every attempt fails.
    static bool NavMeshRandomPoint(eng::Vector3 center, float radius, eng::Vector3& result);
    /// `chooseCount` distinct integers of 0 .. range-1 in the order drawn.
    static std::vector<int> RandomChooseNumbers(int range, int chooseCount);
    static bool AlmostEqual(float a, float b);
    /// Requests destruction of every child's object (end of frame) and detaches all children
    /// at once, so the transform reports zero children straight away.
    static void ClearChildren(eng::Transform* t);
    /// Destroys every child's object at once, in child order, then detaches any still attached.
    static void ClearChildrenImmediate(eng::Transform* t);
    /// Each channel times 255, rounded half to even, in upper-case hexadecimal of at least two
    /// digits (red, green, blue, alpha). Channels are not clamped: above 1 gives more digits, a
    /// negative one the eight-digit two's-complement form; beyond the 32-bit integer range the
    /// value saturates (7FFFFFFF, 80000000). NaN is written as 00, +infinity as FF and
    /// -infinity as 00.
    static std::string ColorToHex(eng::Color c);
    /// White for a text of fewer than 6 characters; else red, green and blue from characters
    /// 0-1, 2-3 and 4-5 and, with 8 or more characters, alpha from 6-7 (else 255). Characters
    /// are the code points of the UTF-8 text (an invalid byte is one character); a piece with a
    /// non-ASCII character is not hexadecimal.
    static eng::Color HexToColor(const char* hexStr);
    static eng::Color HexToColor(const std::string& hexStr) { return HexToColor(hexStr.c_str()); }
    /// Stops the sequence and every sequence nested in it (what each one currently waits on).
    static void StopSequenceNested(eng::Behaviour* owner, eng::SequenceHandle sequence);
    /// With `clearFirst`, removes the listeners added by code first (data-bound ones stay).
    static void AddListener(eng::ButtonClickedEvent& ev, std::function<void()> handler,
                            bool clearFirst);

    /// A copy of the asset named like it, or a new default asset when `asset` is nullptr.
    template <class T>
    static T* Clone(const T* asset) {
        if (!asset) return eng::DataLibrary::CreateAsset<T>();
        return static_cast<T*>(eng::DataLibrary::CloneAsset(*asset));
    }

    template <class T>
    static std::vector<T> SubArray(const std::vector<T>& a, int startIndex, int length) {
        std::vector<T> out;
        int n = static_cast<int>(a.size());
        int start = startIndex <= 0 ? 0 : startIndex;
        if (start >= n) return out;
        if (length == 0 || (length < 0 && length != -1)) return out;
        int end = length == -1 ? n : (length > n - start ? n : start + length);
        out.assign(a.begin() + start, a.begin() + end);
        return out;
    }
};

class MathUtils {
  public:
    /// input AND (input - 1) == 0 on 32-bit two's complement: true for powers of two, 0 and
    /// INT_MIN.
    static bool CheckPowerOfTwo(int input);
};

class StringTools {
  public:
    /// Display length: 1 per ASCII byte, 2 per non-ASCII character and per "?".
    static int getStringLength(const char* text);
    static int getStringLength(const std::string& text) { return getStringLength(text.c_str()); }
    /// Decimal text of `value`; the same stored text is returned for the same value.
    static const std::string& IntToString(int value);
    /// Chinese digit character for 0..9; the empty text otherwise.
    static std::string GetHansInt(int value);
    static const std::unordered_map<int, std::string>& intToStringMap() { return Map(); }

  private:
    static std::unordered_map<int, std::string>& Map();
};

class StringUtils {
  public:
    /// Local time now as "yyyy-MM-dd-HH-mm-ss".
    static std::string GetTimeString();
    /// `length` characters from A-Z0-9, from a generator seeded with the millisecond tick.
    static std::string GetRandomString(int length);
    static std::string GetMp4FileName(std::optional<std::string_view> name = std::nullopt);
    static std::string GetH264FileName(std::optional<std::string_view> name = std::nullopt);
    static std::string GetWavFileName(std::optional<std::string_view> name = std::nullopt);
    static std::string GetPngFileName(std::optional<std::string_view> name = std::nullopt);
    /// Test hook: a fixed local time for `GetTimeString` (nullopt: the real clock).
    static void SetFixedLocalTime(std::optional<std::tm> t);

  private:
    static std::string FileName(std::optional<std::string_view> name, const char* ext);
};
