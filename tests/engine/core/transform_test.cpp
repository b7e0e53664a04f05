// Transforms: the translating parent's short path against the general one, bit for bit.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "support/engine_fixture.h"

namespace {

using eng::Quaternion;
using eng::Vector3;
using testsupport::EngineTest;

using TransformTest = EngineTest;

/// The same bits, or both not a number in the same components.
bool SameBits(Vector3 a, Vector3 b) {
    const float fa[3] = {a.x, a.y, a.z}, fb[3] = {b.x, b.y, b.z};
    for (int i = 0; i < 3; ++i) {
        // NaN is settled before the bits are compared, because two NaNs can differ in sign or
        // payload. A NaN on one side only is a mismatch.
        if (std::isnan(fa[i]) || std::isnan(fb[i])) {
            if (std::isnan(fa[i]) != std::isnan(fb[i])) return false;
            continue;
        }
        // Comparing bits tells 0.0 from -0.0, which == would call equal.
        if (std::bit_cast<uint32_t>(fa[i]) != std::bit_cast<uint32_t>(fb[i])) return false;
    }
    return true;
}

/// Transform::TransformPoint and InverseTransformPoint of a root parent, written out: scale,
/// rotate by the quaternion, translate (and back, with the division by each non-zero scale).
Vector3 GeneralToWorld(Vector3 t, Quaternion q, Vector3 s, Vector3 local) {
    return t + q * Vector3::Scale(s, local);
}
Vector3 GeneralToLocal(Vector3 t, Quaternion q, Vector3 s, Vector3 world) {
    const Vector3 d = q.Inverse() * (world - t);
    // An axis with zero scale has no inverse, so its local value is 0 instead of the result of a
    // division by zero.
    return {s.x != 0 ? d.x / s.x : 0, s.y != 0 ? d.y / s.y : 0, s.z != 0 ? d.z / s.z : 0};
}

TEST_F(TransformTest, TranslatingParentGivesTheGeneralPathsBits) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Both signs of zero, subnormals (1e-40), a value near the float maximum, infinities and NaN,
    // where a shortcut is likeliest to differ from the full arithmetic. A skipped addition shows
    // up with zeros, for example: -0.0 + 0.0 is 0.0, not -0.0.
    const std::vector<float> values = {0.0f,  -0.0f,    1.5f, -2.25f, 1e-40f, -1e-40f,
                                       3e38f, -7.3e-3f, 5.0f, inf,    -inf,   nan};
    const std::vector<Vector3> offsets = {
        {0, -5, 0}, {0, 0, 0}, {-0.0f, -0.0f, -0.0f}, {2.5f, 1e-3f, -4}, {-5, 5, 0.25f}};
    eng::GameObject* parent = scene().CreateGameObject("parent");
    eng::GameObject* child = scene().CreateGameObject("child", parent->transform());
    eng::Transform* t = child->transform();
    // Identity rotation and unit scale describe the parent below, whose local position is all that
    // changes.
    const Quaternion q = Quaternion::identity();
    const Vector3 one = Vector3::one();
    int cases = 0;
    for (const Vector3& o : offsets) {
        parent->transform()->SetLocalPosition(o);
        for (float x : values)
            for (float y : values)
                for (float z : values) {
                    const Vector3 v{x, y, z};
                    t->SetLocalPosition(v);
                    // Stops at the first mismatch, so one broken rule does not print thousands of
                    // failures.
                    ASSERT_TRUE(SameBits(t->position(), GeneralToWorld(o, q, one, v)))
                        << "position of local " << x << " " << y << " " << z;
                    // The opposite direction: the same triple is now taken as a world position,
                    // and the local one derived from it is compared.
                    t->SetPosition(v);
                    ASSERT_TRUE(SameBits(t->localPosition(), GeneralToLocal(o, q, one, v)))
                        << "SetPosition of world " << x << " " << y << " " << z;
                    ++cases;
                }
    }
    // 8640 cases; guards against a loop that quietly covers less than the full grid.
    EXPECT_EQ(cases, 5 * 12 * 12 * 12);
}

TEST_F(TransformTest, ParentsThatDoMoreThanTranslateTakeTheGeneralPath) {
    // A rotation with a negative zero, a scale, and a parent under another parent.
    eng::GameObject* grand = scene().CreateGameObject("grand");
    grand->transform()->SetLocalPosition({1, 2, 0});
    struct Case {
        Quaternion q;
        Vector3 s;
        bool nested;
    };
    // Each case departs from a pure translation under no parent in one way. The first rotation
    // equals the identity under ==, and only its sign bit differs. The third is a unit quaternion,
    // since 0.36 + 0.64 = 1.
    const std::vector<Case> cases = {{{-0.0f, 0, 0, 1}, {1, 1, 1}, false},
                                     {{0, 0, 0, 1}, {2, 1, 1}, false},
                                     {{0, 0, 0.6f, 0.8f}, {1, 1, 1}, false},
                                     {{0, 0, 0, 1}, {1, 1, 1}, true}};
    for (const Case& c : cases) {
        eng::GameObject* parent =
            scene().CreateGameObject("parent", c.nested ? grand->transform() : nullptr);
        parent->transform()->SetLocalPosition({0.5f, -5, 0});
        parent->transform()->SetLocalRotation(c.q);
        parent->transform()->SetLocalScale(c.s);
        eng::GameObject* child = scene().CreateGameObject("child", parent->transform());
        eng::Transform* t = child->transform();
        for (const Vector3& v : {Vector3{1.25f, -0.75f, 0}, Vector3{-0.0f, 3, 0}}) {
            t->SetLocalPosition(v);
            // For the nested case the inner call goes from child to grandparent space and the
            // outer one on to the world. With v = (1.25, -0.75, 0) that is (1.75, -5.75, 0) and
            // then (2.75, -3.75, 0).
            const Vector3 general =
                c.nested ? GeneralToWorld({1, 2, 0}, Quaternion::identity(), Vector3::one(),
                                          GeneralToWorld({0.5f, -5, 0}, c.q, c.s, v))
                         : GeneralToWorld({0.5f, -5, 0}, c.q, c.s, v);
            EXPECT_TRUE(SameBits(t->position(), general));
            // The child's position must also agree with the parent's own TransformPoint, not just
            // with the formula written out here.
            EXPECT_TRUE(SameBits(t->position(), parent->transform()->TransformPoint(v)));
        }
    }
}

TEST_F(TransformTest, AParentThatStopsTranslatingOnlyIsSeenAtOnce) {
    eng::GameObject* parent = scene().CreateGameObject("parent");
    eng::GameObject* child = scene().CreateGameObject("child", parent->transform());
    eng::Transform* t = child->transform();
    t->SetLocalPosition({1, 2, 0});
    // Read once while the parent only translates, so that anything remembered from this read would
    // show up as a stale result after the changes below.
    EXPECT_EQ(t->position(), Vector3(1, 2, 0));
    parent->transform()->SetLocalScale({2, 2, 2});
    EXPECT_EQ(t->position(), Vector3(2, 4, 0));
    // Scale goes back to one first, so that the rotation alone is what changes: (1, 2) turned by
    // 90 degrees is (-2, 1).
    parent->transform()->SetLocalScale({1, 1, 1});
    parent->transform()->SetLocalRotation(Quaternion::Euler({0, 0, 90}));
    EXPECT_NEAR(t->position().x, -2, 1e-5f);
    EXPECT_NEAR(t->position().y, 1, 1e-5f);
    parent->transform()->SetLocalRotation(Quaternion::identity());
    eng::GameObject* grand = scene().CreateGameObject("grand");
    grand->transform()->SetLocalPosition({10, 0, 0});
    // Passing false keeps the parent's local values, so it moves along with its new parent: x
    // becomes 10 + 0 + 1 = 11. The child's own transform is not touched, yet its position must
    // follow.
    parent->transform()->SetParent(grand->transform(), false);
    EXPECT_EQ(t->position(), Vector3(11, 2, 0));
}

}  // namespace
