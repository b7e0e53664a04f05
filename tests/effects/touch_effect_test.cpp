// Press effect: one reusable effect object, presses closer than 0.1 s of real time ignored,
// placement one unit in front of the camera under the pointer, and real time while paused.
#include "effects/touch_effect.h"

#include <vector>

#include "engine/assets/data.h"
#include "engine/core/camera.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/render/render.h"
#include "support/engine_fixture.h"

namespace {

// 0.025 s frames: 0.05 s is two frames, 0.1 s four.
constexpr float kFrame = 0.025f;

// The tests press at screen points and check where the press effect appears, whether it is reused
// and when a press is ignored. The fixture builds a camera with a known view, a short particle
// template and the component under test, activated only once its template is set. The effect
// object does not exist until a press is accepted. Time is counted in frames of 0.025 s, because
// the component's limit between presses and the template's particles both run on real time.
class TouchEffectTest : public testsupport::EngineTest {
  protected:
    TouchEffectTest() {
        GameObject* cam = scene().CreateGameObject("Main Camera");
        cam->SetTag("MainCamera");
        cam->transform()->SetPosition({0, 0, -10});
        camera = cam->AddComponent<eng::Camera>();
        // Half the visible height, so 1920 pixels cover 16 units and one unit is 120 pixels.
        camera->orthographicSize = 8;  // 1080 x 1920: 9 x 16 world units
        effectTemplate = eng::DataLibrary::AddTemplate("TouchTestEffect", [](GameObject* root) {
            auto* ps = root->AddComponent<eng::ParticleSystem>();
            ps->playOnAwake = true;  // switched off by the component
            ps->burstCount = 6;
            ps->main.duration = 0.05f;
            ps->main.startLifetime = 0.3f;
            ps->main.useUnscaledTime = true;
        });
        GameObject* go = scene().CreateGameObject("TouchEffect");
        go->SetActive(false);
        touch = go->AddComponent<TouchEffect>();
        touch->clickEffectTemplate = effectTemplate;
        go->SetActive(true);
        Step(8, kFrame);  // past the first 0.1 s after creation
    }
    using GameObject = eng::GameObject;

    // Presses at a screen point; the press shows in the next frame.
    void PressFrame(float x, float y) {
        // The press and the release take one frame each, so two calls in a row would press 0.05 s
        // apart, inside the limit. Tests that want both accepted let time pass between them.
        Press(x, y);
        Step(1, kFrame);
        Release(x, y);
        Step(1, kFrame);
    }
    eng::Vector3 EffectPosition() const {
        // Valid only after an accepted press, since there is no instance before the first one.
        return touch->clickEffectInstance->transform()->position();
    }

    eng::Camera* camera;
    const eng::Template* effectTemplate;
    TouchEffect* touch;
};

TEST_F(TouchEffectTest, CreationTakesTheMainCameraAndSurvivesSceneLoads) {
    EXPECT_TRUE(touch->topCamera == camera);
    EXPECT_FALSE(touch->clickEffectInstance);
    // The object is a scene root, which is what lets it outlive the load.
    engine().LoadSceneNow("hello");
    EXPECT_TRUE(eng::IsAlive(touch));
}

TEST_F(TouchEffectTest, FirstPressMakesThePausedEffectPlayUnderThePointer) {
    PressFrame(270, 1440);  // a quarter across, three quarters up
    ASSERT_TRUE(touch->clickEffectInstance);
    GameObject* fx = touch->clickEffectInstance.get();
    EXPECT_EQ(fx->transform()->parent(), touch->transform());
    auto* ps = fx->GetComponent<eng::ParticleSystem>();
    EXPECT_FALSE(ps->playOnAwake);
    EXPECT_GT(ps->particleCount(), 0);
    // x = (270 / 1080 - 0.5) * 9 = -2.25 and y = (1440 / 1920 - 0.5) * 16 = 4. The camera stands
    // at z = -10, and one unit in front of it is -9.
    EXPECT_NEAR(EffectPosition().x, -2.25f, 1e-4f);
    EXPECT_NEAR(EffectPosition().y, 4.0f, 1e-4f);
    EXPECT_NEAR(EffectPosition().z, -9.0f, 1e-4f);
}

TEST_F(TouchEffectTest, PressesAFifthApartGiveOneEffectAndATenthApartTwo) {
    struct Case {
        int framesApart;
        bool secondAccepted;
    };
    // Two frames are 0.05 s, under the limit, and four are 0.1 s, which is enough.
    for (const Case& c : {Case{2, false}, Case{4, true}}) {
        SCOPED_TRACE(c.framesApart);
        Step(20, kFrame);  // well clear of earlier presses
        Press(100, 100);
        Step(1, kFrame);
        Release(100, 100);
        const eng::Vector3 first = EffectPosition();
        // One frame has already passed since the first press, so the loop adds the remaining
        // framesApart - 1.
        for (int i = 1; i < c.framesApart; ++i) Step(1, kFrame);
        Press(980, 1800);
        Step(1, kFrame);
        Release(980, 1800);
        Step(1, kFrame);
        // The two presses are far apart in x (100 and 980), so an unchanged x means that the
        // second was ignored.
        const bool moved = EffectPosition().x != first.x;
        EXPECT_EQ(moved, c.secondAccepted);
        EXPECT_EQ(touch->transform()->childCount(), 1);
    }
}

TEST_F(TouchEffectTest, ASecondAcceptedPressReplaysTheSameObject) {
    PressFrame(540, 960);
    eng::Ref<GameObject> first = touch->clickEffectInstance;
    auto* ps = first->GetComponent<eng::ParticleSystem>();
    // Emission lasts 0.05 s and a particle lives 0.3 s, so all are gone after about 0.35 s.
    // Starting from zero, new particles can only come from a replay.
    RunFor(0.5f, kFrame);  // the first burst has died out
    EXPECT_EQ(ps->particleCount(), 0);
    PressFrame(540, 200);
    EXPECT_TRUE(touch->clickEffectInstance == first.get());
    EXPECT_GT(ps->particleCount(), 0);
    EXPECT_EQ(touch->transform()->childCount(), 1);
}

TEST_F(TouchEffectTest, WorksWhileGameTimeIsStopped) {
    eng::Time::SetTimeScale(0);
    PressFrame(540, 960);
    ASSERT_TRUE(touch->clickEffectInstance);
    auto* ps = touch->clickEffectInstance->GetComponent<eng::ParticleSystem>();
    EXPECT_GT(ps->particleCount(), 0);
    RunFor(0.5f, kFrame);
    // With the time scale at 0, particles ageing on game time would still be there.
    EXPECT_EQ(ps->particleCount(), 0);  // particles age on real time
    eng::Time::SetTimeScale(1);
}

TEST_F(TouchEffectTest, WithoutTemplateAPressWarnsOnce) {
    touch->clickEffectTemplate = nullptr;
    PressFrame(540, 960);
    // Eight frames, 0.2 s, keep the second press from being dropped as too close. It gets as far
    // as the missing template, and the warning still appears only once.
    Step(8, kFrame);
    PressFrame(540, 960);
    EXPECT_FALSE(touch->clickEffectInstance);
    EXPECT_EQ(log.CountContaining("has no clickEffectTemplate"), 1);
}

TEST_F(TouchEffectTest, OnAChildObjectItStaysWithItsScene) {
    GameObject* parent = scene().CreateGameObject("holder");
    scene().CreateGameObject("touch", parent->transform())->AddComponent<TouchEffect>();
    // The warning is logged as soon as the component is added, with no frame in between.
    EXPECT_TRUE(log.Contains("only scene roots survive scene loads"));
}

TEST_F(TouchEffectTest, PlayGroupActivatesAndStartsEverySystem) {
    GameObject* group = scene().CreateGameObject("group");
    auto* a = group->AddComponent<eng::ParticleSystem>();
    a->playOnAwake = false;
    GameObject* child = scene().CreateGameObject("child", group->transform());
    auto* b = child->AddComponent<eng::ParticleSystem>();
    b->playOnAwake = false;
    // The group is inactive and neither system plays on awake, so only the call below can have
    // started them. It must reach the child's system as well as the root's.
    group->SetActive(false);
    TouchEffect::PlayParticalSystemGroup(group);
    EXPECT_TRUE(group->activeSelf());
    EXPECT_TRUE(a->isPlaying());
    EXPECT_TRUE(b->isPlaying());
    // A null group is accepted: the call just has to return.
    TouchEffect::PlayParticalSystemGroup(nullptr);
}

}  // namespace
