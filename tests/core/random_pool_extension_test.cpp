// Random pool, extension helpers, maths and text tools.
#include <algorithm>
#include <limits>
#include <optional>
#include <set>
#include <stdexcept>

#include "core/object_random_pool.h"
#include "core/scene_extension.h"
#include "engine/core/random.h"
#include "engine/physics/navmesh.h"
#include "support/engine_fixture.h"

namespace {

using eng::Color;
using testsupport::EngineTest;

TEST(ObjectRandomPool, NonLoopingRandomPoolDrawsEachOnceThenDefault) {
    std::vector<int> cols{10, 11, 12, 13, 14, 15, 16};
    ObjectRandomPool<int> p;
    p.Init(cols, true, false);
    // A multiset ignores the random order but still notices a value drawn twice or left out.
    std::multiset<int> got;
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(p.GetPoolLenght(), 7 - i);
        got.insert(p.GetRandomObject());
    }
    EXPECT_EQ(got, std::multiset<int>(cols.begin(), cols.end()));
    EXPECT_TRUE(p.IsPoolEmpty());
    // Starts at a value other than -1, so the check below proves that the call writes it even when
    // the pool has nothing to give.
    int idx = 5;
    EXPECT_EQ(p.GetRandomObject(3, idx), 0);
    EXPECT_EQ(idx, -1);
}

TEST(ObjectRandomPool, OrderedPoolsWithAndWithoutLoop) {
    std::vector<char> abc{'a', 'b', 'c'};
    for (bool loop : {false, true}) {
        ObjectRandomPool<char> p;
        p.Init(abc, false, loop);
        std::string s;
        for (int i = 0; i < 6; ++i) {
            // The 99 has no effect here: an unshuffled pool hands out its items in list order
            // whatever number is passed.
            char c = p.GetRandomObject(99);
            // A drained pool gives the default char, a zero byte, which is shown as '0' to keep
            // the string readable.
            s += c ? c : '0';
        }
        EXPECT_EQ(s, loop ? "abcabc" : "abc000");
    }
}

TEST(ObjectRandomPool, LoopingPoolRefillsAfterItRunsDryAndModuloPosition) {
    std::vector<bool> two{true, false};
    ObjectRandomPool<bool> p;
    p.Init(two, true, true);
    for (int cycle = 0; cycle < 2; ++cycle) {
        // Two draws empty the pool, so the second cycle passes only if it refills. Two distinct
        // values in the set mean that neither was drawn twice within a cycle.
        std::set<bool> got{p.GetRandomObject(), p.GetRandomObject()};
        EXPECT_EQ(got.size(), 2u);
    }
    std::vector<int> l{0, 1, 2, 3, 4};
    ObjectRandomPool<int> q;
    q.Init(l, true, false);
    q.GetRandomObject(0);  // takes 0
    q.GetRandomObject(0);  // takes 1 -> available 2, 3, 4
    int real = -1;
    EXPECT_EQ(q.GetRandomObject(7, real), 3);  // 7 mod 3 = position 1
    EXPECT_EQ(real, 3);
    // A second Init must replace the available list; adding to it would leave ten entries.
    q.Init(l, true, false);
    q.Init(l, true, false);
    EXPECT_EQ(q.objectAvailable, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(ObjectRandomPool, SkewedSharedRandomValueFavoursLowPositions) {
    // Drawing r in [0, 5) with 3 left: positions 0 and 1 come twice as often as 2.
    int counts[3]{};
    // r = 0 to 4 gives the positions 0, 1, 2, 0, 1. This is plain arithmetic on the modulo rule
    // and does not call the pool.
    for (int r = 0; r < 5; ++r) counts[r % 3]++;
    EXPECT_EQ(counts[0], 2);
    EXPECT_EQ(counts[1], 2);
    EXPECT_EQ(counts[2], 1);
    std::vector<int> l{7, 8, 9};
    std::vector<int> emptyList;
    ObjectRandomPool<int> e;
    // Refilling from an empty list adds nothing, so the draw must not take a position modulo zero.
    e.Init(emptyList, true, true);
    EXPECT_EQ(e.GetRandomObject(), 0);  // looping pool over nothing gives the default
}

TEST(SceneExtension, NumbersAndComparisons) {
    // Together the two checks place the tolerance between about 0.000005 and 0.00001. The nearest
    // float to 1.00001 lies slightly above it, at a distance of about 0.0000100136.
    EXPECT_TRUE(SceneExtension::AlmostEqual(1.0f, 1.000005f));
    EXPECT_FALSE(SceneExtension::AlmostEqual(1.0f, 1.00001f));
    EXPECT_TRUE(SceneExtension::RandomChooseNumbers(5, 0).empty());
    EXPECT_THROW(SceneExtension::RandomChooseNumbers(3, 4), std::invalid_argument);
    // Choosing 4 out of 4 must give each number from 0 to 3 once; sorting removes the random
    // order. Asking for more numbers than exist throws.
    auto perm = SceneExtension::RandomChooseNumbers(4, 4);
    std::sort(perm.begin(), perm.end());
    EXPECT_EQ(perm, (std::vector<int>{0, 1, 2, 3}));
    struct P {
        int v;
        bool pow2;
    };
    // The expected results are those of "at most one bit set": 0 has none and INT32_MIN only the
    // top one, so both count as true, while -8 has many bits set in two's complement.
    for (P c : {P{0, true},
                {1, true},
                {2, true},
                {1 << 30, true},
                {INT32_MIN, true},
                {6, false},
                {-8, false},
                {-1, false}})
        EXPECT_EQ(MathUtils::CheckPowerOfTwo(c.v), c.pow2) << c.v;
}

TEST(SceneExtension, ColourHexRoundTrips) {
    EXPECT_EQ(SceneExtension::ColorToHex(Color(1, 1, 1, 1)), "FFFFFFFF");
    // 0.5 * 255 = 127.5 is rounded to 128, which is 80 in hexadecimal.
    EXPECT_EQ(SceneExtension::ColorToHex(Color(1, 0, 0, 0.5f)), "FF000080");
    // Finite channels are not clamped: 1.2 * 255 = 306 = 0x132 takes three digits, so the text
    // grows to nine characters.
    EXPECT_EQ(SceneExtension::ColorToHex(Color(1.2f, 0, 0, 1)), "1320000FF");
    // The channel scales to -1, which is written as the eight digits of a 32-bit integer.
    EXPECT_EQ(SceneExtension::ColorToHex(Color(-1.0f / 255, 0, 0, 0)), "FFFFFFFF000000");
    EXPECT_EQ(SceneExtension::HexToColor("FF0000"), Color(1, 0, 0, 1));
    EXPECT_FLOAT_EQ(SceneExtension::HexToColor("FF000080").a, 128.0f / 255);
    // Fewer than six characters gives white instead of an error.
    EXPECT_EQ(SceneExtension::HexToColor("FFF"), Color::white());
    // The pieces are " F", "00", " 0" and "FF". A leading blank within a piece is skipped, so " F"
    // reads as 15.
    EXPECT_EQ(SceneExtension::HexToColor(" F00 0FF"), Color(15 / 255.0f, 0, 0, 1));
    // The '#' is not stripped; it lands in the first piece, "#F", which is not hexadecimal.
    EXPECT_THROW(SceneExtension::HexToColor("#FF0000"), std::invalid_argument);
    EXPECT_THROW(SceneExtension::HexToColor(static_cast<const char*>(nullptr)),
                 std::invalid_argument);
    for (Color c : {Color(0.2f, 0.4f, 0.6f, 0.8f), Color(0, 0.5f, 1, 1)}) {
        Color back = SceneExtension::HexToColor(SceneExtension::ColorToHex(c));
        EXPECT_NEAR(back.r, c.r, 1.0 / 255);
        EXPECT_NEAR(back.a, c.a, 1.0 / 255);
    }
}

// The length rules of the hexadecimal text count characters (code points of the UTF-8 text), so
// a multi-byte character is one character and a piece holding one is not hexadecimal.
TEST(SceneExtension, HexToColorCountsCharactersNotBytes) {
    const Color red(1, 0, 0, 1);
    struct Case {
        const char* text;
        std::optional<Color> colour;  // none: the text is rejected
    } cases[] = {
        {"FF00\u00e9", Color::white()},                      // 5 characters in 6 bytes
        {"\u00c0\u00c0\u00c0\u00c0\u00c0", Color::white()},  // 5 characters in 10 bytes
        {"\xff\xfe\xfd\xfc\xfb", Color::white()},            // 5 invalid bytes, one character each
        {"FF0000\u4e2d", red},                               // 7 characters: no alpha piece
        {"FF0000\u00e9", red},                               // 7 characters in 8 bytes
        {"FF0000\U0001F600", red},                           // one code point outside the BMP
        {"FF0000\xc3", red},                                 // a cut-off sequence is one character
        {"FF0000\u4e2d\u4e2d", std::nullopt},  // 8 characters: the alpha piece is not hex
        {"\u4e2dFF000", std::nullopt},         // the first piece holds a non-ASCII character
        {"FF00\u00e90", std::nullopt},         // 6 characters: the blue piece is not hex
        {"FF000080\u00e9", Color(1, 0, 0, 128 / 255.0f)},  // characters after the eighth ignored
    };
    for (const Case& c : cases) {
        if (c.colour) {
            EXPECT_EQ(SceneExtension::HexToColor(c.text), *c.colour) << c.text;
        } else {
            EXPECT_THROW(SceneExtension::HexToColor(c.text), std::invalid_argument) << c.text;
        }
    }
}

// A channel that is not a number, or too large for a 32-bit integer once scaled, still gives a
// defined text: NaN counts as 0, infinities as the clamped channel (0 or 1), and finite channels
// beyond the integer range saturate at its ends.
TEST(SceneExtension, ColorToHexOfNonFiniteAndHugeChannels) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Scaling this by 255 overflows a float to infinity, yet the expected text differs from that
    // of an infinite channel: 7FFFFFFF against FF. The two therefore have to be told apart before
    // the scaling.
    const float big = std::numeric_limits<float>::max();
    struct Case {
        Color c;
        const char* hex;
    } cases[] = {
        {Color(nan, 0, 0, 1), "000000FF"},
        {Color(1, nan, nan, nan), "FF000000"},
        {Color(inf, 0, 0, 1), "FF0000FF"},
        {Color(-inf, 1, 0, 1), "00FF00FF"},
        {Color(big, 0, 0, 1), "7FFFFFFF0000FF"},
        {Color(-big, 0, 0, 1), "800000000000FF"},
        {Color(1e7f, 0, 0, 1), "7FFFFFFF0000FF"},
        {Color(8421504.0f, 0, 0, 1), "7FFFFF800000FF"},  // 2147483520, the last float in range
    };
    for (const Case& c : cases) EXPECT_EQ(SceneExtension::ColorToHex(c.c), c.hex) << c.hex;
}

TEST(SceneExtension, SubArrayEdges) {
    std::vector<char> a{'a', 'b', 'c', 'd'};
    using V = std::vector<char>;
    // A length of -1 means "up to the end"; other negative lengths, such as -2 below, give an
    // empty result.
    EXPECT_EQ(SceneExtension::SubArray(a, 1, -1), (V{'b', 'c', 'd'}));
    EXPECT_EQ(SceneExtension::SubArray(a, 1, 2), (V{'b', 'c'}));
    EXPECT_EQ(SceneExtension::SubArray(a, 1, 10), (V{'b', 'c', 'd'}));
    // The start is moved up to 0 and the length is kept, so one element comes back. Cutting the
    // range -3 to -2 instead would give none.
    EXPECT_EQ(SceneExtension::SubArray(a, -3, 1), (V{'a'}));
    EXPECT_TRUE(SceneExtension::SubArray(a, 7, -1).empty());
    EXPECT_TRUE(SceneExtension::SubArray(a, 0, 0).empty());
    EXPECT_TRUE(SceneExtension::SubArray(a, 0, -2).empty());
    EXPECT_EQ(a.size(), 4u);
}

TEST(StringTools, LengthsCacheAndDigits) {
    // The Chinese character counts as two, so 1 + 1 + 2 = 4. A question mark also counts as two,
    // which makes "a?" 3 long.
    EXPECT_EQ(StringTools::getStringLength("ab中"), 4);
    EXPECT_EQ(StringTools::getStringLength(""), 0);
    EXPECT_EQ(StringTools::getStringLength("a?"), 3);
    EXPECT_THROW(StringTools::getStringLength(static_cast<const char*>(nullptr)),
                 std::invalid_argument);
    const std::string& a = StringTools::IntToString(-42);
    EXPECT_EQ(a, "-42");
    // Comparing addresses shows that the text is cached: the second call returns the same string
    // object, and the first reference is still valid.
    EXPECT_EQ(&a, &StringTools::IntToString(-42));
    EXPECT_EQ(StringTools::GetHansInt(3), "三");
    // Numbers outside the single digits, such as 10 and -1, give an empty string instead of an
    // error.
    EXPECT_EQ(StringTools::GetHansInt(10), "");
    EXPECT_EQ(StringTools::GetHansInt(-1), "");
}

TEST(StringUtils, FileNamesAtAFixedClock) {
    std::tm t{};
    t.tm_year = 2024 - 1900;
    // tm_mon counts from 0, so 4 is May and prints as 05.
    t.tm_mon = 4;
    t.tm_mday = 1;
    t.tm_hour = 13;
    t.tm_min = 45;
    t.tm_sec = 9;
    StringUtils::SetFixedLocalTime(t);
    EXPECT_EQ(StringUtils::GetPngFileName(), "2024-05-01-13-45-09.png");
    EXPECT_EQ(StringUtils::GetPngFileName("shot"), "2024-05-01-13-45-09-shot.png");
    // An empty name is not the same as no name: the dash before it is still written.
    EXPECT_EQ(StringUtils::GetMp4FileName(""), "2024-05-01-13-45-09-.mp4");
    EXPECT_EQ(StringUtils::GetWavFileName("a"), "2024-05-01-13-45-09-a.wav");
    EXPECT_EQ(StringUtils::GetH264FileName(), "2024-05-01-13-45-09.h264");
    // Puts the real clock back, because the fixed time would otherwise carry over into later tests
    // in the same process. The checks above are non-fatal, so this line is reached even if one
    // fails.
    StringUtils::SetFixedLocalTime(std::nullopt);
    std::string r = StringUtils::GetRandomString(12);
    EXPECT_EQ(r.size(), 12u);
    EXPECT_TRUE(std::all_of(r.begin(), r.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    }));
    EXPECT_THROW(StringUtils::GetRandomString(-1), std::out_of_range);
}

TEST_F(EngineTest, ClearChildrenDetachesAtOnceAndDestroysAtFrameEnd) {
    eng::GameObject* p = scene().CreateGameObject("p");
    SceneExtension::ClearChildren(p->transform());  // no children: nothing happens
    // A Ref tests false once its object is destroyed, so these show the moment of destruction,
    // which the child count cannot.
    std::vector<eng::Ref<eng::GameObject>> kids;
    for (int i = 0; i < 3; ++i) kids.emplace_back(scene().CreateGameObject("k", p->transform()));
    SceneExtension::ClearChildren(p->transform());
    EXPECT_EQ(p->transform()->childCount(), 0);
    // Already detached but still alive; the objects go only when the frame is stepped.
    EXPECT_TRUE(kids[0]);
    Step(1);
    for (auto& k : kids) EXPECT_FALSE(k);

    for (int i = 0; i < 3; ++i) scene().CreateGameObject("k", p->transform());
    SceneExtension::ClearChildrenImmediate(p->transform());
    EXPECT_EQ(p->transform()->childCount(), 0);
    // Only the parent is left, with no frame stepped in between, so the immediate variant really
    // destroys the children and does not just detach them.
    EXPECT_EQ(scene().objectCount(), 1);
}

TEST_F(EngineTest, RectTransformLookupAndListenersAddedByCode) {
    // The last argument makes this an object with a RectTransform; the plain object below has
    // none, and the lookup returns null for it.
    auto* ui = scene().CreateGameObject("ui", nullptr, true)->AddComponent<eng::Camera>();
    auto* world = scene().CreateGameObject("w")->AddComponent<eng::Camera>();
    EXPECT_NE(SceneExtension::rectTransform(ui), nullptr);
    EXPECT_EQ(SceneExtension::rectTransform(world), nullptr);
    eng::ButtonClickedEvent ev;
    int persistent = 0, a = 0, b = 0;
    ev.AddPersistentListener({eng::Ref<eng::Object>(world), [&](eng::Object*) { ++persistent; }});
    SceneExtension::AddListener(
        ev, [&] { ++a; }, false);
    SceneExtension::AddListener(
        ev, [&] { ++b; }, true);
    // One Invoke reaches the persistent listener and the one added last with true, but not the one
    // added first with false. The persistent listener is unaffected by either AddListener call.
    ev.Invoke();
    EXPECT_EQ(persistent, 1);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
}

TEST_F(EngineTest, NavMeshRandomPointFindsTheMeshOrReportsZero) {
    eng::NavMesh::Clear();
    // Set to 9 beforehand so that the zero vector can only come from the failed call.
    eng::Vector3 out{9, 9, 9};
    EXPECT_FALSE(SceneExtension::NavMeshRandomPoint({0, 0, 0}, 2, out));
    EXPECT_EQ(out, eng::Vector3::zero());
    ASSERT_TRUE(eng::NavMesh::AddPolygon({{-5, -5}, {5, -5}, {5, 5}, {-5, 5}}));
    EXPECT_TRUE(SceneExtension::NavMeshRandomPoint({0, 0, 0}, 2, out));
    // The point lies on the circle of the given radius, not somewhere inside it. The square
    // reaches 5 from the centre on each side, so a radius of 2 stays on the mesh in each
    // direction.
    EXPECT_NEAR(std::hypot(out.x, out.z), 2.0f, 1e-3);
    EXPECT_FLOAT_EQ(out.y, 0);
    // The three corners lie on one line, so the polygon has no area.
    EXPECT_FALSE(eng::NavMesh::AddPolygon({{0, 0}, {1, 1}, {2, 2}}));  // degenerate
    // The mesh is static state, so it is emptied for the tests that follow.
    eng::NavMesh::Clear();
}

}  // namespace
