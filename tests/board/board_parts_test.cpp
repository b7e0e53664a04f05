// The board's pieces built in code: row configurations and the palette, brick hits and
// colours, the ball's velocity correction and colours, the counter, the dotted line, bonus
// circles, and row generation by level band.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "board/brick_generate_config.h"
#include "board_support.h"
#include "engine/assets/data.h"
#include "engine/core/random.h"
#include "engine/physics/physics2d.h"
#include "engine/render/render.h"

namespace {

using boardtest::GameSceneTest;
using eng::Color;
using eng::Vector2;
using eng::Vector3;
using testsupport::EngineTest;

// The three lists are parallel: index i in each describes one row kind, so they must have equal
// lengths. Init comes last because the pools draw from the lists as filled here.
BrickGenerateConfig* MakeConfig(std::vector<int> counts, std::vector<bool> big,
                                std::vector<bool> bonus) {
    auto* c = eng::DataLibrary::CreateAsset<BrickGenerateConfig>();
    c->brickCountList = std::move(counts);
    c->hasBigBrickList = std::move(big);
    c->hasBonusList = std::move(bonus);
    c->Init();
    return c;
}

TEST_F(EngineTest, TwoRowKindsAreDealtOncePerCycleOfTwoRows) {
    // The two kinds are 3 bricks with nothing extra, and 5 bricks with a big brick and a bonus.
    // Big brick and bonus must therefore appear exactly when the count is 5.
    BrickGenerateConfig* c = MakeConfig({3, 5}, {false, true}, {false, true});
    for (int cycle = 0; cycle < 5; ++cycle) {
        BrickInfo a = c->RandomBrickInfo(), b = c->RandomBrickInfo();
        EXPECT_NE(a.BrickCount, b.BrickCount) << "cycle " << cycle;
        for (const BrickInfo& i : {a, b}) {
            // The three pools stay in step: each draw is one whole row kind.
            EXPECT_EQ(i.hasBigBrick, i.BrickCount == 5);
            EXPECT_EQ(i.hasBonusCircle, i.BrickCount == 5);
        }
    }
    // Init starts a fresh cycle.
    c->RandomBrickInfo();
    c->Init();
    // One draw was taken before Init. Had the old cycle continued, the first draw here would be
    // its leftover and the second would open a new cycle, so the two could be equal.
    BrickInfo a = c->RandomBrickInfo(), b = c->RandomBrickInfo();
    EXPECT_NE(a.BrickCount, b.BrickCount);
}

TEST_F(EngineTest, AnEmptyConfigurationDealsAnEmptyRow) {
    // With nothing to draw from, the pools give the empty value of their type, 0 or false, and the
    // call does not fail.
    BrickGenerateConfig* c = MakeConfig({}, {}, {});
    BrickInfo i = c->RandomBrickInfo();
    EXPECT_EQ(i.BrickCount, 0);
    EXPECT_FALSE(i.hasBigBrick);
    EXPECT_FALSE(i.hasBonusCircle);
}

TEST_F(EngineTest, PaletteDrawsEveryColourOncePerCycleAndInitRefreshesOnlyWhenAsked) {
    auto* p = eng::DataLibrary::CreateAsset<BlockConfig>();
    p->colorList = {Color(1, 0, 0), Color(0, 1, 0), Color(0, 0, 1)};
    EXPECT_FALSE(p->isInit);
    p->Init(false);
    EXPECT_TRUE(p->isInit);
    std::set<float> seen;
    for (int i = 0; i < 2; ++i) {
        Color c = p->RandomColor();
        // Packs a colour into one number so that a set can tell them apart: red gives 4, green 2
        // and blue 1.
        seen.insert(c.r * 4 + c.g * 2 + c.b);
    }
    p->Init(false);  // no refresh: the cycle goes on with the one colour left
    Color last = p->RandomColor();
    seen.insert(last.r * 4 + last.g * 2 + last.b);
    EXPECT_EQ(seen.size(), 3u);
    // Starts the next cycle and leaves fewer than three colours in the pool, so the full count
    // after Init(true) can only come from the refresh.
    p->RandomColor();
    p->Init(true);
    EXPECT_EQ(p->blockColorPool.GetPoolLenght(), 3);
}

TEST_F(EngineTest, RowConfigurationsLoadFromDataAndCopiesKeepTheirLists) {
    auto* band = eng::DataLibrary::Get<BrickGenerateConfig>("BrickConfigBand1");
    ASSERT_NE(band, nullptr);
    EXPECT_FALSE(band->brickCountList.empty());
    // Equal lengths matter because the three pools are drawn in step, and a shorter list would
    // pair values of different row kinds.
    EXPECT_EQ(band->brickCountList.size(), band->hasBigBrickList.size());
    EXPECT_EQ(band->brickCountList.size(), band->hasBonusList.size());
    auto* copy = SceneExtension::Clone(band);
    EXPECT_NE(copy, band);
    EXPECT_EQ(copy->brickCountList, band->brickCountList);
    EXPECT_EQ(copy->hasBonusList, band->hasBonusList);
    copy->Init();
    // The pool keeps a pointer to its list. After cloning, it must point into the copy, or the
    // copy would go on drawing from the list of the shared asset.
    EXPECT_EQ(copy->brickCountPool.objectList, &copy->brickCountList);
    auto* palette = eng::DataLibrary::Get<BlockConfig>("BlockConfig");
    EXPECT_GE(palette->colorList.size(), 8u);
}

// ---- bricks -------------------------------------------------------------------------------

class BrickTest : public EngineTest {
  protected:
    // Wires a brick by hand with its sprite, label, palette and one break effect, but does not
    // call Init, so each test chooses its own maximum and can seed the generator first.
    void SetUp() override {
        palette = eng::DataLibrary::CreateAsset<BlockConfig>();
        // The colours differ only in red, from 0 to 0.4 in steps of 0.1, so comparing a colour
        // identifies its palette index.
        for (int i = 0; i < 5; ++i) palette->colorList.push_back(Color(0.1f * i, 0.5f, 0.2f, 1));
        // The effect holds two particle systems, one on the root and one on a child, to show that
        // the burst colour reaches nested systems too. One break therefore adds two entries to
        // Effects().
        effect = eng::DataLibrary::AddTemplate("test_break_effect", [](eng::GameObject* root) {
            auto* ps = root->AddComponent<eng::ParticleSystem>();
            ps->main.stopAction = eng::ParticleSystemStopAction::Destroy;
            scene_of(root)
                ->CreateGameObject("inner", root->transform())
                ->AddComponent<eng::ParticleSystem>();
        });
        auto* go = scene().CreateGameObject("brick");
        go->SetTag("Brick");
        sprite = go->AddComponent<eng::SpriteRenderer>();
        label = scene().CreateGameObject("label", go->transform())->AddComponent<eng::TextMesh>();
        brick = go->AddComponent<BrickController>();
        brick->spriteRenderer = sprite;
        brick->numberText = label;
        brick->brickConfig = palette;
        brick->explosionEffectTemplates = {effect};
        ball = scene().CreateGameObject("ball");
        ball->SetTag("Ball");
        wall = scene().CreateGameObject("wall");
        wall->SetTag("Wall");
    }
    static eng::Scene* scene_of(eng::GameObject* g) { return g->scene(); }
    /// Seeds the generator so that the next palette draw of a 5-colour palette is `id`.
    static void SeedForOffset(int id) {
        // Tries seeds from 1 upwards until the first draw of Range(0, 5) is `id`. The loop has no
        // other end, so `id` must be a value that this range can give.
        for (uint32_t seed = 1;; ++seed) {
            eng::Random::InitState(seed);
            if (eng::Random::Range(0, 5) == id) {
                // The trial used up the draw it was looking for, so the same seed is set again to
                // make the next caller receive it.
                eng::Random::InitState(seed);
                return;
            }
        }
    }
    // Calls the collision handler directly with only the other object filled in. No physics step
    // runs, so one call is exactly one hit.
    void Hit(eng::GameObject* by) {
        eng::Collision2D c;
        c.gameObject = by;
        brick->OnCollisionEnter2D(c);
    }
    std::vector<eng::ParticleSystem*> Effects() {
        // The search appends to this list for each matching root, so two effects in the scene give
        // four systems.
        std::vector<eng::ParticleSystem*> out;
        for (eng::GameObject* r : scene().roots())
            if (r->name() == "test_break_effect") r->GetComponentsInChildren(out, true);
        return out;
    }

    BlockConfig* palette = nullptr;
    eng::TemplateRef effect = nullptr;
    eng::SpriteRenderer* sprite = nullptr;
    eng::TextMesh* label = nullptr;
    BrickController* brick = nullptr;
    eng::GameObject* ball = nullptr;
    eng::GameObject* wall = nullptr;
};

TEST_F(BrickTest, EveryHitStepsOneColourBackThroughThePalette) {
    SeedForOffset(2);
    brick->Init(4, 0);
    ASSERT_EQ(brick->OriginalColorId(), 2);
    EXPECT_EQ(log.Count(eng::LogLevel::Info, "originalColorId: 2"), 1);
    struct Step {
        const char* text;
        // Starting from index 2, the colour is one step back as soon as Init returns, and each hit
        // takes one more: 1, 0, then a wrap past the start of the five colours to 4, then 3.
        int colour;
    } steps[] = {{"4", 1}, {"3", 0}, {"2", 4}, {"1", 3}};
    // Each pass checks the brick before hitting it, so the last pass still sees an intact brick
    // with label 1 and then breaks it.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(label->text, steps[i].text);
        EXPECT_EQ(sprite->color, palette->colorList[static_cast<size_t>(steps[i].colour)]);
        EXPECT_EQ(brick->CurColor(), sprite->color);
        // The four steps visit four different indices, so each one must be logged exactly once. A
        // second entry would mean that the colour was set again needlessly.
        EXPECT_EQ(log.Count(eng::LogLevel::Info,
                            "SetColor() colorId: " + std::to_string(steps[i].colour)),
                  1);
        EXPECT_FALSE(brick->gameObject()->IsDestroyRequested());
        Hit(ball);
    }
    // The fourth hit breaks it: the burst takes the colour it had with one hit left.
    EXPECT_TRUE(brick->gameObject()->IsDestroyRequested());
    EXPECT_EQ(label->text, "1") << "never shows 0";
    auto effects = Effects();
    ASSERT_EQ(effects.size(), 2u) << "the effect and its child system";
    // Index 3 is the last colour in the table above. The breaking hit must not step the colour on
    // before the burst copies it.
    for (auto* ps : effects) EXPECT_EQ(ps->main.startColor, palette->colorList[3]);
    EXPECT_FLOAT_EQ(effects[0]->transform()->position().z, -1.0f);
    EXPECT_EQ(ScorePanelController::CurScore(), 4) << "a brick of maximum N is worth N";
    EXPECT_EQ(ScorePanelController::ComboCounter(), 4);
}

TEST_F(BrickTest, OnlyBallsCount) {
    brick->Init(2, 0);
    // The score is static and not tied to this brick, so it is set to a known value before hits
    // are counted.
    ScorePanelController::SetCurScore(0);
    Hit(wall);
    EXPECT_EQ(brick->CollisionCounter(), 0);
    EXPECT_EQ(ScorePanelController::CurScore(), 0);
    EXPECT_EQ(label->text, "2");
}

TEST_F(BrickTest, HitsAfterTheBreakInTheSameFrameStillCountAndBreakAgain) {
    brick->Init(1, 0);
    ScorePanelController::SetCurScore(0);
    // Destruction is only requested on the first hit, and the object lives until the frame is
    // over. The second hit therefore still reaches the handler, as when two balls touch a brick in
    // one frame.
    Hit(ball);
    Hit(ball);
    EXPECT_EQ(brick->CollisionCounter(), 2);
    EXPECT_EQ(ScorePanelController::CurScore(), 2);
    EXPECT_EQ(Effects().size(), 4u) << "two breaks, two effects";
    // The frame's end carries out the requested destruction, and only then can the brick no longer
    // be found.
    Step(1);
    EXPECT_EQ(scene().Find("brick"), nullptr);
}

TEST_F(BrickTest, AMaximumOfZeroBreaksAtOnceAndMissingPartsAreSkipped) {
    // Init alone breaks the brick here. With a maximum of 0 there is no hit left to wait for.
    brick->Init(0, 0);
    EXPECT_TRUE(brick->gameObject()->IsDestroyRequested());
    EXPECT_EQ(Effects().size(), 2u);
    // Without a label neither text nor colour changes; without effects or a palette the
    // brick still counts and breaks.
    auto* go = scene().CreateGameObject("bare");
    auto* bare = go->AddComponent<BrickController>();
    auto* s = go->AddComponent<eng::SpriteRenderer>();
    bare->spriteRenderer = s;
    bare->brickConfig = palette;
    // This grey is set before Init and is not in the palette, so any recolouring would show.
    s->color = Color(0.9f, 0.9f, 0.9f, 1);
    bare->Init(2, 0);
    eng::Collision2D c;
    c.gameObject = ball;
    bare->OnCollisionEnter2D(c);
    EXPECT_EQ(s->color, Color(0.9f, 0.9f, 0.9f, 1));
    // The second of two hits reaches the maximum, and the break must work without any effect
    // template to spawn.
    bare->OnCollisionEnter2D(c);
    EXPECT_TRUE(go->IsDestroyRequested());
}

// ---- balls --------------------------------------------------------------------------------

class BallTest : public EngineTest {
  protected:
    // Builds a ball whose handler is called directly. The tests of this class do not step the
    // scene, so a velocity changes only when a test or the controller sets it.
    void SetUp() override {
        auto* go = scene().CreateGameObject("ball");
        go->SetTag("Ball");
        body = go->AddComponent<eng::Rigidbody2D>();
        body->SetGravityScale(0);
        go->AddComponent<eng::CircleCollider2D>();
        sprite = go->AddComponent<eng::SpriteRenderer>();
        trail = go->AddComponent<eng::TrailRenderer>();
        // The two alphas, 0.5 and 0, differ from each other and from the brick's 1, so a colour
        // change that overwrites them would be noticed.
        trail->startColor = Color(1, 1, 1, 0.5f);
        trail->endColor = Color(1, 1, 1, 0);
        ball = go->AddComponent<BounceBallController>();
        ball->spriteRenderers = {sprite};
        ball->trailRenderer = trail;
        ball->defaultColor = Color(1, 1, 1, 1);
    }
    eng::GameObject* Tagged(const char* name, const char* tag) {
        auto* go = scene().CreateGameObject(name);
        go->SetTag(tag);
        return go;
    }
    void Contact(eng::GameObject* other) {
        eng::Collision2D c;
        c.gameObject = other;
        ball->OnCollisionEnter2D(c);
    }
    eng::Rigidbody2D* body = nullptr;
    eng::SpriteRenderer* sprite = nullptr;
    eng::TrailRenderer* trail = nullptr;
    BounceBallController* ball = nullptr;
};

TEST_F(BallTest, IsInertUntilFired) {
    EXPECT_FALSE(body->isSimulated());
    ball->Fire(Vector3(0.6f, 0.8f, 0), 12, 1);
    EXPECT_TRUE(body->isSimulated());
    // The direction (0.6, 0.8) has length 1, so a speed of 12 gives 0.6 * 12 = 7.2 and 0.8 * 12 =
    // 9.6.
    EXPECT_NEAR(body->velocity().x, 7.2f, 1e-4f);
    EXPECT_NEAR(body->velocity().y, 9.6f, 1e-4f);
    EXPECT_NEAR(trail->time, 0.05f, 1e-6f);
    EXPECT_EQ(sprite->color, ball->defaultColor);
}

TEST_F(BallTest, ContactsRestoreTheSpeedAndTiltNearlyHorizontalFlight) {
    ball->Fire(Vector3(0, 1, 0), 12, 1);
    eng::GameObject* wall = Tagged("wall", "Wall");
    struct Case {
        // `before` is the velocity at the contact and `direction` the expected unit vector after
        // it. With |y| below 0.2, y becomes -x / 3: (4, 0.1) turns into (4, -1.33), about (11.4,
        // -3.8) at speed 12. The sign comes from x alone, so balls flying right tilt down and
        // balls flying left tilt up, whatever y was.
        Vector2 before, direction;
    } cases[] = {
        {{4, 0.1f}, Vector2(4, -4.0f / 3).normalized()},
        {{-4, 0.1f}, Vector2(-4, 4.0f / 3).normalized()},
        {{4, -0.19f}, Vector2(4, -4.0f / 3).normalized()},
        {{4, 0.2f}, Vector2(4, 0.2f).normalized()},  // exactly 0.2 is left alone
        {{3, -4}, Vector2(0.6f, -0.8f)},
        {{0, 20}, Vector2(0, 1)},
    };
    for (const Case& c : cases) {
        // Sets the velocity that the bounce would have left, since no physics step produces it
        // here. The cases are independent because each starts from its own value.
        body->SetVelocity(c.before);
        Contact(wall);
        Vector2 v = body->velocity();
        EXPECT_NEAR(v.magnitude(), 12.0f, 1e-4f);
        // Dividing by the fired speed of 12 gives the unit direction, so speed and direction are
        // checked separately.
        EXPECT_NEAR(v.x / 12, c.direction.x, 1e-5f);
        EXPECT_NEAR(v.y / 12, c.direction.y, 1e-5f);
    }
}

TEST_F(BallTest, TakesTheColourOfTheLastBrickStruckButNotOfWalls) {
    ball->Fire(Vector3(0, 1, 0), 10, 1);
    auto* brickGo = Tagged("brick", "Brick");
    auto* brickSprite = brickGo->AddComponent<eng::SpriteRenderer>();
    brickSprite->color = Color(0.2f, 0.4f, 0.6f, 1);
    auto* brick = brickGo->AddComponent<BrickController>();
    brick->spriteRenderer = brickSprite;
    // A maximum of 100 keeps the brick far from breaking. It has no label, so Init leaves the
    // sprite in the colour set above.
    brick->Init(100, 0);
    Contact(Tagged("wall", "Wall"));
    EXPECT_EQ(sprite->color, ball->defaultColor);
    Contact(brickGo);
    EXPECT_EQ(sprite->color, Color(0.2f, 0.4f, 0.6f, 1));
    EXPECT_EQ(trail->startColor, Color(0.2f, 0.4f, 0.6f, 0.5f)) << "the trail keeps its alphas";
    EXPECT_EQ(trail->endColor, Color(0.2f, 0.4f, 0.6f, 0));
    // The ball now carries the brick's colour, so this contact shows that a wall does not reset it
    // to the default.
    Contact(Tagged("wall2", "Wall"));
    EXPECT_EQ(sprite->color, Color(0.2f, 0.4f, 0.6f, 1));
    // A "Brick" without a brick component still corrects the velocity but keeps the colour.
    body->SetVelocity(Vector2(5, 0));
    Contact(Tagged("fake", "Brick"));
    EXPECT_EQ(sprite->color, Color(0.2f, 0.4f, 0.6f, 1));
    EXPECT_NEAR(body->velocity().magnitude(), 10.0f, 1e-4f);
}

TEST_F(EngineTest, CounterShowsXNumberAndHidesAtZero) {
    auto* go = scene().CreateGameObject("counter");
    auto* labelGo = scene().CreateGameObject("label", go->transform());
    auto* label = labelGo->AddComponent<eng::TextMesh>();
    auto* counter = go->AddComponent<FakeBallController>();
    counter->text_ballNumber = label;
    // `stored` is the value the counter keeps, and `text` what the label holds afterwards. The
    // order of the cases matters: -2 is stored as 0 and hides the counter without touching the
    // label, so x12 from the case before remains.
    struct Case {
        int value, stored;
        bool shown;
        const char* text;
    } cases[] = {{1, 1, true, "x1"},
                 {12, 12, true, "x12"},
                 {-2, 0, false, "x12"},
                 {0, 0, false, "x12"},
                 {3, 3, true, "x3"}};
    for (const Case& c : cases) {
        counter->SetBallNumber(c.value);
        EXPECT_EQ(counter->BallNumber(), c.stored);
        EXPECT_EQ(go->activeSelf(), c.shown);
        EXPECT_EQ(label->text, c.text);
    }
    // Hides the counter first, so that the following call is what makes it visible again. The
    // label keeps x3, since 0 does not write to it.
    counter->SetBallNumber(0);
    counter->SetNextPosition(Vector3(2, -5, 0));
    EXPECT_TRUE(go->activeSelf()) << "shown even at 0";
    EXPECT_EQ(go->transform()->position(), Vector3(2, -5, 0));
    EXPECT_EQ(label->text, "x3");
}

TEST_F(EngineTest, DottedLineIsBuiltOnceAndOnlyMovedAfterwards) {
    auto dot = eng::DataLibrary::AddTemplate(
        "test_dot", [](eng::GameObject* root) { root->AddComponent<eng::SpriteRenderer>(); });
    auto* line = scene().CreateGameObject("line")->AddComponent<DrawBallsInLine>();
    line->ballSprite = dot;
    line->Clear();  // before the first draw: nothing
    EXPECT_TRUE(line->ballList.empty());
    // The second argument is a direction here, and the dots sit 0.5 apart: the first at -5 + 0.5 =
    // -4.5, the twentieth at -5 + 10 = 5.
    line->DrawLineFixed(Vector3(0, -5, 0), Vector3(0, 1, 0));
    ASSERT_EQ(line->ballList.size(), 20u);
    for (int j = 0; j < 20; ++j)
        EXPECT_NEAR(line->ballList[j]->transform()->position().y, -5 + 0.5f * (j + 1), 1e-5f);
    // Counted after the first draw has created the dots. An equal count after the next draw proves
    // that they were reused.
    int objects = scene().objectCount();
    line->Clear();
    for (auto& d : line->ballList) EXPECT_FALSE(d->activeSelf());
    // The second argument is the end point here, and the dots divide the distance evenly: 4 / 20 =
    // 0.2 for the first, and the last lies on the end itself.
    line->DrawLineDynamic(Vector3(0, 0, 0), Vector3(4, 0, 0));
    EXPECT_EQ(scene().objectCount(), objects);
    EXPECT_NEAR(line->ballList.back()->transform()->position().x, 4.0f, 1e-5f);
    EXPECT_NEAR(line->ballList.front()->transform()->position().x, 0.2f, 1e-5f);
    for (auto& d : line->ballList) EXPECT_TRUE(d->activeSelf());
}

// ---- bonus circles ------------------------------------------------------------------------

TEST_F(GameSceneTest, ACircleDropsOneExtraBallPerBallEnteringIt) {
    Step(1);
    CircleBonusController* circle = PlaceCircle(Vector3(2, 1, 0));
    auto* stranger = scene().CreateGameObject("stranger");
    auto* strangerCollider = stranger->AddComponent<eng::CircleCollider2D>();
    // An object that is not a ball must neither use up the circle nor drop anything, although its
    // entry is still logged.
    circle->OnTriggerEnter2D(strangerCollider);
    EXPECT_FALSE(circle->gameObject()->IsDestroyRequested());
    EXPECT_TRUE(BrickManager::addtiveBallList.empty());
    auto* a = eng::Instantiate(board().ballTemplate, board().ballParent.get());
    auto* b = eng::Instantiate(board().ballTemplate, board().ballParent.get());
    // Both balls enter before a frame passes. The first one already requests the circle's
    // destruction, yet the second must still earn its own extra ball.
    circle->OnTriggerEnter2D(a->GetComponent<eng::Collider2D>());
    circle->OnTriggerEnter2D(b->GetComponent<eng::Collider2D>());
    EXPECT_TRUE(circle->gameObject()->IsDestroyRequested());
    ASSERT_EQ(BrickManager::addtiveBallList.size(), 2u);
    for (auto& r : BrickManager::addtiveBallList) {
        EXPECT_EQ(r->transform()->position(), Vector3(2, 1, 0));
        EXPECT_EQ(r->transform()->parent(), nullptr) << "does not move with the bricks";
    }
    // The dropped balls wait in the additive list and are not yet part of the player's count.
    EXPECT_EQ(board().CurBallNumber(), 1);
    // One entry for the stranger and two for the balls, so the log line is written before the
    // check of what came in.
    EXPECT_EQ(log.CountContaining("CircleBonusController OnTriggerEnter2D: "), 3);
}

TEST_F(GameSceneTest, ACircleSwitchesItsAnimationOffWhilePoppingIn) {
    Step(1);
    auto* go = eng::Instantiate(board().circleTemplate, Vector3(0, 0, 0),
                                eng::Quaternion::identity(), board().brickParent.get());
    auto* circle = go->GetComponent<CircleBonusController>();
    circle->Init(0.1f);
    // The animation must be off as soon as Init returns, not from the next frame on, so it has no
    // chance to play during the pop-in.
    EXPECT_FALSE(circle->animator->enabled());
    RunFor(0.2f);
    EXPECT_FALSE(circle->animator->enabled());
    // Brings the total to 0.5 s after Init, by which time the pop-in has finished and given the
    // animation back.
    RunFor(0.3f);
    EXPECT_TRUE(circle->animator->enabled());
    // Without a pop-in animation Init leaves the animation player alone.
    circle->scaleAnim = nullptr;
    // Switched off by hand, so an Init that touched the animation player and turned it on would be
    // caught.
    circle->animator->SetEnabled(false);
    circle->Init(0);
    EXPECT_FALSE(circle->animator->enabled());
}

// ---- row generation -----------------------------------------------------------------------

TEST_F(GameSceneTest, RowsTakeTheirConfigurationFromTheLevelBand) {
    Step(1);
    // The two bands deal rows of 1 and 2 bricks, so the logged brick number tells which
    // configuration was used.
    board().brickConfigList = {MakeConfig({1}, {false}, {false}),
                               MakeConfig({2}, {false}, {false})};
    // The expected values follow bands of 30 levels with the last band kept for all higher ones:
    // 29 / 30 = 0 picks the first, 30 / 30 = 1 and 59 / 30 = 1 the second, and 90 / 30 = 3 is held
    // at the second.
    struct Case {
        int level, bricks;
    } cases[] = {{1, 1}, {29, 1}, {30, 2}, {59, 2}, {90, 2}};
    for (const Case& c : cases) {
        // The second band is expected more than once, so old entries must go or the count of 1
        // would fail on the repeat.
        log.Clear();
        BrickManagerTestPeer::Generate(board(), c.level, 0);
        EXPECT_EQ(log.Count(eng::LogLevel::Info,
                            "GenerateNewBricksInRow brickNumber: " + std::to_string(c.bricks)),
                  1)
            << "level " << c.level;
    }
}

TEST_F(GameSceneTest, ARowHoldsLevelHitsTwiceForTheBigBrickAndDistinctColumns) {
    Step(1);
    // The cases cover a mixed row, a row with a single free column, a row of only a circle, a full
    // row, and a row without a circle.
    struct Case {
        int bricks;
        bool big, circle;
        int level;
    } cases[] = {{3, true, true, 5},
                 {6, false, true, 12},
                 {0, false, true, 3},
                 {7, true, true, 2},
                 {4, true, false, 1}};
    for (const Case& c : cases) {
        ClearBoard();
        board().brickConfigList = {MakeConfig({c.bricks}, {c.big}, {c.circle})};
        // Any value other than 0 would do. It makes the reset of the combo by a new row visible.
        ScorePanelController::SetComboCounter(7);
        BrickManagerTestPeer::Generate(board(), c.level, 0);
        EXPECT_EQ(ScorePanelController::ComboCounter(), 0);
        auto bricks = Bricks();
        ASSERT_EQ(static_cast<int>(bricks.size()), c.bricks);
        int big = 0;
        std::set<float> columns;
        for (BrickController* b : bricks) {
            EXPECT_EQ(b->transform()->position().y, 4.0f);
            columns.insert(b->transform()->position().x);
            // At level 5 the big brick takes 10 hits and the others 5. The two stay distinct
            // because each level here is at least 1.
            if (b->CollisionMax() == 2 * c.level) {
                ++big;
            } else {
                EXPECT_EQ(b->CollisionMax(), c.level);
            }
        }
        // The set drops equal positions, so its size matches the brick count only if no two bricks
        // share a column.
        EXPECT_EQ(static_cast<int>(columns.size()), c.bricks);
        EXPECT_EQ(big, c.big && c.bricks > 0 ? 1 : 0);
        auto circles = Circles();
        ASSERT_EQ(circles.size(), c.circle ? 1u : 0u);
        // Seven bricks fill all the columns, so none is left to draw for the circle. The empty
        // draw gives -3, a column that a brick already holds.
        if (c.circle && c.bricks == 7) {
            EXPECT_EQ(circles[0]->transform()->position().x, -3.0f) << "the pool's empty value";
        } else if (c.circle) {
            // In the other rows at least one column is free, and the circle must take one of
            // those.
            EXPECT_EQ(columns.count(circles[0]->transform()->position().x), 0u);
        }
        // Lets a frame pass so that removals requested in this case are carried out before the
        // next row is built.
        Step(1);
    }
}

}  // namespace
