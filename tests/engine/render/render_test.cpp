// World rendering components: particle simulation and stop actions, trails, the scale curve
// player, the renderer registry and the data names.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/assets/data.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/render/render.h"
#include "support/engine_fixture.h"

namespace {

using eng::GameObject;
using eng::ParticleSystem;
using eng::ParticleSystemStopAction;
using eng::Ref;
using testsupport::EngineTest;

// Tests that drive render components frame by frame with Step and compare counts, positions and
// colours with values worked out from the clock. StopProbe sits on the same object as a particle
// system and records how often the stop message came and how many particles were alive then.
// RenderTest::MakeSystem sets up the burst systems it watches; duration, lifetime and burst count
// let a test predict when emission ends and the last particle dies. The time scale is global, so
// tests that set it to 0 put it back to 1 before they end.
class StopProbe : public eng::Behaviour {
  public:
    int stopped = 0;
    // Stays -1 until a callback finds a particle system on the object, so "not called" differs
    // from "called with none alive".
    int aliveAtStop = -1;
    void OnParticleSystemStopped() override {
        ++stopped;
        if (auto* ps = GetComponent<ParticleSystem>()) aliveAtStop = ps->particleCount();
    }
};

class RenderTest : public EngineTest {
  protected:
    // Adds the component first and fills in its fields afterwards. On an active object the values
    // still count, because the burst comes with the next step. The burst test switches its object
    // off beforehand, so that they are in place before the system is enabled.
    ParticleSystem* MakeSystem(GameObject* go, float duration, float lifetime, int burst,
                               ParticleSystemStopAction action) {
        auto* ps = go->AddComponent<ParticleSystem>();
        ps->main.duration = duration;
        ps->main.startLifetime = lifetime;
        ps->main.stopAction = action;
        ps->burstCount = burst;
        return ps;
    }
};

TEST_F(RenderTest, BurstThenStopCallbackAfterTheLastParticleDies) {
    GameObject* go = scene().CreateGameObject("fx");
    go->SetActive(false);
    ParticleSystem* ps = MakeSystem(go, 0.5f, 0.8f, 12, ParticleSystemStopAction::Callback);
    ps->main.startColor = {1, 0, 0, 1};
    auto* probe = go->AddComponent<StopProbe>();
    go->SetActive(true);  // playOnAwake plays on enable; the burst comes with the next step
    EXPECT_TRUE(ps->isPlaying());
    EXPECT_EQ(ps->particleCount(), 0);
    Step(1);
    ASSERT_EQ(ps->particleCount(), 12);
    EXPECT_EQ(ps->particles()[0].startColor, (eng::Color{1, 0, 0, 1}));

    // Records the frame in which the count first reached zero and the frame in which the callback
    // was first seen; the two must be equal. The loop gives up after 120 frames, leaving stopFrame
    // at -1 if no callback came.
    int emptyFrame = -1, stopFrame = -1;
    for (int f = 0; f < 120 && stopFrame < 0; ++f) {
        Step(1);
        if (emptyFrame < 0 && ps->particleCount() == 0) emptyFrame = eng::Time::frameCount();
        if (probe->stopped > 0) stopFrame = eng::Time::frameCount();
        if (ps->particleCount() > 0) {
            EXPECT_EQ(probe->stopped, 0);
        }
    }
    // Emission ended at 0.5 s, but the particles lived 0.8 s: the callback waits for them.
    EXPECT_FALSE(ps->isPlaying());
    EXPECT_EQ(stopFrame, emptyFrame);
    EXPECT_GE(eng::Time::time(), 0.8f);
    // Three frames of slack, up to 0.85 s, allow for the burst coming a step after play and for
    // rounding to whole frames.
    EXPECT_LE(eng::Time::time(), 0.8f + 3.0f / 60.0f);
    EXPECT_EQ(probe->aliveAtStop, 0);
    Step(30);
    EXPECT_EQ(probe->stopped, 1);  // once per play
    EXPECT_TRUE(ps->isStopped());
}

TEST_F(RenderTest, StopActionsTable) {
    struct Case {
        ParticleSystemStopAction action;
        // activeAfter is not looked at when aliveAfter is false, because there is no object left
        // to ask.
        bool activeAfter, aliveAfter;
        int callbacks;
    };
    const Case cases[] = {
        {ParticleSystemStopAction::None, true, true, 0},
        {ParticleSystemStopAction::Disable, false, true, 0},
        {ParticleSystemStopAction::Destroy, false, false, 0},
        {ParticleSystemStopAction::Callback, true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.action));
        GameObject* go = scene().CreateGameObject("fx");
        // The reference turns false when its object is destroyed, while go and probe would be left
        // dangling. It is therefore tested before either of them is used again.
        Ref<GameObject> ref(go);
        MakeSystem(go, 0.1f, 0.2f, 5, c.action);
        auto* probe = go->AddComponent<StopProbe>();
        Step(30);  // 0.5 s: well past duration + lifetime
        ASSERT_EQ(static_cast<bool>(ref), c.aliveAfter);
        if (!ref) continue;
        EXPECT_EQ(go->activeSelf(), c.activeAfter);
        EXPECT_EQ(probe->stopped, c.callbacks);
        eng::DestroyImmediate(go);
    }
}

TEST_F(RenderTest, StopLetsParticlesFinishOrClearsThem) {
    GameObject* go = scene().CreateGameObject("fx");
    // The whole test runs for less than a second of a 5 s looping cycle, so neither a second burst
    // nor a natural end falls into it. Changes in the count come from Play, Stop and ageing.
    ParticleSystem* ps = MakeSystem(go, 5.0f, 0.5f, 8, ParticleSystemStopAction::Callback);
    ps->main.loop = true;
    auto* probe = go->AddComponent<StopProbe>();
    Step(2);
    ASSERT_EQ(ps->particleCount(), 8);
    ps->Stop();  // StopEmitting: live particles finish
    Step(1);
    EXPECT_FALSE(ps->isPlaying());
    EXPECT_EQ(ps->particleCount(), 8);
    EXPECT_EQ(probe->stopped, 0);
    // The particles live 0.5 s, or 30 frames, so 40 frames see them out. The callback held back
    // while they lived then comes once.
    Step(40);
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_EQ(probe->stopped, 1);

    ps->Play();
    Step(2);
    ASSERT_EQ(ps->particleCount(), 8);
    ps->Stop(true, eng::ParticleSystemStopBehavior::StopEmittingAndClear);
    // The particles go at once, inside the Stop call, while the callback is looked for after one
    // more step.
    EXPECT_EQ(ps->particleCount(), 0);
    Step(1);
    EXPECT_EQ(probe->stopped, 2);
}

TEST_F(RenderTest, LoopingSystemBurstsEveryCycleAndNeverStopsByItself) {
    GameObject* go = scene().CreateGameObject("fx");
    // Particles live 0.1 s in a cycle of 0.25 s, so the system is empty before the next burst and
    // a rise in the count marks one. Bursts near 0, 0.25, 0.5 and 0.75 s make four.
    ParticleSystem* ps = MakeSystem(go, 0.25f, 0.1f, 3, ParticleSystemStopAction::Callback);
    ps->main.loop = true;
    auto* probe = go->AddComponent<StopProbe>();
    int bursts = 0, last = 0;
    for (int f = 0; f < 60; ++f) {  // 1 s = four cycles
        Step(1);
        if (ps->particleCount() > last) ++bursts;
        last = ps->particleCount();
    }
    EXPECT_EQ(bursts, 4);
    EXPECT_TRUE(ps->isPlaying());
    // The system ran empty between bursts, but a looping system must not take that for its end.
    EXPECT_EQ(probe->stopped, 0);
}

TEST_F(RenderTest, PlayAndStopWithChildren) {
    GameObject* root = scene().CreateGameObject("root");
    GameObject* child = scene().CreateGameObject("child", root->transform());
    ParticleSystem* a = MakeSystem(root, 1.0f, 0.5f, 4, ParticleSystemStopAction::None);
    ParticleSystem* b = MakeSystem(child, 1.0f, 0.5f, 6, ParticleSystemStopAction::None);
    a->playOnAwake = b->playOnAwake = false;
    // Ends playback that may have begun before playOnAwake was switched off, so that the step
    // below can bring no burst.
    a->Stop();
    Step(1);
    EXPECT_EQ(a->particleCount() + b->particleCount(), 0);  // playOnAwake off: nothing yet

    // The false argument leaves children out: the root bursts its 4 particles while the child
    // stays idle.
    a->Play(false);
    Step(1);
    EXPECT_EQ(a->particleCount(), 4);
    EXPECT_FALSE(b->isPlaying());
    // Both systems are stopped on their own, and 40 frames outlast the 0.5 s lifetime. The counts
    // of 4 and 6 below thus come from the next Play alone.
    a->Stop(false);
    b->Stop(false);
    Step(40);

    a->Play();  // with children
    Step(1);
    EXPECT_EQ(a->particleCount(), 4);
    EXPECT_EQ(b->particleCount(), 6);
    // Called on the root, yet the child must be stopped and emptied too, without waiting for a
    // step.
    a->Stop(true, eng::ParticleSystemStopBehavior::StopEmittingAndClear);
    EXPECT_FALSE(b->isPlaying());
    EXPECT_EQ(b->particleCount(), 0);
}

TEST_F(RenderTest, DeactivationClearsAndReactivationReplays) {
    GameObject* go = scene().CreateGameObject("fx");
    ParticleSystem* ps = MakeSystem(go, 1.0f, 0.5f, 5, ParticleSystemStopAction::Callback);
    auto* probe = go->AddComponent<StopProbe>();
    Step(2);
    // Deactivation empties the system immediately. Reactivation plays it again from the start, so
    // one step brings 5 particles.
    go->SetActive(false);
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_FALSE(ps->isPlaying());
    go->SetActive(true);
    Step(1);
    EXPECT_EQ(ps->particleCount(), 5);
    EXPECT_EQ(probe->stopped, 0);  // clearing by deactivation is not a stop
}

TEST_F(RenderTest, ParticlesFollowGameTimeUnlessUnscaled) {
    GameObject* a = scene().CreateGameObject("scaled");
    GameObject* b = scene().CreateGameObject("unscaled");
    ParticleSystem* pa = MakeSystem(a, 0.1f, 0.2f, 3, ParticleSystemStopAction::None);
    ParticleSystem* pb = MakeSystem(b, 0.1f, 0.2f, 3, ParticleSystemStopAction::None);
    pb->main.useUnscaledTime = true;
    // One step at normal speed lets both systems burst before game time is halted.
    Step(1);
    eng::Time::SetTimeScale(0);
    // In 30 frames 0.5 s of real time passes, beyond the 0.1 s duration plus 0.2 s lifetime, so
    // the unscaled system finishes while the other keeps its three particles.
    Step(30);
    EXPECT_EQ(pa->particleCount(), 3);
    EXPECT_TRUE(pa->isPlaying());
    EXPECT_EQ(pb->particleCount(), 0);
    EXPECT_TRUE(pb->isStopped());
    eng::Time::SetTimeScale(1);
}

TEST_F(RenderTest, TrailRecordsMovementAndExpiresOnGameTime) {
    GameObject* go = scene().CreateGameObject("ball");
    auto* trail = go->AddComponent<eng::TrailRenderer>();
    trail->time = 0.1f;
    trail->minVertexDistance = 0.05f;
    // Moves of 0.1 are twice minVertexDistance, so they are long enough to be recorded. The last
    // one, at f = 29, ends at x = 2.9.
    for (int f = 0; f < 30; ++f) {
        go->transform()->SetPosition({0.1f * static_cast<float>(f), 0, 0});
        Step(1);
    }
    // 0.1 s at 60 fps keeps six or seven points, the newest at the object.
    const auto& pts = trail->points();
    ASSERT_GE(pts.size(), 6u);
    EXPECT_LE(pts.size(), 7u);
    EXPECT_FLOAT_EQ(pts.back().position.x, 2.9f);
    for (size_t i = 1; i < pts.size(); ++i) EXPECT_GT(pts[i].birth, pts[i - 1].birth);
    // ColorAt takes the age of a point: age 0 gives the start colour and the trail's full time the
    // end colour.
    EXPECT_EQ(trail->ColorAt(0), trail->startColor);
    EXPECT_EQ(trail->ColorAt(trail->time), trail->endColor);

    Step(3);  // small moves below minVertexDistance add nothing; standing still adds nothing
    size_t before = trail->points().size();
    // A move of 0.02 is below the 0.05 limit. With nothing added, expiry alone changes the count,
    // so it must fall.
    go->transform()->SetPosition({2.92f, 0, 0});
    Step(1);
    EXPECT_LT(trail->points().size(), before);

    eng::Time::SetTimeScale(0);
    size_t frozen = trail->points().size();
    Step(20);
    EXPECT_EQ(trail->points().size(), frozen);  // no game time passes, nothing expires
    eng::Time::SetTimeScale(1);
    Step(10);
    // Everything recorded while moving has expired; a trail standing still keeps at most the
    // one point where it stands.
    ASSERT_LE(trail->points().size(), 1u);
    // If a point is left, it lies where the object stands now, not at 2.9 where the last long move
    // ended.
    for (const auto& p : trail->points()) EXPECT_FLOAT_EQ(p.position.x, 2.92f);

    // With emitting off even the jump to x = 5 records nothing, and 10 frames, about 0.17 s,
    // outlast the trail time of 0.1 s.
    trail->emitting = false;
    go->transform()->SetPosition({5, 0, 0});
    Step(10);
    EXPECT_TRUE(trail->points().empty());
}

TEST_F(RenderTest, ScaleCurveAnimationPlaysOnceOrLoops) {
    GameObject* go = scene().CreateGameObject("pop");
    auto* anim = go->AddComponent<eng::ScaleCurveAnimation>();
    // The curve rises in a straight line from 0 to 2, so the expected scale is twice the fraction
    // of the duration played.
    anim->curve = eng::AnimationCurve::Linear(0, 0, 1, 2);
    anim->duration = 0.5f;
    anim->loop = false;
    Step(1);
    EXPECT_FLOAT_EQ(go->transform()->localScale().x, 0.0f);  // restarts at t = 0
    Step(15);  // the 16th step samples t = 0.25 s / 0.5 s
    EXPECT_NEAR(go->transform()->localScale().y, 1.0f, 1e-4f);
    Step(30);
    EXPECT_NEAR(go->transform()->localScale().z, 2.0f, 1e-4f);  // held at curve(1)

    anim->loop = true;
    // Switching the component off and on restarts the curve at t = 0, which gives the frame counts
    // below a known start.
    anim->SetEnabled(false);
    anim->SetEnabled(true);
    // The first step after the restart samples t = 0, so 24 steps make 23 frames of progress.
    Step(1 + 15 + 8);  // 23 frames after the restart: t = (23/60) / 0.5 -> fraction 0.7667
    EXPECT_NEAR(go->transform()->localScale().x, 2.0f * (23.0f / 30.0f - 0.0f), 0.02f);
    Step(15);  // wraps: (38/60)/0.5 = 1.2667 -> 0.2667
    EXPECT_NEAR(go->transform()->localScale().x, 2.0f * (38.0f / 30.0f - 1.0f), 0.02f);
}

TEST_F(RenderTest, RegistryAndDrawOrder) {
    GameObject* a = scene().CreateGameObject("a");
    GameObject* b = scene().CreateGameObject("b");
    GameObject* c = scene().CreateGameObject("c");
    GameObject* d = scene().CreateGameObject("d");
    auto* ra = a->AddComponent<eng::SpriteRenderer>();
    auto* rb = b->AddComponent<eng::SpriteRenderer>();
    auto* rc = c->AddComponent<eng::TextMesh>();
    auto* rd = d->AddComponent<eng::SpriteRenderer>();
    ra->sortingOrder = 1;
    b->transform()->SetPosition({0, 0, 2});  // farther: drawn before c at the same order
    c->transform()->SetPosition({0, 0, 0});
    d->SetActive(false);
    // A reference to the live registry, not a copy, so the check at the end sees the list as it is
    // after b is destroyed.
    const auto& all = eng::Renderer::All();
    // The inactive d is still registered, once, but is missing from the draw list below: being
    // listed does not depend on being active.
    EXPECT_EQ(std::count(all.begin(), all.end(), rd), 1);
    std::vector<eng::Renderer*> draw;
    eng::Renderer::CollectDrawList(draw);
    // Sorting order goes first and depth second: rb and rc share the default order and go farther
    // first, and ra with order 1 comes last.
    EXPECT_EQ(draw, (std::vector<eng::Renderer*>{rb, rc, ra}));
    rc->SetEnabled(false);
    // The vector still holds the earlier result; the exact match shows that CollectDrawList
    // replaces its contents and does not append.
    eng::Renderer::CollectDrawList(draw);
    EXPECT_EQ(draw, (std::vector<eng::Renderer*>{rb, ra}));
    eng::DestroyImmediate(b);
    // The object behind rb is gone; the pointer serves here just as an address to compare and must
    // not be followed.
    EXPECT_EQ(std::count(all.begin(), all.end(), rb), 0);
}

TEST_F(RenderTest, DataFieldsIncludingTheFlattenedMainModule) {
    GameObject* go = scene().CreateGameObject("fx");
    go->SetActive(false);
    auto* ps = go->AddComponent<ParticleSystem>();
    auto* sr = go->AddComponent<eng::SpriteRenderer>();
    eng::LoadContext ctx("test.json", &scene());
    // Names such as duration and stopAction stand at the top level of the JSON but land in
    // ps->main, while playOnAwake, burstCount and sortingOrder land on the component itself.
    eng::ApplyFields(ps, *eng::Registry::Find("ParticleSystem"), eng::Json::parse(R"({
        "startColor": [1, 0.5, 0, 1], "duration": 2, "loop": true, "startLifetime": 0.4,
        "startSpeed": 3, "startSize": 0.3, "gravityModifier": 1, "stopAction": "Callback",
        "playOnAwake": false, "burstCount": 7, "rateOverTime": 10, "sortingOrder": 4})"),
                     ctx);
    eng::ApplyFields(sr, *eng::Registry::Find("SpriteRenderer"), eng::Json::parse(R"({
        "shape": "Ring", "color": "#FF000080", "size": [2, 3], "thickness": 0.25})"),
                     ctx);
    EXPECT_EQ(ps->main.startColor, (eng::Color{1, 0.5f, 0, 1}));
    EXPECT_FLOAT_EQ(ps->main.duration, 2.0f);
    EXPECT_TRUE(ps->main.loop);
    EXPECT_FLOAT_EQ(ps->main.startLifetime, 0.4f);
    EXPECT_FLOAT_EQ(ps->main.gravityModifier, 1.0f);
    EXPECT_EQ(ps->main.stopAction, ParticleSystemStopAction::Callback);
    EXPECT_FALSE(ps->playOnAwake);
    EXPECT_EQ(ps->burstCount, 7);
    EXPECT_EQ(ps->sortingOrder, 4);
    EXPECT_EQ(sr->shape, eng::SpriteShape::Ring);
    EXPECT_EQ(sr->size, (eng::Vector2{2, 3}));

    // Covers an unknown enum name, a value of the wrong type and a misspelt field. An unknown
    // field is an error, so a typing slip in the data is reported and not ignored.
    for (const char* bad : {R"({"stopAction": "Explode"})", R"({"duration": "long"})",
                            R"({"startColour": [1, 1, 1, 1]})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(eng::ApplyFields(ps, *eng::Registry::Find("ParticleSystem"),
                                      eng::Json::parse(bad), ctx),
                     eng::DataError);
    }
    // Data refers to components by these strings, so a type missing from the registry would come
    // back as null.
    for (const char* type : {"TextMesh", "TrailRenderer", "LineRenderer", "ScaleCurveAnimation"})
        EXPECT_NE(eng::Registry::Find(type), nullptr) << type;
}

}  // namespace
