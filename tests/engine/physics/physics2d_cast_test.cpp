// Circle casts: the first solid collider a swept circle touches, with the solver's shapes, the
// layer mask and the collision matrix; and agreement with a real ball's first contact.
#include <cmath>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/physics/physics2d.h"
#include "engine/physics/physics2d_cast.h"
#include "support/engine_fixture.h"

namespace {

using eng::BoxCollider2D;
using eng::CircleCollider2D;
using eng::Collider2D;
using eng::GameObject;
using eng::Rigidbody2D;
using eng::Vector2;
namespace Physics2D = eng::Physics2D;

// Keeps each contact point in order of arrival; the comparison with the cast uses the first, as
// later bounces may add more.
class FirstContact : public eng::Behaviour {
  public:
    std::vector<Vector2> points;
    void OnCollisionEnter2D(const eng::Collision2D& c) override {
        points.push_back(c.contact.point);
    }
};

class CircleCastTest : public testsupport::EngineTest {
  protected:
    // Static, having no Rigidbody2D. The layer and trigger flag are set before EndBuild, so the
    // collider is built with them.
    GameObject* Box(Vector2 pos, Vector2 size, bool trigger = false, int layer = 0) {
        scene().BeginBuild();
        GameObject* go = scene().CreateGameObject("box");
        go->SetLayer(layer);
        go->transform()->SetPosition({pos.x, pos.y, 0});
        auto* c = go->AddComponent<BoxCollider2D>();
        c->size = size;
        c->isTrigger = trigger;
        scene().EndBuild();
        return go;
    }
    // Unlike the ball solver's fixture, this one puts the ball on no special layer. Without
    // gravity or friction it flies straight up to its first contact, which is what a cast
    // describes.
    GameObject* Ball(Vector2 pos, Vector2 vel, float radius) {
        scene().BeginBuild();
        GameObject* go = scene().CreateGameObject("ball");
        go->transform()->SetPosition({pos.x, pos.y, 0});
        auto* rb = go->AddComponent<Rigidbody2D>();
        rb->gravityScale = 0;
        rb->bullet = true;
        rb->freezeRotation = true;
        auto* c = go->AddComponent<CircleCollider2D>();
        c->radius = radius;
        c->friction = 0;
        go->AddComponent<FirstContact>();
        scene().EndBuild();
        rb->SetVelocity(vel);
        return go;
    }
    static Collider2D* Col(GameObject* go) { return go->GetComponent<Collider2D>(); }
};

TEST_F(CircleCastTest, StopsWhereTheCircleFirstTouchesAFaceOrACorner) {
    struct Case {
        const char* name;
        Vector2 boxPos, dir;
        Vector2 centroid, point, normal;
        bool rayMisses;
    };
    // Box 1 x 1; circle of radius 0.25 from the origin. The corner case passes below the box's
    // face, which a ray along the same line would miss.
    const float cx = 2.5f - std::sqrt(0.25f * 0.25f - 0.1f * 0.1f);
    // In "corner" the box's lower left corner is at (2.5, 0.1), 0.1 above the line of flight. The
    // centre stops sqrt(0.0625 - 0.01) = 0.229 before it, at x = 2.271, and the normal points from
    // the corner to the centre: (-0.917, -0.4). The direction (2, 0) in "face" shows that its
    // length does not scale the distance.
    const Case cases[] = {
        {"face", {3, 0}, {2, 0}, {2.25f, 0}, {2.5f, 0}, {-1, 0}, false},
        {"face from below", {0, 3}, {0, 1}, {0, 2.25f}, {0, 2.5f}, {0, -1}, false},
        {"corner", {3, 0.6f}, {1, 0}, {cx, 0}, {2.5f, 0.1f}, {(cx - 2.5f) / 0.25f, -0.4f}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* box = Box(c.boxPos, {1, 1});
        EXPECT_EQ(!Physics2D::Raycast({0, 0}, c.dir, 10), c.rayMisses);
        auto hit = Physics2D::CircleCast({0, 0}, 0.25f, c.dir, 10);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit.collider, Col(box));
        EXPECT_NEAR(hit.centroid.x, c.centroid.x, 0.01f);
        EXPECT_NEAR(hit.centroid.y, c.centroid.y, 0.01f);
        EXPECT_NEAR(hit.point.x, c.point.x, 0.01f);
        EXPECT_NEAR(hit.point.y, c.point.y, 0.01f);
        EXPECT_NEAR(hit.normal.x, c.normal.x, 0.01f);
        EXPECT_NEAR(hit.normal.y, c.normal.y, 0.01f);
        // The casts start at the origin, so the distance travelled equals the length of the
        // centroid.
        EXPECT_NEAR(hit.distance, std::hypot(c.centroid.x, c.centroid.y), 0.01f);
        scene().DestroyImmediate(box);
    }
}

TEST_F(CircleCastTest, SkipsTriggersOtherLayersAndCollidersOverlappingTheStart) {
    // Along the line the trigger's face comes first at x = 1, then near at 2.5 and far at 5.5, so
    // each filter that applies moves the answer on to the next solid box.
    GameObject* far = Box({6, 0}, {1, 1});
    Box({1.5f, 0}, {1, 1}, true);  // a trigger
    GameObject* near = Box({3, 0}, {1, 1}, false, 9);
    Box({0, 0.2f}, {1, 0.2f});  // overlaps the circle at the start
    EXPECT_EQ(Physics2D::CircleCast({0, 0}, 0.25f, {1, 0}, 10).collider, Col(near));
    EXPECT_EQ(Physics2D::CircleCast({0, 0}, 0.25f, {1, 0}, 10, 1 << 0).collider, Col(far));
    // The circle would touch near after 2.5 - 0.25 = 2.25 units.
    EXPECT_FALSE(Physics2D::CircleCast({0, 0}, 0.25f, {1, 0}, 2));  // too short
    // A zero direction, a zero radius, a negative distance and a NaN origin each give no hit.
    EXPECT_FALSE(Physics2D::CircleCast({0, 0}, 0.25f, {0, 0}, 10));
    EXPECT_FALSE(Physics2D::CircleCast({0, 0}, 0.0f, {1, 0}, 10));
    EXPECT_FALSE(Physics2D::CircleCast({0, 0}, 0.25f, {1, 0}, -1));
    EXPECT_FALSE(Physics2D::CircleCast({NAN, 0}, 0.25f, {1, 0}, 10));
    // The mask of a layer follows the collision matrix.
    Physics2D::IgnoreLayerCollision(3, 9);
    // Bit n is set when layer 3 collides with layer n, so the result can be passed straight to a
    // cast as its mask.
    int mask = Physics2D::CollisionMask(3);
    EXPECT_FALSE((mask >> 9) & 1);
    EXPECT_TRUE((mask >> 0) & 1);
    EXPECT_EQ(Physics2D::CircleCast({0, 0}, 0.25f, {1, 0}, 10, mask).collider, Col(far));
    // A layer number outside the 32 bits of a mask gives -1, all bits set, so nothing is filtered
    // out.
    EXPECT_EQ(Physics2D::CollisionMask(40), -1);
}

TEST_F(CircleCastTest, ACircleTouchingAColliderAtTheStartMeetsItOnlyWhenMovingIntoIt) {
    // The face at x = 0.25 touches a circle of radius 0.25 at the origin (within the contact
    // distance that float rounding of a ball stopped on a face leaves).
    GameObject* box = Box({0.35f, 0}, {0.2f, 2});
    // The face's normal is (-1, 0), so this direction has a negative dot product with it: the
    // circle moves into the face and is stopped at distance 0.
    auto into = Physics2D::CircleCast({0, 0}, 0.25f, {1, 0.5f}, 10);
    ASSERT_TRUE(into);
    EXPECT_EQ(into.collider, Col(box));
    EXPECT_FLOAT_EQ(into.distance, 0);
    EXPECT_NEAR(into.normal.x, -1, 1e-4f);
    EXPECT_NEAR(into.centroid.x, 0, 1e-6f);
    EXPECT_FALSE(Physics2D::CircleCast({0, 0}, 0.25f, {-1, 0.5f}, 10));
    // Sliding along the face is no hit, as the dot product with the normal is 0. Otherwise a
    // circle resting against a wall could not be cast along it.
    EXPECT_FALSE(Physics2D::CircleCast({0, 0}, 0.25f, {0, 1}, 10));
    EXPECT_FALSE(Physics2D::CircleCast({0.35f, 0}, 0.25f, {1, 0}, 10)) << "centre inside";
}

TEST_F(CircleCastTest, AgreesWithTheFirstContactOfAFlyingBall) {
    // Slanted shots at a box, slow and bullet fast.
    for (float speed : {5.0f, 15.0f, 40.0f}) {
        // The first and third directions meet the left face of the box at x = 3.4; the second
        // passes the box and meets the underside of the wall at y = 4.
        for (Vector2 dir : {Vector2{1, 0.3f}, Vector2{0.6f, 1}, Vector2{1, -0.25f}}) {
            SCOPED_TRACE(speed);
            SCOPED_TRACE(dir.y);
            GameObject* box = Box({4, 0.5f}, {1.2f, 3});
            GameObject* wall = Box({0, 4.5f}, {12, 1});
            // Cast before the ball exists, since a ball at the origin would be one more collider
            // at the start.
            auto cast = Physics2D::CircleCast({0, 0}, 0.15f, dir, 20);
            ASSERT_TRUE(cast);
            GameObject* ball = Ball({0, 0}, dir.normalized() * speed, 0.15f);
            // The time to the predicted contact and 0.1 s more, so a slightly late contact is
            // still recorded.
            RunFor(cast.distance / speed + 0.1f);
            auto& seen = ball->GetComponent<FirstContact>()->points;
            ASSERT_FALSE(seen.empty());
            EXPECT_NEAR(seen[0].x, cast.point.x, 0.02f);
            EXPECT_NEAR(seen[0].y, cast.point.y, 0.02f);
            // Both shapes and the ball go, so the next shot meets only its own.
            for (GameObject* go : {box, wall, ball}) scene().DestroyImmediate(go);
        }
    }
}

}  // namespace
