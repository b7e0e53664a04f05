// The effects scene's labels: each effect is named on the interface, and a tap on its label (or
// on the effect) starts that effect again from its beginning, through the engine's pointer input
// and the event system.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "effects/motion_effects.h"
#include "effects/rotation_effects.h"
#include "effects/shake_effects.h"
#include "effects/twinkle_effects.h"
#include "engine/assets/data.h"
#include "engine/backend/sdl/sdl_host.h"
#include "engine/backend/sdl/sdl_text_metrics.h"
#include "engine/core/camera.h"
#include "engine/core/game_object.h"
#include "engine/render/light.h"
#include "engine/render/post_processing.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "support/engine_fixture.h"
#include "support/offscreen_picture.h"

namespace {

constexpr int kW = 540, kH = 960;
constexpr float kFrame = 1.0f / 60;

class EffectsSceneTest : public testsupport::EngineTest {
  protected:
    EffectsSceneTest() {
        RestartWithScreen(kW, kH);
        eng::DataLibrary::Clear();  // materials and the volume profile start as authored
        engine().LoadSceneNow("effects");
    }
    ~EffectsSceneTest() override { eng::DataLibrary::Clear(); }

    eng::GameObject* Get(const char* name) {
        eng::GameObject* go = scene().Find(name);
        EXPECT_NE(go, nullptr) << name;
        return go;
    }
    /// The centre of an interface element, in screen pixels.
    eng::Vector2 ScreenCentre(const char* name) {
        eng::GameObject* go = Get(name);
        if (!go || !go->rectTransform()) return {-1, -1};
        return eng::RectTransformUtility::ScreenRect(go->rectTransform()).center();
    }
    /// Where a world object is seen on the screen.
    eng::Vector2 ScreenPoint(const char* name) {
        eng::GameObject* go = Get(name);
        const eng::Vector3 p = eng::Camera::main()->WorldToScreenPoint(go->transform()->position());
        return {p.x, p.y};
    }
    static float Vignette() {
        float intensity = 0;
        eng::Color color;
        return eng::PostProcessing::CurrentVignette(intensity, color) ? intensity : 0.0f;
    }
};

TEST_F(EffectsSceneTest, EveryEffectIsNamedByALabel) {
    struct Case {
        const char* label;
        const char* text;
    } cases[] = {{"SpinShakeLabel", "spin + shake"},
                 {"TrembleLabel", "tremble"},
                 {"AlphaLabel", "alpha"},
                 {"FlashLabel", "flash"},
                 {"GlowLabel", "glow"},
                 {"KnockBackLabel", "knock-back + rush"},
                 {"LightLabel", "light"},
                 {"VignetteLabel", "vignette"}};
    Step(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        eng::GameObject* go = Get(c.label);
        ASSERT_NE(go, nullptr);
        auto* text = go->GetComponent<eng::Text>();
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(text->text.starts_with(c.text)) << text->text;
        const eng::Rect r = eng::RectTransformUtility::ScreenRect(go->rectTransform());
        EXPECT_GE(r.x, 0);
        EXPECT_LE(r.xMax(), kW);
        EXPECT_GE(r.y, 0);
        EXPECT_LE(r.yMax(), kH);
        // A press on the label belongs to the interface, not to the world.
        EXPECT_TRUE(eng::EventSystem::IsPointerOverGameObject(r.center()));
    }
}

TEST_F(EffectsSceneTest, ATapOnALabelOrItsEffectStartsThatEffectAgain) {
    eng::GameObject* marker = Get("Marker");
    eng::GameObject* needle = Get("Needle");
    auto* shake = Get("MarkerShake")->GetComponent<PositionShakeRandom>();
    auto* alpha = Get("Twinkler")->GetComponent<AlphaTwinkle>();
    auto* flash = Get("Flash")->GetComponent<ColorTwinkle>();
    auto* gateMesh = Get("Gate")->GetComponent<eng::MeshRenderer>();
    eng::GameObject* puck = Get("Puck");
    auto* light = Get("Lamp")->GetComponent<eng::Light>();
    ASSERT_TRUE(marker && needle && shake && alpha && flash && gateMesh && puck && light);
    const eng::Quaternion spinHome = marker->transform()->rotation();
    const eng::Vector3 puckHome = puck->transform()->position();

    // Each effect's state at its beginning (within the two frames of a tap): the tap lands
    // where the running loop has left it elsewhere, so the state before the tap is checked too.
    struct Case {
        const char* name;
        const char* where;  // a label, or a world object for a tap on the effect
        float tapAt;        // seconds into the scene
        std::function<bool()> atStart;
    } cases[] = {
        {"spin + shake", "SpinShakeLabel", 2.5f,
         [&] {
             return eng::Quaternion::Angle(spinHome, marker->transform()->rotation()) < 6.5f &&
                    static_cast<bool>(shake->curShake);
         }},
        {"tremble", "TrembleLabel", 2.5f,  // the rest between bursts, where a burst begins
         [&] { return needle->transform()->eulerAngles().z != 0; }},
        {"alpha", "AlphaLabel", 2.5f,
         [&] { return alpha->timer <= 2 * kFrame + 1e-4f && alpha->timer < alpha->Duration; }},
        {"flash", "FlashLabel", 2.5f,
         [&] { return flash->enabled() && flash->timer <= 2 * kFrame + 1e-4f; }},
        {"flash (the square itself)", "Flash", 2.5f,
         [&] { return flash->enabled() && flash->timer <= 2 * kFrame + 1e-4f; }},
        {"glow", "GlowLabel", 2.5f,
         [&] { return gateMesh->materials()[0]->IsKeywordEnabled("_EMISSION"); }},
        {"knock-back + rush", "KnockBackLabel", 2.5f,
         [&] { return (puck->transform()->position() - puckHome).magnitude() < 0.05f; }},
        {"light", "LightLabel", 2.5f, [&] { return light->intensity <= 2 * kFrame + 1e-4f; }},
        {"vignette", "VignetteLabel", 3.0f, [&] { return Vignette() < 0.1f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eng::DataLibrary::Clear();
        engine().LoadSceneNow("effects");
        // The scene's objects again (a new load made new ones).
        marker = Get("Marker");
        needle = Get("Needle");
        shake = Get("MarkerShake")->GetComponent<PositionShakeRandom>();
        alpha = Get("Twinkler")->GetComponent<AlphaTwinkle>();
        flash = Get("Flash")->GetComponent<ColorTwinkle>();
        gateMesh = Get("Gate")->GetComponent<eng::MeshRenderer>();
        puck = Get("Puck");
        light = Get("Lamp")->GetComponent<eng::Light>();
        RunFor(c.tapAt, kFrame);
        ASSERT_FALSE(c.atStart()) << "the loop is elsewhere before the tap";
        eng::GameObject* target = scene().Find(c.where);
        ASSERT_NE(target, nullptr) << c.where;
        const eng::Vector2 at =
            target->rectTransform() ? ScreenCentre(c.where) : ScreenPoint(c.where);
        Click(at.x, at.y);
        EXPECT_TRUE(c.atStart()) << "tap at " << at.x << ", " << at.y;
    }
}

TEST_F(EffectsSceneTest, ARestartedKnockBackRunsToItsEndAndRushesHome) {
    eng::GameObject* puck = Get("Puck");
    ASSERT_NE(puck, nullptr);
    ASSERT_NE(scene().Find("KnockBackLabel"), nullptr);
    const eng::Vector3 home = puck->transform()->position();
    RunFor(2.2f, kFrame);  // knocked away
    const eng::Vector2 at = ScreenCentre("KnockBackLabel");
    Click(at.x, at.y);
    RunFor(0.45f, kFrame);  // the knock-back, from home
    EXPECT_NEAR(puck->transform()->position().x, home.x + 2.2f, 0.05f);
    RunFor(0.7f, kFrame);  // and the rush back, which may stop a frame's travel short
    EXPECT_NEAR((puck->transform()->position() - home).magnitude(), 0, 0.08f);
}

// Off-screen, with the real font: every label's words are drawn inside its rectangle. Set
// BB_SCREENSHOT_DIR to keep the picture.
TEST_F(EffectsSceneTest, TheLabelsAreDrawnUnderTheirEffects) {
    eng::sdl::ScopedFontMetrics metrics;
    eng::DataLibrary::Clear();
    engine().LoadSceneNow("effects");
    RunFor(2.5f, kFrame);
    eng::sdl::OffscreenRenderer r(kW, kH);
    ASSERT_TRUE(r.ok());
    r.Render();
    testsupport::SaveScreenshot(r, "effects_labels");
    for (const char* name : {"SpinShakeLabel", "TrembleLabel", "AlphaLabel", "FlashLabel",
                             "GlowLabel", "KnockBackLabel", "LightLabel", "VignetteLabel"}) {
        SCOPED_TRACE(name);
        const eng::Rect box = eng::RectTransformUtility::ScreenRect(Get(name)->rectTransform());
        int light = 0;
        for (int y = kH - static_cast<int>(box.yMax()); y < kH - static_cast<int>(box.y); ++y)
            for (int x = static_cast<int>(box.x); x < static_cast<int>(box.xMax()); ++x) {
                const uint32_t p = r.Pixel(x, y);
                if (((p >> 24) & 255) > 150 && ((p >> 16) & 255) > 150) ++light;
            }
        EXPECT_GT(light, 30);
    }
}

}  // namespace
