// The ball solver: which bodies it takes, exact reflection on faces and corners, no tunnelling,
// the contact and trigger reports it makes, and shapes changed by a handler.
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/physics/physics2d.h"
#include "engine/physics/physics2d_cast.h"
#include "engine/physics/physics2d_world.h"
#include "support/engine_fixture.h"

namespace {

using eng::BoxCollider2D;
using eng::CircleCollider2D;
using eng::Collider2D;
using eng::Collision2D;
using eng::GameObject;
using eng::Rigidbody2D;
using eng::Vector2;
using eng::Vector3;

/// What the physics delivers to one object, with the body's velocity as a handler reads it.
class Log : public eng::Behaviour {
  public:
    // Filled by position in OnCollisionEnter2D, so the order of these fields must match the braces
    // there.
    struct Hit {
        GameObject* other;
        Vector2 point, normal, relativeVelocity, velocityAfter;
    };
    std::vector<Hit> hits;
    std::vector<Collider2D*> triggers;
    // Set by a test before the ball flies, so that this object's handler destroys whatever it
    // hits.
    bool destroyOther = false;
    void OnCollisionEnter2D(const Collision2D& c) override {
        // Shapes made by Box and Disc have no Rigidbody2D, so their hits record a zero
        // velocityAfter. For a ball the velocity is read inside the handler, which shows that the
        // bounce has already been applied when the report arrives.
        Rigidbody2D* rb = GetComponent<Rigidbody2D>();
        hits.push_back({c.gameObject, c.contact.point, c.contact.normal, c.relativeVelocity,
                        rb ? rb->velocity() : Vector2{}});
        if (destroyOther) eng::Destroy(c.gameObject);
    }
    void OnTriggerEnter2D(Collider2D* other) override { triggers.push_back(other); }
};

// The constructor makes this layer ignore itself. Box and Disc set no layer, so balls meet the
// shapes but pass through one another, which lets a test fly several at once.
constexpr int kBallLayer = 8;

class BallSolverTest : public testsupport::EngineTest {
  protected:
    BallSolverTest() { eng::Physics2D::IgnoreLayerCollision(kBallLayer, kBallLayer); }

    // Builds a body that meets the solver's conditions: no self-collision on its layer, no
    // rotation, one centred circle, no friction. With the default bounciness of 1 and no gravity
    // it keeps its speed through bounces. The velocity is set after EndBuild, once the body and
    // its collider are in place.
    GameObject* Ball(Vector2 pos, Vector2 vel, float radius = 0.25f, float gravityScale = 0,
                     float bounciness = 1) {
        scene().BeginBuild();
        GameObject* go = scene().CreateGameObject("ball");
        go->SetLayer(kBallLayer);
        go->transform()->SetPosition({pos.x, pos.y, 0});
        auto* rb = go->AddComponent<Rigidbody2D>();
        rb->gravityScale = gravityScale;
        rb->freezeRotation = true;
        auto* c = go->AddComponent<CircleCollider2D>();
        c->radius = radius;
        c->friction = 0;
        c->bounciness = bounciness;
        go->AddComponent<Log>();
        scene().EndBuild();
        rb->SetVelocity(vel);
        return go;
    }
    // There is no Rigidbody2D, which makes this a static shape. The edge radius is added outside
    // the size: 0.8 with an edge of 0.1 reaches 0.4 + 0.1 = 0.5 from the centre, as far as a plain
    // 1 x 1 box.
    GameObject* Box(Vector2 pos, Vector2 size, float angleDeg = 0, float edge = 0,
                    bool trigger = false) {
        scene().BeginBuild();
        GameObject* go = scene().CreateGameObject("box");
        go->transform()->SetPosition({pos.x, pos.y, 0});
        go->transform()->SetEulerAngles({0, 0, angleDeg});
        auto* c = go->AddComponent<BoxCollider2D>();
        c->size = size;
        c->edgeRadius = edge;
        c->isTrigger = trigger;
        go->AddComponent<Log>();
        scene().EndBuild();
        return go;
    }
    GameObject* Disc(Vector2 pos, float radius, bool trigger = false) {
        scene().BeginBuild();
        GameObject* go = scene().CreateGameObject("disc");
        go->transform()->SetPosition({pos.x, pos.y, 0});
        auto* c = go->AddComponent<CircleCollider2D>();
        c->radius = radius;
        c->isTrigger = trigger;
        go->AddComponent<Log>();
        scene().EndBuild();
        return go;
    }
    static Log& L(GameObject* go) { return *go->GetComponent<Log>(); }
    // The object must carry a Rigidbody2D, because the result of GetComponent is used without a
    // check.
    static bool InSolver(GameObject* go) {
        return go->GetComponent<Rigidbody2D>()->impl()->InSolver();
    }
    static Vector2 Pos(GameObject* go) {
        Vector3 p = go->transform()->position();
        return {p.x, p.y};
    }
    // The normal must have unit length. For v = (10, 0) and n = (-0.6, 0.8) the dot product is -6,
    // so v + 12n = (2.8, 9.6), which still has length 10.
    static Vector2 Reflect(Vector2 v, Vector2 n) { return v - n * (2.0f * Vector2::Dot(v, n)); }
};

TEST_F(BallSolverTest, TakesOnlyBodiesThatCanMeetNothingButStaticShapes) {
    // Each value but None spoils one condition of a body that would otherwise qualify, so a
    // failing row points to the condition at fault.
    enum class Change { None, SelfColliding, Kinematic, Turning, Offset, Trigger, Friction, Two };
    struct Case {
        const char* name;
        Change change;
        bool solver;
    };
    const Case cases[] = {
        {"a ball on a layer that ignores itself", Change::None, true},
        {"on a layer that collides with itself", Change::SelfColliding, false},
        {"kinematic", Change::Kinematic, false},
        {"free to turn", Change::Turning, false},
        {"circle with an offset", Change::Offset, false},
        {"trigger circle", Change::Trigger, false},
        {"circle with friction", Change::Friction, false},
        {"a second collider", Change::Two, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        scene().BeginBuild();
        GameObject* go = scene().CreateGameObject("body");
        go->SetLayer(k.change == Change::SelfColliding ? 0 : kBallLayer);
        auto* rb = go->AddComponent<Rigidbody2D>();
        rb->gravityScale = 0;
        rb->freezeRotation = k.change != Change::Turning;
        if (k.change == Change::Kinematic) rb->bodyType = eng::RigidbodyType2D::Kinematic;
        auto* c = go->AddComponent<CircleCollider2D>();
        c->friction = k.change == Change::Friction ? 0.2f : 0.0f;
        c->isTrigger = k.change == Change::Trigger;
        if (k.change == Change::Offset) c->offset = {0.1f, 0};
        if (k.change == Change::Two) go->AddComponent<BoxCollider2D>();
        scene().EndBuild();
        rb->SetVelocity({2, 0});
        EXPECT_EQ(rb->impl()->InSolver(), k.solver);
        // The Box2D body exists exactly when the solver does not hold the ball; holding both would
        // move it twice.
        EXPECT_EQ(rb->impl()->rec.body != nullptr, !k.solver);
        EXPECT_EQ(c->attachedRigidbody(), rb);
        Step(3);
        EXPECT_GT(Pos(go).x, 0.05f);  // it moves either way
        // The count is the same whichever side moves the body. It also depends on the
        // DestroyImmediate below, which clears the body of the previous case.
        EXPECT_EQ(eng::Physics2D::BodyCount(), 1);
        eng::DestroyImmediate(go);
    }
    // A body Box2D moves on a layer the ball collides with sends it back to Box2D at the next
    // step, with its velocity, and the solver takes it again once that body is gone.
    GameObject* ball = Ball({0, 0}, {3, 0});
    // The steps below test a handover, so the ball has to begin in the solver.
    ASSERT_TRUE(InSolver(ball));
    scene().BeginBuild();
    GameObject* mover = scene().CreateGameObject("mover");
    // Five units off the ball's path, so the two never touch: the presence of such a body is
    // enough to hand the ball over.
    mover->transform()->SetPosition({0, 5, 0});
    mover->AddComponent<Rigidbody2D>()->gravityScale = 0;
    mover->AddComponent<CircleCollider2D>();
    scene().EndBuild();
    Step(2);
    EXPECT_FALSE(InSolver(ball));
    // Exact equality holds because neither gravity nor a contact acts on the ball; a handover that
    // lost or rescaled the velocity would show here.
    EXPECT_EQ(ball->GetComponent<Rigidbody2D>()->velocity(), Vector2(3, 0));
    eng::DestroyImmediate(mover);
    Step(2);
    EXPECT_TRUE(InSolver(ball));
    EXPECT_EQ(ball->GetComponent<Rigidbody2D>()->velocity(), Vector2(3, 0));
    // A layer change to one that collides with itself does the same.
    ball->SetLayer(0);
    // The switch happens during a step, not inside SetLayer, so one step must run before the
    // check.
    Step(1);
    EXPECT_FALSE(InSolver(ball));
}

TEST_F(BallSolverTest, ReflectsExactlyOnFacesAndCorners) {
    const float r = 0.25f;
    // Half the diagonal of a 1 x 1 box, and also each component of a unit vector at 45 degrees.
    // The turned box therefore has its left corner at x = 3 - s.
    const float s = std::sqrt(0.5f);
    struct Case {
        const char* name;
        Vector2 start, velocity;
        int shape;  // 0: box 1 x 1 at (3, 0); 1: the same turned 45 degrees; 2: with edge radius
                    // 0.1; 3: a disc of radius 0.5 at (3, 0)
        Vector2 normal, point;
    };
    // Starts are chosen so that contacts have simple values. In "corner" the centre flies at y =
    // 0.7, 0.2 above the corner (2.5, 0.5); at distance 0.25 it is 0.15 to the left, giving the
    // normal (-0.6, 0.8). In "left face, slanted" the centre covers 2.25 in x in 0.225 s and so
    // rises 0.9, from -1 to -0.1. In "disc" the radii add up to 0.75 and the height is 0.45, which
    // leaves 0.6 in x and the normal (-0.8, 0.6).
    const Case cases[] = {
        {"left face, head on", {0, 0}, {10, 0}, 0, {-1, 0}, {2.5f, 0}},
        {"left face, slanted", {0, -1}, {10, 4}, 0, {-1, 0}, {2.5f, -1 + 4 * (2.25f / 10)}},
        {"top face from above", {3.2f, 3}, {0, -7}, 0, {0, 1}, {3.2f, 0.5f}},
        {"corner", {0, 0.5f + 0.8f * r}, {10, 0}, 0, {-0.6f, 0.8f}, {2.5f, 0.5f}},
        {"turned box's corner", {0, 0}, {10, 0}, 1, {-1, 0}, {3 - s, 0}},
        {"turned box's face", {3 - 2.5f * s, -2.5f * s}, {7, 7}, 1, {-s, -s}, {3 - s / 2, -s / 2}},
        {"rounded box's face", {0, 0.1f}, {10, 0}, 2, {-1, 0}, {2.5f, 0.1f}},
        {"rounded box's corner",
         {0, 0.4f + 0.35f * 0.8f},
         {10, 0},
         2,
         {-0.6f, 0.8f},
         {2.6f - 0.1f * 0.6f, 0.4f + 0.1f * 0.8f}},
        {"disc", {0, 0.45f}, {10, 0}, 3, {-0.8f, 0.6f}, {3 - 0.4f, 0.3f}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        GameObject* shape = k.shape == 3   ? Disc({3, 0}, 0.5f)
                            : k.shape == 1 ? Box({3, 0}, {1, 1}, 45)
                            : k.shape == 2 ? Box({3, 0}, {0.8f, 0.8f}, 0, 0.1f)
                                           : Box({3, 0}, {1, 1});
        const Vector2 start = k.start;
        GameObject* ball = Ball(start, k.velocity, r);
        // Without this check a ball left to Box2D could be measured instead of the solver.
        ASSERT_TRUE(InSolver(ball));
        RunFor(1.0f);
        ASSERT_FALSE(L(ball).hits.empty());
        const Log::Hit& h = L(ball).hits[0];
        EXPECT_EQ(h.other, shape);
        EXPECT_NEAR(h.normal.x, k.normal.x, 1e-5f);
        EXPECT_NEAR(h.normal.y, k.normal.y, 1e-5f);
        EXPECT_NEAR(h.point.x, k.point.x, 1e-5f);
        EXPECT_NEAR(h.point.y, k.point.y, 1e-5f);
        // The velocity before the bounce, and after it the exact mirror image on the normal.
        EXPECT_EQ(h.relativeVelocity, k.velocity);
        // Mirrored on the reported normal, not the table's, so this checks the bounce apart from
        // the normal's own error.
        Vector2 out = Reflect(k.velocity, h.normal);
        EXPECT_NEAR(h.velocityAfter.x, out.x, 1e-5f);
        EXPECT_NEAR(h.velocityAfter.y, out.y, 1e-5f);
        ASSERT_EQ(L(shape).hits.size(), 1u);
        EXPECT_EQ(L(shape).hits[0].normal, -h.normal);  // each side's normal faces itself
        EXPECT_EQ(L(shape).hits[0].relativeVelocity, -k.velocity);
        // The cast of the ball's radius names the same contact.
        auto cast = eng::Physics2D::CircleCast(start, r, k.velocity, 20, 1);
        // The mask of 1 admits layer 0 alone, so the ball itself, on layer 8, cannot be the hit.
        // The velocity serves as direction without being normalised.
        ASSERT_TRUE(cast);
        EXPECT_NEAR(cast.point.x, h.point.x, 1e-5f);
        EXPECT_NEAR(cast.point.y, h.point.y, 1e-5f);
        EXPECT_NEAR(cast.normal.x, h.normal.x, 1e-5f);
        EXPECT_NEAR(cast.normal.y, h.normal.y, 1e-5f);
        eng::DestroyImmediate(ball);
        eng::DestroyImmediate(shape);
    }
}

TEST_F(BallSolverTest, NeverPassesThroughAShapeAtAnySpeed) {
    // 10 units a step, and the data's fastest ball (15 units/s), at a wall thinner than a step
    // and at a gap between two bricks narrower than the ball.
    auto inside = [](Vector2 p, Vector2 c, float r) {
        // Distance from p to a 1 x 1 box centred on c, so it fits only boxes of that size. A
        // negative difference counts as 0, which makes a centre inside the box measure 0. For a
        // point 0.6 to the right of the centre the distance is 0.1, less than the radius 0.15: an
        // overlap.
        float dx = std::fmax(std::fabs(p.x - c.x) - 0.5f, 0.0f);
        float dy = std::fmax(std::fabs(p.y - c.y) - 0.5f, 0.0f);
        return std::sqrt(dx * dx + dy * dy) < r - 1e-4f;
    };
    for (float speed : {15.0f, 500.0f}) {
        SCOPED_TRACE(speed);
        GameObject* wall = Box({2, 0}, {0.02f, 400});
        // The bricks end at y = 0.05 and y = -0.05, leaving a gap of 0.1 for balls 0.3 wide.
        GameObject* a = Box({-2, 0.55f}, {1, 1});
        GameObject* b = Box({-2, -0.55f}, {1, 1});
        std::vector<GameObject*> balls;
        // Nine balls start from y = -0.4 to 0.4, fanning out slightly, with the middle one flying
        // straight. They start 0.1 apart and overlap, which is harmless as their layer ignores
        // itself. They meet the wall first and the bricks on the way back.
        for (int i = 0; i < 9; ++i) {
            float dy = 0.1f * static_cast<float>(i - 4);
            balls.push_back(Ball({0, dy}, Vector2(1, 0.37f * dy).normalized() * speed, 0.15f));
        }
        int hits = 0;
        for (int step = 0; step < 60; ++step) {
            // One step at a time, so that an overlap lasting a single step is caught too.
            Step(1, eng::Time::kFixedDeltaTime);
            for (GameObject* ball : balls) {
                Vector2 p = Pos(ball);
                // The wall's face is at 1.99, so the centre may reach 1.84 at most, plus a little
                // for rounding.
                ASSERT_LE(p.x, 2 - 0.01f - 0.15f + 1e-4f) << "through the wall";
                ASSERT_FALSE(inside(p, {-2, 0.55f}, 0.15f) || inside(p, {-2, -0.55f}, 0.15f));
                ASSERT_NEAR(ball->GetComponent<Rigidbody2D>()->velocity().magnitude(), speed,
                            speed * 1e-5f);
            }
        }
        // Counted on the bricks' own logs, because the balls' logs also hold their hits on the
        // wall.
        for (GameObject* go : {a, b}) hits += static_cast<int>(L(go).hits.size());
        EXPECT_GE(hits, 5);  // the bricks were met, not missed
        for (GameObject* go : balls) eng::DestroyImmediate(go);
        for (GameObject* go : {wall, a, b}) eng::DestroyImmediate(go);
    }
}

TEST_F(BallSolverTest, ReportsContactsInPathOrderAndARestingContactOnce) {
    // Into a corner between a floor and a wall within one step: the floor, then the wall.
    GameObject* floor = Box({0, -1}, {10, 1});
    GameObject* wall = Box({2, 0}, {1, 10});
    // The centre meets the floor at y = -0.25 after 0.35 / 30 = 0.0117 s and the wall at x = 1.25
    // after 0.25 / 20 = 0.0125 s. The order is close, and both fall within one step of 0.02 s.
    GameObject* ball = Ball({1.0f, 0.1f}, {20, -30}, 0.25f);
    Step(1, eng::Time::kFixedDeltaTime);
    ASSERT_EQ(L(ball).hits.size(), 2u);
    EXPECT_EQ(L(ball).hits[0].other, floor);
    EXPECT_EQ(L(ball).hits[1].other, wall);
    EXPECT_EQ(L(ball).hits[0].relativeVelocity, Vector2(20, -30));
    // The upward 30 shows that the second sweep starts with the velocity left by the floor's
    // bounce, not with that of the step's start.
    EXPECT_EQ(L(ball).hits[1].relativeVelocity, Vector2(20, 30));
    EXPECT_EQ(L(ball).hits[1].velocityAfter, Vector2(-20, 30));
    eng::DestroyImmediate(ball);
    eng::DestroyImmediate(wall);
    // A ball without bounce falling on a floor without bounce stays on it: one report.
    floor->GetComponent<Collider2D>()->bounciness = 0;
    // The floor is already built, so it is rebuilt for the changed bounciness to take effect
    // before the drop.
    floor->GetComponent<Collider2D>()->Rebuild();
    GameObject* drop = Ball({0, 1}, {0, 0}, 0.25f, 2.5f, 0);
    RunFor(2.0f);
    ASSERT_EQ(L(drop).hits.size(), 1u);
    EXPECT_EQ(L(drop).hits[0].normal, Vector2(0, 1));
    // The floor's top at -0.5 plus the radius 0.25.
    EXPECT_NEAR(Pos(drop).y, -0.25f, 1e-4f);
    // Exactly zero: gravity must not build up speed in a ball at rest.
    EXPECT_EQ(drop->GetComponent<Rigidbody2D>()->velocity(), Vector2(0, 0));
}

TEST_F(BallSolverTest, EntersATriggerOncePerOverlapEvenWhenItIsThinnerThanAStep) {
    struct Case {
        const char* name;
        bool disc;
        float speed;
    };
    // At 600 units/s a step covers 12 units, while ball and disc overlap along only 0.4 units of
    // the path. Checking for overlap at the ends of steps would miss it.
    for (const Case& k : {Case{"slow through a box", false, 2}, Case{"fast past a disc", true, 600},
                          Case{"slow through a disc", true, 2}}) {
        SCOPED_TRACE(k.name);
        GameObject* zone = k.disc ? Disc({1, 0}, 0.05f, true) : Box({1, 0}, {0.6f, 4}, 0, 0, true);
        GameObject* back = Box({3, 0}, {0.5f, 4});
        GameObject* ball = Ball({0, 0}, {k.speed, 0}, 0.15f);
        // The centre turns at x = 2.6, where the ball meets the far box's face at 2.75. The small
        // disc is entered again at x = 1.2, after 2.6 + 1.4 = 4 units; the extra 0.05 s carries
        // the ball past that point.
        RunFor(4.0f / k.speed + 0.05f);  // through, off the far box and back through
        ASSERT_EQ(L(ball).hits.size(), 1u);
        // One entry on the way out and one on the way back; staying inside over several steps adds
        // none.
        ASSERT_EQ(L(ball).triggers.size(), 2u);
        EXPECT_EQ(L(ball).triggers[0], zone->GetComponent<Collider2D>());
        EXPECT_EQ(L(zone).triggers.size(), 2u);
        // Only the far box turned the ball: the trigger left its velocity alone.
        EXPECT_EQ(ball->GetComponent<Rigidbody2D>()->velocity(), Vector2(-k.speed, 0));
        for (GameObject* go : {zone, back, ball}) eng::DestroyImmediate(go);
    }
}

TEST_F(BallSolverTest, AShapeAHandlerRemovesIsGoneFromTheNextSweepOn) {
    // Two balls a step apart at a brick; the first one's handler breaks it (destroyed at the end
    // of the frame), so the second flies on through where it was.
    GameObject* brick = Box({2, 0}, {0.5f, 0.5f});
    GameObject* first = Ball({0, 0}, {10, 0}, 0.15f);
    // Its height of 0.1 is within the brick's half height of 0.25, so it would hit if the brick
    // were still there. It arrives 0.5 / 10 = 0.05 s after the first, leaving time for the
    // destruction to happen.
    GameObject* second = Ball({-0.5f, 0.1f}, {10, 0}, 0.15f);
    L(first).destroyOther = true;
    RunFor(0.5f);
    ASSERT_EQ(L(first).hits.size(), 1u);
    EXPECT_TRUE(L(second).hits.empty());
    EXPECT_GT(Pos(second).x, 3);
    // The first ball did bounce: the brick stayed solid for the contact that destroyed it.
    EXPECT_LT(Pos(first).x, 1.75f);
    (void)brick;
    // A shape switched to a trigger, or moved, is seen as such from the next step.
    GameObject* wall = Box({5, 0}, {0.5f, 4});
    GameObject* ball = Ball({3, 0}, {10, 0}, 0.15f);
    wall->GetComponent<Collider2D>()->SetIsTrigger(true);
    RunFor(0.5f);
    EXPECT_TRUE(L(ball).hits.empty());
    EXPECT_EQ(L(ball).triggers.size(), 1u);
    // By now the ball has flown 5 units to about x = 8, clear of the old place, and the wall is
    // ahead of it again.
    wall->transform()->SetPosition({12, 0, 0});
    wall->GetComponent<Collider2D>()->SetIsTrigger(false);
    RunFor(0.5f);
    ASSERT_EQ(L(ball).hits.size(), 1u);
    // The moved wall's near face, 12 - 0.25. A stale shape at x = 5 would give no hit at all, as
    // the ball has passed it.
    EXPECT_NEAR(L(ball).hits[0].point.x, 11.75f, 1e-4f);
}

}  // namespace
