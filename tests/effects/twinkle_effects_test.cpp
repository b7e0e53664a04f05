// Twinkles: the alpha curve is read before the frame's step, colours are restored at the end,
// flashes clamp their blend and switch off, the light follows a triangle wave, and emission
// switches on the renderers' own material instances only.
#include "effects/twinkle_effects.h"

#include <vector>

#include "effects/effects_support.h"
#include "engine/assets/data.h"
#include "engine/core/time.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "support/engine_fixture.h"

namespace {

using effects_test::Build;
using effects_test::ExpectNear;
using eng::Color;

// Builds materials and renderers for the tests. Its constructor runs one frame of 0.1 s, so the
// game clock has already moved when a test starts; expectations therefore count frames from the
// start of an effect or read the clock.
class TwinkleEffectsTest : public testsupport::EngineTest {
  protected:
    TwinkleEffectsTest() { Step(1, 0.1f); }

    // Each call makes a separate material under the same name. Tests keep the pointer to check
    // that an effect changed the renderer's instance and not this shared one.
    eng::Material* Asset(Color c) {
        auto* m = eng::DataLibrary::CreateAsset<eng::Material>();
        m->SetName("shared");
        m->color = c;
        return m;
    }
    template <class R>
    R* Mesh(const char* name, eng::Material* m, eng::Transform* parent = nullptr) {
        eng::GameObject* go = scene().CreateGameObject(name, parent);
        auto* r = go->AddComponent<R>();
        // The shared list is set before material() is first called, because that call gives the
        // renderer its own instance of what is listed here.
        r->sharedMaterials = {m};
        return r;
    }
};

TEST_F(TwinkleEffectsTest, AlphaFollowsTheCurveBeforeTheStepThenRestores) {
    // Both alphas, 1 and 0.8, differ from the 0, 0.25, 0.5 and 0.75 the fade writes, so the final
    // comparison can tell a restored colour from a leftover one.
    const Color rootColor{0.2f, 0.4f, 0.6f, 1.0f}, childColor{1, 0.5f, 0, 0.8f};
    eng::Material* rootShared = Asset(rootColor);
    auto* root = Mesh<eng::MeshRenderer>("root", rootShared);
    auto* child = Mesh<eng::SkinnedMeshRenderer>("child", Asset(childColor), root->transform());
    auto* hidden = Mesh<eng::MeshRenderer>("hidden", Asset(Color::white()), root->transform());
    hidden->gameObject()->SetActive(false);

    // The fields are set in the callback because matList is already filled when Build returns; a
    // meshRoot assigned afterwards would come too late for the size check below.
    eng::GameObject* fx = Build(scene(), "fx", [&](eng::GameObject* g) {
        auto* a = g->AddComponent<AlphaTwinkle>();
        a->meshRoot = root->transform();
        a->Duration = 0.4f;
        a->animationCurve = eng::AnimationCurve::Linear(0, 0, 1, 1);
    });
    auto* twinkle = fx->GetComponent<AlphaTwinkle>();
    ASSERT_EQ(twinkle->matList.size(), 2u);  // the inactive renderer is not recorded
    EXPECT_EQ(twinkle->matList[0].material.get(), root->material());
    EXPECT_EQ(twinkle->matList[1].material.get(), child->material());

    int post = 0;
    twinkle->StartTwinkle([&] { ++post; });
    ExpectNear(root->material()->color, rootColor);  // the first write is a frame later
    // Duration is 0.4 s and a frame 0.1 s, so each frame adds a quarter. The curve is read before
    // that is added: the first frame shows 0 and the fourth 0.75. The curve's end value 1 is not
    // written.
    for (float alpha : {0.0f, 0.25f, 0.5f, 0.75f}) {
        Step(1, 0.1f);
        SCOPED_TRACE(alpha);
        ExpectNear(root->material()->color, {0.2f, 0.4f, 0.6f, alpha});
        ExpectNear(child->material()->color, {1, 0.5f, 0, alpha});
        EXPECT_EQ(post, 0);
    }
    // The fifth frame finds the full 0.4 s elapsed, so it restores the colours and runs the
    // follow-up in place of another fade step.
    Step(1, 0.1f);
    EXPECT_EQ(post, 1);
    // Compared exactly, unlike the fade values, because the end must write back the recorded
    // colour and not a computed one.
    EXPECT_EQ(root->material()->color, rootColor);
    EXPECT_EQ(child->material()->color, childColor);
    EXPECT_EQ(rootShared->color, rootColor);  // the shared asset is never touched
    Step(3, 0.1f);
    EXPECT_EQ(post, 1);
}

TEST_F(TwinkleEffectsTest, ZeroDurationRestoresWithoutAFadeAndRestartDropsTheFirstFollowUp) {
    const Color c{0.5f, 0.5f, 0.5f, 0.9f};
    auto* root = Mesh<eng::MeshRenderer>("root", Asset(c));
    eng::GameObject* fx = Build(scene(), "fx", [&](eng::GameObject* g) {
        auto* a = g->AddComponent<AlphaTwinkle>();
        a->meshRoot = root->transform();
        a->Duration = 0.0f;
        a->animationCurve = eng::AnimationCurve::Constant(0, 1, 0);
    });
    auto* twinkle = fx->GetComponent<AlphaTwinkle>();
    int post = 0;
    twinkle->StartTwinkle([&] { ++post; });
    // Even with nothing to fade, the follow-up waits for the next frame and does not run inside
    // StartTwinkle.
    EXPECT_EQ(post, 0);
    Step(1, 0.1f);
    EXPECT_EQ(post, 1);
    EXPECT_EQ(root->material()->color, c);

    twinkle->Duration = 0.5f;
    int first = 0, second = 0;
    twinkle->StartTwinkle([&] { ++first; });
    // Two frames use 0.2 s of the 0.5 s, so the first twinkle is still running when the second
    // starts and its follow-up must be dropped.
    Step(2, 0.1f);
    EXPECT_FLOAT_EQ(root->material()->color.a, 0.0f);
    twinkle->StartTwinkle([&] { ++second; });
    EXPECT_FLOAT_EQ(root->material()->color.a, 0.0f);  // kept until the new twinkle ends
    // Eight frames are more than the 0.5 s and the restoring frame need, which leaves time for a
    // first follow-up that wrongly survived. The alpha must return to 0.9: a restart that recorded
    // the faded colour would end at 0.
    Step(8, 0.1f);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(root->material()->color, c);
}

TEST_F(TwinkleEffectsTest, ColorFlashClampsTheBlendAndSwitchesOffAtRest) {
    struct Case {
        float curveValue;
        Color expected;
    };
    const Color rest = Color::white(), hdr{2.5f, 0, 0, 1};
    // A blend of 1.7 is held to 1 and -0.4 to 0, while 0.5 gives red (1 + 2.5) / 2 = 1.75 and
    // green (1 + 0) / 2 = 0.5. Only the blend is clamped; the colour itself may exceed 1.
    const std::vector<Case> cases = {
        {1.7f, hdr}, {-0.4f, rest}, {0.5f, Color{1.75f, 0.5f, 0.5f, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.curveValue);
        // The asset is black, which is neither the rest nor the flash colour, so a white result
        // shows that rest does not come from the asset.
        auto* mesh = Mesh<eng::SkinnedMeshRenderer>("mesh", Asset(Color::black()));
        eng::GameObject* fx = Build(scene(), "fx", [&](eng::GameObject* g) {
            auto* t = g->AddComponent<ColorTwinkle>();
            t->meshList = {mesh};
            t->dstColor = hdr;
            t->Duration = 0.3f;
            t->animationCurve = eng::AnimationCurve::Constant(0, 1, c.curveValue);
        });
        auto* flash = fx->GetComponent<ColorTwinkle>();
        ASSERT_TRUE(flash->enabled());
        Step(1, 0.1f);
        ExpectNear(mesh->material()->color, c.expected);
        // Four frames in all outlast the 0.3 s flash, after which the component has disabled
        // itself and left the rest colour.
        Step(3, 0.1f);
        EXPECT_FALSE(flash->enabled());
        EXPECT_EQ(mesh->material()->color, rest);
        EXPECT_EQ(mesh->sharedMaterial()->color, Color::black());

        // Enabling plays the next flash; switching off mid-flash writes the rest colour at once.
        flash->SetEnabled(true);
        Step(1, 0.1f);
        ExpectNear(mesh->material()->color, c.expected);
        flash->SetEnabled(false);
        EXPECT_EQ(mesh->material()->color, rest);
    }
}

TEST_F(TwinkleEffectsTest, LightFollowsATriangleWaveOfGameTime) {
    eng::GameObject* lamp = scene().CreateGameObject("lamp");
    auto* light = lamp->AddComponent<eng::Light>();
    auto* pulse = lamp->AddComponent<LightIntensityShakePingPong>();
    EXPECT_FLOAT_EQ(pulse->duration, 8.0f);
    pulse->duration = 2.0f;
    // Thirty frames of 0.25 s cover 7.5 s, nearly two periods of 4 s: 2 s up and 2 s down.
    for (int i = 0; i < 30; ++i) {
        Step(1, 0.25f);
        float t = eng::Time::time();
        // The cast drops the fraction, leaving the time within the period. At t = 5.25 the phase
        // is 1.25 and so is the intensity; at t = 3.25 the wave is falling and gives 4 - 3.25 =
        // 0.75.
        float phase = t - 4.0f * static_cast<float>(static_cast<int>(t / 4.0f));
        float expected = phase <= 2.0f ? phase : 4.0f - phase;
        EXPECT_NEAR(light->intensity, expected, 1e-3f) << t;
    }
    // The test does not assign myLight: the component finds the light on its own object. Without
    // one, as below, the reference stays empty and frames still run.
    EXPECT_EQ(pulse->myLight.get(), light);

    eng::GameObject* dark = scene().CreateGameObject("dark");
    auto* none = dark->AddComponent<LightIntensityShakePingPong>();
    Step(3, 0.25f);
    EXPECT_FALSE(none->myLight);
}

TEST_F(TwinkleEffectsTest, GateEmissionSwitchesTheKeywordOnInstancesOnly) {
    eng::Material* shared = Asset(Color::white());
    // The asset starts with the keyword on, so finding it off on the instance right after Build is
    // the controller's doing, and finding it still on here at the end shows the asset was left
    // alone.
    shared->EnableKeyword("_EMISSION");
    auto* mesh = Mesh<eng::MeshRenderer>("gate", shared);
    eng::GameObject* fx = Build(scene(), "fx", [&](eng::GameObject* g) {
        g->AddComponent<GateEmissionController>()->targetMesh = mesh;
    });
    auto* gate = fx->GetComponent<GateEmissionController>();
    EXPECT_FALSE(mesh->material()->IsKeywordEnabled("_EMISSION"));
    gate->SetMatEmission(true);
    EXPECT_TRUE(mesh->material()->IsKeywordEnabled("_EMISSION"));
    gate->SetMatEmission(false);
    EXPECT_FALSE(mesh->material()->IsKeywordEnabled("_EMISSION"));
    EXPECT_TRUE(shared->IsKeywordEnabled("_EMISSION"));

    auto* empty = scene().CreateGameObject("empty")->AddComponent<GateEmissionController>();
    empty->SetMatEmission(true);  // no target mesh: nothing to do
    EXPECT_FALSE(empty->targetMesh);
}

}  // namespace
