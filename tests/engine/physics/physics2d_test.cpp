// 2D physics: bodies following transforms, contact and trigger dispatch after each fixed step,
// the layer matrix, the simulation switch, time scale 0, and handlers that tear things down.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/assets/data.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/physics/physics2d.h"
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
using testsupport::EngineTest;
using testsupport::TempDir;

/// Records what the physics delivers, and optionally acts on it.
class Recorder : public eng::Behaviour {
  public:
    // One contact as the handler saw it. The pointers are kept for comparing identities and do not
    // keep their objects alive. `velocityInHandler` stays zero on an object without a Rigidbody2D
    // of its own, such as a box.
    struct Hit {
        Collider2D* collider;
        Collider2D* otherCollider;
        GameObject* gameObject;
        Vector2 velocityInHandler;
        Vector2 point;
        Vector2 normal;
    };
    std::vector<Hit> hits;
    std::vector<Collider2D*> triggers;
    std::function<void(Recorder&, const Collision2D&)> onHit;

    // The hit, with the velocity at that moment, is stored before `onHit` runs, so whatever the
    // callback changes cannot alter the record.
    void OnCollisionEnter2D(const Collision2D& c) override {
        Rigidbody2D* rb = GetComponent<Rigidbody2D>();
        hits.push_back({c.collider, c.otherCollider, c.gameObject, rb ? rb->velocity() : Vector2{},
                        c.contact.point, c.contact.normal});
        if (onHit) onHit(*this, c);
    }
    void OnTriggerEnter2D(Collider2D* other) override { triggers.push_back(other); }
};

// Shared scene builders for the tests below. Ball and Box both attach a Recorder, so each side of
// a contact can be checked on its own.
class PhysicsTest : public EngineTest {
  protected:
    // The time scale is set through a static call and outlives the test body, so it goes back to 1
    // here for the tests that follow.
    ~PhysicsTest() override { eng::Time::SetTimeScale(1); }

    /// A bullet ball without gravity, restitution 1 and friction 0.
    GameObject* Ball(Vector2 pos, Vector2 vel, float radius = 0.25f, int layer = 0) {
        // Outside a build a component awakes as soon as it is added, which
        // ColliderAwakeningBeforeItsBodyJoinsIt relies on. Here the fields are set inside the
        // build, so the body and shape start from the wanted values and not from defaults.
        scene().BeginBuild();
        GameObject* go = scene().CreateGameObject("ball");
        go->SetLayer(layer);
        go->transform()->SetPosition({pos.x, pos.y, 0});
        auto* rb = go->AddComponent<Rigidbody2D>();
        rb->gravityScale = 0;
        rb->bullet = true;
        rb->freezeRotation = true;
        auto* c = go->AddComponent<CircleCollider2D>();
        c->radius = radius;
        c->bounciness = 1;
        c->friction = 0;
        go->AddComponent<Recorder>();
        scene().EndBuild();
        rb->SetVelocity(vel);
        return go;
    }
    /// A static box (no body of its own).
    GameObject* Box(Vector2 pos, Vector2 size, bool trigger = false, int layer = 0,
                    eng::Transform* parent = nullptr) {
        scene().BeginBuild();
        GameObject* go = scene().CreateGameObject("box", parent);
        go->SetLayer(layer);
        // This sets the world position, also under a parent; the local offset follows from where
        // the parent stands at that moment.
        go->transform()->SetPosition({pos.x, pos.y, 0});
        auto* c = go->AddComponent<BoxCollider2D>();
        c->size = size;
        c->isTrigger = trigger;
        go->AddComponent<Recorder>();
        scene().EndBuild();
        return go;
    }
    // Dereferences without a check, so the object must carry a Recorder, as those from Ball and
    // Box do.
    static Recorder& Rec(GameObject* go) { return *go->GetComponent<Recorder>(); }
    static Collider2D* Col(GameObject* go) { return go->GetComponent<Collider2D>(); }
    static Vector2 Pos(GameObject* go) {
        Vector3 p = go->transform()->position();
        return {p.x, p.y};
    }
};

// Handlers run after the solver has resolved the contact, so the velocity they read is already the
// reflected one. Each side hears of the contact once, with itself as `otherCollider` and the
// normal pointing towards itself.
TEST_F(PhysicsTest, BallBouncesOffABoxOnceEachSideAndReadsTheReflectedVelocity) {
    // Elastic at every speed, slow ones included.
    for (float speed : {0.5f, 10.0f, 60.0f}) {
        SCOPED_TRACE(speed);
        GameObject* ball = Ball({0, 0}, {speed, 0});
        GameObject* box = Box({3, 0}, {1, 4});
        // The ball's centre has 2.25 to go before its edge meets the face at 2.5, so a run of 6 /
        // speed covers the way there and more than the way back. At speed 10 that is contact after
        // 0.225 s in a run of 0.8 s.
        RunFor(6.0f / speed + 0.2f);
        ASSERT_EQ(Rec(ball).hits.size(), 1u);
        ASSERT_EQ(Rec(box).hits.size(), 1u);
        const auto& bh = Rec(ball).hits[0];
        EXPECT_EQ(bh.collider, Col(box));
        EXPECT_EQ(bh.otherCollider, Col(ball));
        EXPECT_EQ(bh.gameObject, box);
        EXPECT_NEAR(bh.velocityInHandler.x, -speed, speed * 1e-3f);
        EXPECT_NEAR(bh.velocityInHandler.y, 0, 1e-4f);
        EXPECT_NEAR(bh.normal.x, -1, 1e-4f);  // from the box towards the ball
        EXPECT_NEAR(bh.point.x, 2.5f, 0.03f);
        // The same contact seen from the box: the collider roles are swapped and the normal is
        // negated.
        const auto& xh = Rec(box).hits[0];
        EXPECT_EQ(xh.collider, Col(ball));
        EXPECT_EQ(xh.gameObject, ball);
        EXPECT_NEAR(xh.normal.x, 1, 1e-4f);
        // Written back: the ball is on its way back to the left.
        EXPECT_LT(Pos(ball).x, 2.5f);
        EXPECT_NEAR(ball->GetComponent<Rigidbody2D>()->velocity().x, -speed, speed * 1e-3f);
        eng::DestroyImmediate(ball);
        eng::DestroyImmediate(box);
    }
}

// A trigger reports to both objects but has no part in the solver: the speed stays exactly 10 and
// the ball ends near x = 10, well past the zone.
TEST_F(PhysicsTest, TriggerEnterReachesBothObjectsAndLeavesTheBallsFlightAlone) {
    GameObject* ball = Ball({0, 0}, {10, 0});
    GameObject* zone = Box({3, 0}, {1, 4}, true);
    RunFor(1.0f);
    ASSERT_EQ(Rec(ball).triggers.size(), 1u);
    ASSERT_EQ(Rec(zone).triggers.size(), 1u);
    EXPECT_EQ(Rec(ball).triggers[0], Col(zone));
    EXPECT_EQ(Rec(zone).triggers[0], Col(ball));
    EXPECT_TRUE(Rec(ball).hits.empty());
    EXPECT_FLOAT_EQ(ball->GetComponent<Rigidbody2D>()->velocity().x, 10);
    EXPECT_GT(Pos(ball).x, 9);
}

// Setting the pair (8, 9) also answers for (9, 8), and it silences solid contacts and triggers
// alike. The matrix is read while the simulation runs, so bodies that already exist obey a change.
TEST_F(PhysicsTest, IgnoredLayerPairPassesThroughAndCanBeRestored) {
    eng::Physics2D::IgnoreLayerCollision(8, 9);
    EXPECT_TRUE(eng::Physics2D::GetIgnoreLayerCollision(9, 8));
    GameObject* ball = Ball({0, 0}, {10, 0}, 0.25f, 8);
    GameObject* wall = Box({3, 0}, {1, 4}, false, 9);
    GameObject* zone = Box({6, 0}, {1, 4}, true, 9);
    RunFor(1.0f);
    EXPECT_TRUE(Rec(ball).hits.empty());
    EXPECT_TRUE(Rec(ball).triggers.empty());
    EXPECT_TRUE(Rec(wall).hits.empty());
    EXPECT_TRUE(Rec(zone).triggers.empty());
    EXPECT_GT(Pos(ball).x, 9);
    // Restored at run time: the ball, coming back, hits the wall again.
    eng::Physics2D::IgnoreLayerCollision(8, 9, false);
    ball->GetComponent<Rigidbody2D>()->SetVelocity({-10, 0});
    // From about x = 10 the ball enters the zone at 6.75 after 0.33 s and meets the wall at 3.75
    // after 0.63 s. The run ends before the rebound gets back to the zone at 5.25, after 0.78 s; a
    // longer one would count a second trigger.
    RunFor(0.7f);  // to the wall and a little way back
    EXPECT_EQ(Rec(wall).hits.size(), 1u);
    EXPECT_EQ(Rec(zone).triggers.size(), 1u);
}

TEST_F(PhysicsTest, LayerChangedAfterTheBodyExistsDecidesItsNextPairing) {
    // Layers 8 and 9 ignore each other; the ball's layer changes while it flies towards the wall.
    struct Case {
        // `from` is the layer the body is created with, `to` the one it is given in flight; `hits`
        // is the outcome that `to` alone must decide.
        int from, to;
        bool hits;
    };
    // With 8 to 0 the ignored pairing is lifted before contact, and with 0 to 8 it is imposed.
    // Layer 40 is out of range and must neither keep the old layer 8 behaviour nor pass through
    // the wall.
    for (Case c : {Case{8, 0, true}, Case{0, 8, false}, Case{8, 40, true}}) {
        SCOPED_TRACE(c.to);
        eng::Physics2D::IgnoreLayerCollision(8, 9);
        GameObject* ball = Ball({0, 0}, {10, 0}, 0.25f, c.from);
        GameObject* wall = Box({3, 0}, {1, 4}, false, 9);
        // After 0.1 s the ball is at x = 1, still 1.25 short of its contact position at 2.25, so
        // the change comes before the two shapes meet.
        RunFor(0.1f);
        ball->SetLayer(c.to);
        RunFor(0.5f);
        EXPECT_EQ(Rec(wall).hits.size(), c.hits ? 1u : 0u);
        // After 0.6 s in total a rebounding ball is near x = -1.5 and one that passed is near 6,
        // so the side of the face tells the two apart.
        EXPECT_EQ(Pos(ball).x < 2.5f, c.hits);
        eng::DestroyImmediate(ball);
        eng::DestroyImmediate(wall);
        eng::Physics2D::IgnoreLayerCollision(8, 9, false);
    }
}

// A bad number is logged on writing, while reading a bad pair answers that it is not ignored.
TEST_F(PhysicsTest, LayerNumbersOutOfRangeAreReportedAndIgnored) {
    eng::Physics2D::IgnoreLayerCollision(40, 1);
    EXPECT_TRUE(log.Contains("Physics2D.IgnoreLayerCollision: layers must be in [0, 31]"));
    EXPECT_FALSE(eng::Physics2D::GetIgnoreLayerCollision(-1, 1));
}

// Runs the engine on a temporary data folder, so that a test can write its own layer and template
// files.
class PhysicsDataTest : public PhysicsTest {
  protected:
    PhysicsDataTest() {
        std::filesystem::create_directories(dir.path() / "templates");
        // The engine is restarted on the new folder before the test body writes its files. The
        // tests therefore count on `layers.json` and the templates being read later, when they are
        // first needed.
        eng::Engine::Options o;
        o.dataPath = dir.str();
        Restart(o);
        eng::DataLibrary::Clear();
    }
    ~PhysicsDataTest() override {
        eng::DataLibrary::Clear();
        // Members are destroyed after this body, so the data path leaves the temporary folder
        // while `dir` still exists.
        eng::Application::SetDataPath(BB_DEFAULT_DATA_DIR);
    }
    // An output stream creates no folders, so the parent of `rel` must exist; the constructor
    // makes `templates`. The temporary stream closes at the end of the statement, so the text is
    // in the file when Write returns.
    void Write(const std::string& rel, const std::string& text) {
        std::ofstream(dir.path() / rel) << text;
    }
    TempDir dir;
};

// Each bad entry is reported with its index path and skipped, while the valid pair beside it still
// takes effect. The entries cover an unknown name, a bare string in place of a pair and a number
// in place of a name.
TEST_F(PhysicsDataTest, LayerMatrixFromDataWithBadEntriesReported) {
    Write("layers.json", R"({"layers": ["Default", "", "", "", "", "", "", "", "Ball", "Brick"],
        "ignore": [["Ball", "Brick"], ["Ball", "Nope"], "Ball", [3, "Ball"]]})");
    GameObject* ball = Ball({0, 0}, {10, 0}, 0.25f, eng::LayerMask::NameToLayer("Ball"));
    GameObject* brick = Box({3, 0}, {1, 4}, false, eng::LayerMask::NameToLayer("Brick"));
    GameObject* plain = Box({8, 0}, {1, 4});
    // The ball passes the brick and meets `plain` at centre x = 7.25 after 0.73 s. By the end of
    // the run it is back at about 4.5, still right of the brick, so one hit is the right count.
    RunFor(1.0f);
    EXPECT_TRUE(Rec(brick).hits.empty());
    EXPECT_EQ(Rec(plain).hits.size(), 1u);  // layers not in the file still collide
    EXPECT_TRUE(Rec(ball).hits.size() == 1u && Rec(ball).hits[0].gameObject == plain);
    EXPECT_TRUE(log.Contains("layers.json: ignore[1][1]: unknown layer \"Nope\""));
    EXPECT_TRUE(log.Contains("layers.json: ignore[2]: expected a pair of layer names"));
    EXPECT_TRUE(log.Contains("layers.json: ignore[3][0]: expected a layer name"));
}

// The text breaks off inside the array, so no pair can be taken from it; the physics goes on with
// a matrix that ignores nothing.
TEST_F(PhysicsDataTest, MalformedLayerFileIsReportedAndEverythingCollides) {
    Write("layers.json", "{\"ignore\": [");
    GameObject* ball = Ball({0, 0}, {10, 0});
    Box({3, 0}, {1, 4});
    RunFor(0.5f);
    EXPECT_EQ(Rec(ball).hits.size(), 1u);
    EXPECT_TRUE(log.Contains("layers.json: malformed JSON"));
}

// The template fields must arrive in the components on instantiation, including the enum given by
// name and the vectors given as arrays. An unknown enum name must throw, not fall back to a
// default.
TEST_F(PhysicsDataTest, ComponentsLoadTheirDesignerFields) {
    Write("templates/thing.json", R"({"name": "Thing", "components": [
        {"type": "Rigidbody2D", "bodyType": "Kinematic", "gravityScale": 0, "mass": 3,
         "linearDrag": 0.5, "angularDrag": 0.25, "simulated": false, "bullet": true,
         "freezeRotation": true},
        {"type": "CircleCollider2D", "radius": 0.3, "isTrigger": true, "offset": [1, 2],
         "friction": 0.1, "bounciness": 0.9, "density": 2},
        {"type": "BoxCollider2D", "size": [2, 3], "edgeRadius": 0.05, "friction": 0.4}]})");
    Write("templates/bad.json", R"({"name": "Bad", "components": [
        {"type": "Rigidbody2D", "bodyType": "Floaty"}]})");
    GameObject* go = eng::Instantiate(eng::DataLibrary::GetTemplate("thing"));
    ASSERT_NE(go, nullptr);
    auto* rb = go->GetComponent<Rigidbody2D>();
    EXPECT_EQ(rb->bodyType, eng::RigidbodyType2D::Kinematic);
    EXPECT_FLOAT_EQ(rb->gravityScale, 0);
    EXPECT_FLOAT_EQ(rb->mass, 3);
    EXPECT_FLOAT_EQ(rb->linearDrag, 0.5f);
    EXPECT_FLOAT_EQ(rb->angularDrag, 0.25f);
    EXPECT_FALSE(rb->simulated);
    EXPECT_TRUE(rb->bullet && rb->freezeRotation);
    auto* cc = go->GetComponent<CircleCollider2D>();
    EXPECT_FLOAT_EQ(cc->radius, 0.3f);
    EXPECT_TRUE(cc->isTrigger);
    EXPECT_EQ(cc->offset, Vector2(1, 2));
    EXPECT_FLOAT_EQ(cc->friction, 0.1f);
    EXPECT_FLOAT_EQ(cc->bounciness, 0.9f);
    EXPECT_FLOAT_EQ(cc->density, 2);
    auto* bc = go->GetComponent<BoxCollider2D>();
    EXPECT_EQ(bc->size, Vector2(2, 3));
    EXPECT_FLOAT_EQ(bc->edgeRadius, 0.05f);
    EXPECT_FLOAT_EQ(bc->friction, 0.4f);
    EXPECT_EQ(cc->attachedRigidbody(), rb);
    // The body is counted although `simulated` is false: switching the simulation off does not
    // remove it.
    EXPECT_EQ(eng::Physics2D::BodyCount(), 1);  // both colliders on the object's body
    // ADD_FAILURE is reached when Instantiate returns normally; otherwise the error must name the
    // faulty field, so a designer can find it.
    try {
        eng::Instantiate(eng::DataLibrary::GetTemplate("bad"));
        ADD_FAILURE() << "expected a DataError";
    } catch (const eng::DataError& e) {
        EXPECT_NE(std::string(e.what()).find("bodyType"), std::string::npos) << e.what();
    }
}

// A static collider has no motion of its own, so its body has to follow when code moves its
// transform or one above it.
TEST_F(PhysicsTest, StaticColliderMovedByCodeCollidesAtItsNewPlace) {
    struct Case {
        const char* name;
        bool moveParent;
    };
    for (const Case& k : {Case{"moved itself", false}, Case{"parent moved", true}}) {
        SCOPED_TRACE(k.name);
        GameObject* parent = scene().CreateGameObject("row");
        GameObject* box = Box({5, 0}, {1, 1}, false, 0, parent->transform());
        GameObject* ball = Ball({0, 0}, {0, 10});
        // Without these steps the box might be first placed at its new position, and the test
        // would not show that an existing body is moved.
        Step(2);  // the box's body exists at its first place
        // Both ways end at (0, 3): the box keeps its local offset (5, 0), and the parent's (-5, 3)
        // added to it gives the same place. The underside is then at y = 2.5, in the ball's path.
        if (k.moveParent)
            parent->transform()->SetPosition({-5, 3, 0});
        else
            box->transform()->SetPosition({0, 3, 0});
        RunFor(0.5f);
        ASSERT_EQ(Rec(ball).hits.size(), 1u);
        EXPECT_EQ(Rec(ball).hits[0].gameObject, box);
        EXPECT_NEAR(Rec(ball).hits[0].point.y, 2.5f, 0.03f);
        EXPECT_NEAR(Rec(ball).hits[0].velocityInHandler.y, -10, 1e-2f);
        eng::DestroyImmediate(parent);
        eng::DestroyImmediate(ball);
    }
}

// Switching the simulation off freezes the ball in place but keeps its velocity, while an inactive
// box takes no part in collisions until it is active again.
TEST_F(PhysicsTest, SimulationSwitchAndInactiveObjectsStopTheBody) {
    GameObject* ball = Ball({0, 0}, {5, 0});
    auto* rb = ball->GetComponent<Rigidbody2D>();
    Step(6);
    Vector2 at = Pos(ball);
    EXPECT_GT(at.x, 0.3f);
    rb->SetSimulated(false);
    Step(30);
    // Compared exactly: while off, not even a small drift is written to the transform.
    EXPECT_EQ(Pos(ball), at);
    // Moved by code while off, it starts again from there with its velocity.
    ball->transform()->SetPosition({10, 0, 0});
    rb->SetSimulated(true);
    Step(6);
    EXPECT_GT(Pos(ball).x, 10.3f);
    // An inactive box is not there; once active again it is.
    GameObject* box = Box({13, 0}, {1, 4});
    box->SetActive(false);
    // One second at speed 5 carries the ball from just past 10 through the place of the inactive
    // box, 12.5 to 13.5, and beyond 14.
    RunFor(1.0f);
    EXPECT_TRUE(Rec(ball).hits.empty());
    EXPECT_GT(Pos(ball).x, 14);
    box->SetActive(true);
    rb->SetVelocity({-5, 0});
    // Coming back at speed 5 the ball can cover 2.5, enough to reach the box's right side, which
    // it touches with its centre at 13.75.
    RunFor(0.5f);
    EXPECT_EQ(Rec(ball).hits.size(), 1u);
}

// The ball is 0.15 short of touching the box, so even a few steps taken at scale 0 would show up
// as movement or a hit. The ten frames after the scale returns to 1 are enough to close the gap.
TEST_F(PhysicsTest, NothingStepsAtTimeScaleZero) {
    GameObject* ball = Ball({0, 0}, {10, 0});
    GameObject* box = Box({0.5f, 0}, {0.2f, 4});
    eng::Time::SetTimeScale(0);
    Step(60);
    EXPECT_EQ(Pos(ball), Vector2(0, 0));
    EXPECT_TRUE(Rec(ball).hits.empty());
    eng::Time::SetTimeScale(1);
    Step(10);
    EXPECT_EQ(Rec(box).hits.size(), 1u);
}

// Handlers run while contacts are being delivered, and they may change the very objects those
// contacts name. Each act must leave the right number of bodies and give no survivor the same
// contact twice.
TEST_F(PhysicsTest, HandlersMayDestroyCreateOrDeactivateDuringDispatch) {
    enum class Act {
        DestroyOtherNow,
        DestroySelfNow,
        DestroyOtherLater,
        DestroySelfLater,
        DeactivateSelf,
        SpawnBody,
        StopSelf
    };
    struct Case {
        const char* name;
        Act act;
        // Two bodies exist at the start. Destruction now or at frame end leaves one and a spawned
        // ball makes three, while deactivating the object or stopping its simulation keeps the
        // body, so two remain.
        int bodiesAfter;  // at the end, with the ball's and the box's bodies counted
    };
    const Case cases[] = {
        {"destroy other now", Act::DestroyOtherNow, 1},
        {"destroy self now", Act::DestroySelfNow, 1},
        {"destroy other at frame end", Act::DestroyOtherLater, 1},
        {"destroy self at frame end", Act::DestroySelfLater, 1},
        {"deactivate self", Act::DeactivateSelf, 2},
        {"spawn a body", Act::SpawnBody, 3},
        {"switch simulation off", Act::StopSelf, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        GameObject* ball = Ball({0, 0}, {10, 0});
        GameObject* box = Box({3, 0}, {1, 4});
        // The raw pointers may dangle after the run; the refs turn null when their object is
        // destroyed and are what the checks below use.
        eng::Ref<GameObject> ballRef(ball), boxRef(box);
        // The lambda captures the fixture and loop variables by reference. That holds because it
        // is called inside RunFor, within the same pass of the loop.
        Rec(ball).onHit = [&, act = k.act](Recorder& self, const Collision2D& c) {
            switch (act) {
                case Act::DestroyOtherNow:
                    eng::DestroyImmediate(c.gameObject);
                    break;
                case Act::DestroySelfNow:
                    eng::DestroyImmediate(self.gameObject());
                    break;
                case Act::DestroyOtherLater:
                    eng::Destroy(c.gameObject);
                    break;
                case Act::DestroySelfLater:
                    eng::Destroy(self.gameObject());
                    break;
                case Act::DeactivateSelf:
                    self.gameObject()->SetActive(false);
                    break;
                case Act::SpawnBody:
                    // The new ball climbs from (-5, 0) at speed 1. When the first ball comes back
                    // past x = -5, after about 0.95 s, it is some 0.7 higher, more than the 0.5 at
                    // which the two would touch, so no extra hit is counted.
                    Ball({-5, 0}, {0, 1});
                    break;
                case Act::StopSelf:
                    self.GetComponent<Rigidbody2D>()->SetSimulated(false);
                    break;
            }
        };
        RunFor(1.0f);
        EXPECT_EQ(eng::Physics2D::BodyCount(), k.bodiesAfter);
        // Contact happens at centre x = 2.25, and the accepted range 2.05 to 2.25 allows for the
        // move back within the step of the bounce.
        if (k.act == Act::StopSelf) {
            // Stopped after the step of the bounce: at most one step's travel back.
            EXPECT_NEAR(Pos(ball).x, 2.15f, 0.1f);
        }
        // Whoever survived heard of the contact at most once.
        if (GameObject* g = ballRef.get()) {
            EXPECT_LE(Rec(g).hits.size(), 1u);
        }
        if (GameObject* g = boxRef.get()) {
            EXPECT_LE(Rec(g).hits.size(), 1u);
        }
        // Clearing the scene must release the remaining bodies too, the inactive and the spawned
        // one included, so the next case starts from zero.
        scene().Clear();
        EXPECT_EQ(eng::Physics2D::BodyCount(), 0);
    }
}

// The balls are mirror images and each has 2.25 to travel, so both contacts arise at the same time
// and one is still waiting for delivery when the box's handler destroys the box.
TEST_F(PhysicsTest, TwoBallsHitABoxThatTheFirstHandlerDestroys) {
    GameObject* left = Ball({-3, 0}, {10, 0});
    GameObject* right = Ball({3, 0}, {-10, 0});
    GameObject* box = Box({0, 0}, {1, 1});
    eng::Ref<GameObject> boxRef(box);
    int boxHits = 0;
    Rec(box).onHit = [&boxHits](Recorder& self, const Collision2D&) {
        ++boxHits;
        eng::DestroyImmediate(self.gameObject());
    };
    RunFor(1.0f);
    EXPECT_FALSE(boxRef);
    EXPECT_EQ(boxHits, 1);  // the second contact's receiver was already gone
    // Which ball's contact is delivered first is left open, as is whether the ball or the box
    // hears of it first. What must hold is that no ball is told of a box that is already gone, so
    // at most one hit is recorded between them.
    EXPECT_LE(Rec(left).hits.size() + Rec(right).hits.size(), 1u);
    EXPECT_EQ(eng::Physics2D::BodyCount(), 2);
}

// The collider has no body on its own object, so it attaches to the one on its parent. A contact
// then concerns two objects, the one with the collider and the one with the body, and both are
// told.
TEST_F(PhysicsTest, ColliderOnAChildMovesWithTheParentsBodyAndBothObjectsHear) {
    scene().BeginBuild();
    GameObject* parent = scene().CreateGameObject("carrier");
    auto* rb = parent->AddComponent<Rigidbody2D>();
    rb->gravityScale = 0;
    parent->AddComponent<Recorder>();
    GameObject* child = scene().CreateGameObject("bumper", parent->transform());
    // The offset puts the circle's front edge 1.25 ahead of the carrier, so it meets the face at
    // 2.5 when the carrier itself is at about x = 1.25.
    child->transform()->SetLocalPosition({1, 0, 0});
    auto* c = child->AddComponent<CircleCollider2D>();
    c->radius = 0.25f;
    child->AddComponent<Recorder>();
    scene().EndBuild();
    rb->SetVelocity({10, 0});
    GameObject* box = Box({3, 0}, {1, 4});
    RunFor(0.5f);
    EXPECT_EQ(c->attachedRigidbody(), rb);
    // One body for the carrier and one for the box; the child adds none.
    EXPECT_EQ(eng::Physics2D::BodyCount(), 2);
    ASSERT_EQ(Rec(child).hits.size(), 1u);
    ASSERT_EQ(Rec(parent).hits.size(), 1u);
    EXPECT_EQ(Rec(parent).hits[0].gameObject, box);
    EXPECT_NEAR(Rec(child).hits[0].point.x, 2.5f, 0.03f);  // the child's circle hit, not the body
}

// Gravity moves the dynamic body alone, while a given spin also turns a kinematic one. Freezing
// the rotation or a static type holds the angle even though an angular velocity is set.
TEST_F(PhysicsTest, BodyTypesGravityMassAndRotation) {
    struct Case {
        const char* name;
        eng::RigidbodyType2D type;
        float gravityScale;
        bool freezeRotation;
        bool falls;
        bool turns;
    };
    const Case cases[] = {
        {"dynamic", eng::RigidbodyType2D::Dynamic, 1, false, true, true},
        {"dynamic, no gravity, frozen", eng::RigidbodyType2D::Dynamic, 0, true, false, false},
        {"kinematic", eng::RigidbodyType2D::Kinematic, 1, false, false, true},
        {"static", eng::RigidbodyType2D::Static, 1, false, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        scene().BeginBuild();
        GameObject* go = scene().CreateGameObject("body");
        auto* rb = go->AddComponent<Rigidbody2D>();
        rb->bodyType = k.type;
        rb->gravityScale = k.gravityScale;
        rb->freezeRotation = k.freezeRotation;
        // Drag would slow the spin, and the angle after one second would fall short of the
        // expected 90 degrees.
        rb->angularDrag = 0;
        auto* bc = go->AddComponent<BoxCollider2D>();
        bc->size = {2, 1};
        scene().EndBuild();
        rb->SetAngularVelocity(90);
        RunFor(1.0f);
        float y = go->transform()->position().y;
        // Free fall for 1 s gives 9.81 / 2 = 4.905; the tolerance covers the error of integrating
        // in discrete steps.
        if (k.falls)
            EXPECT_NEAR(y, -0.5f * 9.81f, 0.25f);
        else
            EXPECT_FLOAT_EQ(y, 0);
        // The angle may be reported just below 360 when it is really just below 0, so the frozen
        // case wraps it first: 359.9995 becomes fmod(539.9995, 360) - 180 = -0.0005.
        float z = go->transform()->eulerAngles().z;
        if (k.turns)
            EXPECT_NEAR(z, 90, 2.5f);
        else
            EXPECT_NEAR(std::fmod(z + 180.0f, 360.0f) - 180.0f, 0, 1e-3f);
        eng::DestroyImmediate(go);
    }
    // Mass: set directly, or from density x area when 0.
    scene().BeginBuild();
    GameObject* go = scene().CreateGameObject("heavy");
    auto* rb = go->AddComponent<Rigidbody2D>();
    rb->mass = 2;
    auto* bc = go->AddComponent<BoxCollider2D>();
    bc->size = {2, 1};
    bc->density = 3;
    scene().EndBuild();
    // The Box2D body is read directly, since the component's own `mass` field would not show what
    // the solver works with.
    b2Body* body = rb->impl()->rec.body;
    ASSERT_NE(body, nullptr);
    EXPECT_FLOAT_EQ(body->GetMass(), 2);
    // Mass 0 hands the choice back to the density: 3 x (2 x 1) = 6. The body pointer is used
    // again, so the change must be applied to the existing body.
    rb->SetMass(0);
    EXPECT_NEAR(body->GetMass(), 6, 1e-3f);
}

// Components may awake in either order. The collider first makes a static body for itself, moves
// to the Rigidbody2D when that appears, and gets a static one again when it is removed, so the
// count stays at one throughout.
TEST_F(PhysicsTest, ColliderAwakeningBeforeItsBodyJoinsIt) {
    // The collider comes first on the object; the body adopts it when it awakes.
    GameObject* go = scene().CreateGameObject("late");
    go->AddComponent<CircleCollider2D>();
    EXPECT_EQ(go->GetComponent<Collider2D>()->attachedRigidbody(), nullptr);
    EXPECT_EQ(eng::Physics2D::BodyCount(), 1);  // its own static body
    auto* rb = go->AddComponent<Rigidbody2D>();
    EXPECT_EQ(go->GetComponent<Collider2D>()->attachedRigidbody(), rb);
    EXPECT_EQ(eng::Physics2D::BodyCount(), 1);
    // Removing the body leaves the collider static again.
    eng::DestroyImmediate(rb);
    EXPECT_EQ(go->GetComponent<Collider2D>()->attachedRigidbody(), nullptr);
    EXPECT_EQ(eng::Physics2D::BodyCount(), 1);
    // A body left dynamic by mistake would have fallen under gravity by now.
    RunFor(0.2f);
    EXPECT_EQ(Pos(go), Vector2(0, 0));
}

// Nothing is stepped in this test, so the ray has to find the colliders from their transforms
// alone, both after creation and after a move.
TEST_F(PhysicsTest, RaycastFindsTheFirstSolidColliderOnTheMask) {
    GameObject* near = Box({3, 0}, {1, 1}, false, 9);
    GameObject* far = Box({6, 0}, {1, 1});
    Box({1.5f, 0}, {1, 1}, true);  // triggers are not hit
    // The direction has length 2, yet the distance is measured in world units: 2.5 to the near
    // face, which is the fraction 0.25 of the reach of 10.
    auto hit = eng::Physics2D::Raycast({0, 0}, {2, 0}, 10);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit.collider, Col(near));
    EXPECT_NEAR(hit.point.x, 2.5f, 0.02f);
    EXPECT_NEAR(hit.normal.x, -1, 1e-4f);
    EXPECT_NEAR(hit.distance, 2.5f, 0.02f);
    EXPECT_NEAR(hit.fraction, 0.25f, 0.002f);
    // The mask admits layer 0 alone, so the ray passes the box on layer 9 and goes on to the one
    // behind it.
    hit = eng::Physics2D::Raycast({0, 0}, {1, 0}, 10, 1 << 0);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit.collider, Col(far));
    // Moves made by code count at once.
    near->transform()->SetPosition({0, 5, 0});
    EXPECT_EQ(eng::Physics2D::Raycast({0, 0}, {1, 0}, 10).collider, Col(far));
    // The first solid face is now at 5.5, beyond a reach of 2; a zero direction and a negative
    // reach also find nothing.
    EXPECT_FALSE(eng::Physics2D::Raycast({0, 0}, {1, 0}, 2));
    EXPECT_FALSE(eng::Physics2D::Raycast({0, 0}, {0, 0}, 10));
    EXPECT_FALSE(eng::Physics2D::Raycast({0, 0}, {1, 0}, -1));
}

// Bad values are logged and the simulation goes on. The run after them checks that a circle of
// radius 0 and a box without a proper area do not upset a step.
TEST_F(PhysicsTest, DegenerateShapesAndBadVelocitiesAreReportedNotFatal) {
    GameObject* ball = Ball({0, 0}, {1, 0}, 0.0f);
    EXPECT_TRUE(log.Contains("radius must be positive"));
    ball->GetComponent<Rigidbody2D>()->SetVelocity({NAN, 0});
    EXPECT_TRUE(log.Contains("the velocity must be finite"));
    Box({3, 0}, {0, -1});
    EXPECT_TRUE(log.Contains("size.x must be positive"));
    RunFor(0.2f);
    // The NaN velocity was refused as a whole, so the ball still has the speed it was created
    // with.
    EXPECT_FLOAT_EQ(ball->GetComponent<Rigidbody2D>()->velocity().x, 1);
}

}  // namespace
