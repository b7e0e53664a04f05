#include "core/scene_extension.h"

#include <cfenv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/physics/navmesh.h"
#include "engine/ui/ui_text_layout.h"

using eng::Color;
using eng::Vector3;

eng::RectTransform* SceneExtension::rectTransform(const eng::Component* c) {
    if (!c) return nullptr;
    eng::Transform* t = c->transform();
    return t && t->IsRect() ? static_cast<eng::RectTransform*>(t) : nullptr;
}

bool SceneExtension::NavMeshRandomPoint(Vector3 center, float radius, Vector3& result) {
    for (int i = 0; i < 10; ++i) {
        // Dropping y and normalizing leaves a horizontal unit direction, so candidates lie on the
        // circle itself, not inside it. The 0.1 passed below limits how far from the candidate the
        // mesh is searched.
        Vector3 dir = Vector3::Scale(eng::Random::insideUnitSphere(), {1, 0, 1}).normalized();
        Vector3 candidate = center + dir * radius;
        eng::NavMeshHit hit;
        if (eng::NavMesh::SamplePosition(candidate, hit, 0.1f, eng::NavMesh::AllAreas)) {
            result = hit.position;
            return true;
        }
    }
    result = Vector3::zero();
    return false;
}

// Draws without repeats by removing each pick from the work list. With range 5 and k = 1 twice,
// the first draw takes 1 and leaves 0, 2, 3, 4, so the second takes 2. A chooseCount of zero or
// less that passes the check gives an empty list.
std::vector<int> SceneExtension::RandomChooseNumbers(int range, int chooseCount) {
    if (range < chooseCount) throw std::invalid_argument("chooseCount 大于range!");
    std::vector<int> work;
    for (int i = 0; i < range; ++i) work.push_back(i);
    std::vector<int> out;
    for (int i = 0; i < chooseCount; ++i) {
        int k = eng::Random::Range(0, static_cast<int>(work.size()));
        out.push_back(work[static_cast<size_t>(k)]);
        work.erase(work.begin() + k);
    }
    return out;
}

// The tolerance is absolute and the comparison strict; NaN on either side gives false. Between
// floats of 128 and above, neighbours are already more than 0.00001 apart, so only equal values
// pass.
bool SceneExtension::AlmostEqual(float a, float b) {
    return std::fabs(a - b) < PRECISION;
}

void SceneExtension::ClearChildren(eng::Transform* t) {
    if (!t || t->childCount() == 0) return;
    // The loop runs over a copy of the child list, which stays as it is whatever happens to the
    // children meanwhile.
    std::vector<eng::Transform*> kids = t->children();
    for (eng::Transform* c : kids) eng::Destroy(c->gameObject());
    t->DetachChildren();
}

void SceneExtension::ClearChildrenImmediate(eng::Transform* t) {
    if (!t || t->childCount() == 0) return;
    // Destroying one child can take a sibling with it through its own callbacks. The Refs then
    // read as null, and the check in the loop skips that child.
    std::vector<eng::Ref<eng::GameObject>> kids;
    for (eng::Transform* c : t->children()) kids.emplace_back(c->gameObject());
    for (auto& k : kids)
        if (eng::GameObject* g = k.get()) eng::DestroyImmediate(g);
    t->DetachChildren();
}

namespace {
// The channel times 255, rounded half to even, as a 32-bit integer. The scaled value of a finite
// channel is exact in double precision; beyond the integer range it saturates at the range's
// ends. A channel that is not a finite number has no such value: NaN counts as 0 and an infinity
// as the channel clamped to 0 or 1, so every colour has a defined text.
int ScaledChannel(float ch) {
    if (std::isnan(ch)) return 0;
    if (std::isinf(ch)) return ch > 0 ? 255 : 0;
    // 0.5 gives 127.5, which rounds to the even 128. The range checks must come before the cast,
    // because casting an out-of-range double to int is undefined.
    const double v = std::nearbyint(static_cast<double>(ch) * 255.0);
    if (v >= 2147483647.0) return std::numeric_limits<int>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}
}  // namespace

// 0.5 is written as 80, 2 as 1FE and -1 as FFFFFF01. The longest result is four channels of eight
// digits, 32 characters plus the terminator, which fits the buffer.
std::string SceneExtension::ColorToHex(Color c) {
    char buf[64];
    // A negative integer is written in its eight-digit two's-complement form.
    auto part = [](float ch) { return static_cast<unsigned>(ScaledChannel(ch)); };
    std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", part(c.r), part(c.g), part(c.b), part(c.a));
    return buf;
}

namespace {
int HexVal(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}
bool IsWhite(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f';
}
// A two-character hexadecimal byte, with optional leading or trailing white space. A piece
// holding a character outside ASCII is not hexadecimal.
int ParseByte(char32_t first, char32_t second) {
    // This check must precede the narrowing to char, which could otherwise turn a wide code point
    // into a valid digit.
    if (first >= 0x80 || second >= 0x80)
        throw std::invalid_argument("Input string was not in a correct format.");
    const char piece[2] = {static_cast<char>(first), static_cast<char>(second)};
    std::string_view s(piece, 2);
    while (!s.empty() && IsWhite(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsWhite(s.back())) s.remove_suffix(1);
    if (s.empty()) throw std::invalid_argument("Input string was not in a correct format.");
    int v = 0;
    for (char ch : s) {
        int d = HexVal(ch);
        if (d < 0) throw std::invalid_argument("Input string was not in a correct format.");
        // "FF" gives 15 * 16 + 15 = 255; "F" beside a blank gives 15.
        v = v * 16 + d;
    }
    return v;
}
}  // namespace

// Lengths and piece positions count characters: the code points of the UTF-8 text, each byte
// that does not start a well-formed sequence being one character of its own.
Color SceneExtension::HexToColor(const char* hexStr) {
    if (!hexStr) throw std::invalid_argument("null text");
    const std::u32string s = eng::Utf8::Decode(hexStr);
    // Short text returns white without being parsed, so its characters are never checked. A
    // leading "#" is not stripped: in "#FF8000" the first piece is "#F", which throws.
    if (s.size() < 6) return Color::white();
    int r = ParseByte(s[0], s[1]), g = ParseByte(s[2], s[3]), b = ParseByte(s[4], s[5]);
    // A seventh character without an eighth is ignored and alpha stays 255.
    int a = s.size() >= 8 ? ParseByte(s[6], s[7]) : 255;
    return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
}

void SceneExtension::StopSequenceNested(eng::Behaviour* owner, eng::SequenceHandle sequence) {
    if (!owner) return;
    eng::SequenceHandle cur = sequence;
    while (cur) {
        // The link to the nested sequence is read before cur is stopped, so the walk does not
        // depend on what a stopped handle reports.
        eng::SequenceHandle next = cur.WaitingOn();
        owner->StopCoroutine(cur);
        cur = next;
    }
}

void SceneExtension::AddListener(eng::ButtonClickedEvent& ev, std::function<void()> handler,
                                 bool clearFirst) {
    if (clearFirst) ev.RemoveAllListeners();
    ev.AddListener(std::move(handler));
}

bool MathUtils::CheckPowerOfTwo(int input) {
    // Unsigned arithmetic lets 0 - 1 wrap instead of overflowing. For 8, 1000 AND 0111 is 0; for
    // 6, 110 AND 101 leaves 100, so it fails.
    auto u = static_cast<uint32_t>(input);
    return (u & (u - 1u)) == 0;
}

std::unordered_map<int, std::string>& StringTools::Map() {
    static std::unordered_map<int, std::string> m;
    return m;
}

int StringTools::getStringLength(const char* text) {
    if (!text) throw std::invalid_argument("null text");
    int n = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        unsigned char ch = *p;
        if (ch < 0x80) {
            // A real "?" counts 2 like a non-ASCII character, so "a?中" measures 1 + 2 + 2 = 5.
            n += ch == '?' ? 2 : 1;
            ++p;
            continue;
        }
        // One non-ASCII character (a UTF-8 sequence) becomes one "?" in ASCII: it counts 2.
        int len = ch >= 0xF0 ? 4 : ch >= 0xE0 ? 3 : ch >= 0xC0 ? 2 : 1;
        // The test on *p stops a sequence cut short at the terminator, so the scan does not run
        // past the end of the text.
        for (int i = 0; i < len && *p; ++i) ++p;
        n += 2;
    }
    return n;
}

// The returned reference stays valid as the cache grows, because an unordered_map does not move
// its elements when it rehashes. Erasing entries would break that for callers holding one.
const std::string& StringTools::IntToString(int value) {
    auto& m = Map();
    auto it = m.find(value);
    if (it == m.end()) it = m.emplace(value, std::to_string(value)).first;
    return it->second;
}

std::string StringTools::GetHansInt(int value) {
    static const char* digits[] = {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
    return value >= 0 && value <= 9 ? digits[value] : "";
}

namespace {
std::optional<std::tm>& FixedTime() {
    static std::optional<std::tm> t;
    return t;
}
}  // namespace

void StringUtils::SetFixedLocalTime(std::optional<std::tm> t) {
    FixedTime() = t;
}

std::string StringUtils::GetTimeString() {
    std::tm tm{};
    if (FixedTime()) {
        tm = *FixedTime();
    } else {
        std::time_t now = std::time(nullptr);
        localtime_r(&now, &tm);
    }
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d-%H-%M-%S", &tm);
    return buf;
}

std::string StringUtils::GetRandomString(int length) {
    if (length < 0) throw std::out_of_range("length must not be negative");
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    // Meant to differ from run to run, and it decides nothing of a game: a stream of its own,
    // seeded from the clock, never one of the engine's.
    eng::RandomStream gen(static_cast<uint32_t>(ms.count()));
    std::string s(static_cast<size_t>(length), 'A');
    for (auto& ch : s) ch = alphabet[gen.Range(0, 36)];
    return s;
}

std::string StringUtils::FileName(std::optional<std::string_view> name, const char* ext) {
    std::string s = GetTimeString();
    // Only nullopt leaves the name part out; an empty name still adds the dash, giving the time,
    // "-" and the extension.
    if (name) {
        s += "-";
        s += *name;
    }
    return s + ext;
}

std::string StringUtils::GetMp4FileName(std::optional<std::string_view> n) {
    return FileName(n, ".mp4");
}
std::string StringUtils::GetH264FileName(std::optional<std::string_view> n) {
    return FileName(n, ".h264");
}
std::string StringUtils::GetWavFileName(std::optional<std::string_view> n) {
    return FileName(n, ".wav");
}
std::string StringUtils::GetPngFileName(std::optional<std::string_view> n) {
    return FileName(n, ".png");
}
