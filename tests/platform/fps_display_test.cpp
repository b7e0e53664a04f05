// Frame-rate overlays over scripted frames: smoothing, readouts, label rectangles and styles.
#include <string>

#include "engine/core/application.h"
#include "engine/core/time.h"
#include "engine/ui/ui.h"
#include "platform/fps_display.h"
#include "platform/screen_shot.h"
#include "support/engine_fixture.h"

namespace {

class FpsOverlayTest : public testsupport::EngineTest {
  protected:
    template <class T>
    T* Make() {
        return scene().CreateGameObject("Overlay")->AddComponent<T>();
    }
    ~FpsOverlayTest() override { eng::Time::SetTimeScale(1); }
};

TEST(FpsFormatTest, ReadoutsRoundHalfAwayFromZero) {
    std::string s;
    struct Case {
        float dt;
        const char* fps;
        const char* timing;
    } cases[] = {
        {1.0f / 30, "  FPS: 30 ", "33.3 ms(30 fps)"},
        {1.0f / 60, "  FPS: 60 ", "16.7 ms(60 fps)"},
        {2.0f, "  FPS: 1 ", "2000.0 ms(1 fps)"},       // 0.5 fps -> 1
        {1.0f / 32, "  FPS: 32 ", "31.3 ms(32 fps)"},  // 31.25 ms -> 31.3
        {0.0f, "  FPS: \u221E ", "0.0 ms(\u221E fps)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dt);
        FPSDisplay::FormatReadout(s, c.dt);
        EXPECT_EQ(s, c.fps);
        FpsDisplay::FormatTiming(s, c.dt);
        EXPECT_EQ(s, c.timing);
    }
}

TEST_F(FpsOverlayTest, CreationCapsTheFrameRateAndSelectsTheQualityPreset) {
    auto* d = Make<FPSDisplay>();
    EXPECT_EQ(eng::Application::targetFrameRate(), 30);
    EXPECT_EQ(eng::QualitySettings::GetQualityLevel(), 0);
    EXPECT_EQ(d->mStyle.alignment, eng::TextAnchor::UpperLeft);
    EXPECT_EQ(d->mStyle.fontSize, 25);
    EXPECT_TRUE(d->mStyle.normal.background.empty());
    EXPECT_EQ(d->mStyle.normal.textColor, (eng::Color{0, 1, 0, 1}));
}

TEST_F(FpsOverlayTest, ASteady30FpsDrivesTheReadoutTo30) {
    auto* d = Make<FPSDisplay>();
    // Average after n frames: dt * (1 - 0.9^n), so the readout is 30 / (1 - 0.9^n): 31 at
    // frame 30, 30 from frame 40 on.
    Step(30, 1.0f / 30);
    ASSERT_EQ(eng::GUI::Labels().size(), 1u);
    EXPECT_EQ(eng::GUI::Labels()[0].text, "  FPS: 31 ");
    Step(15, 1.0f / 30);
    EXPECT_EQ(eng::GUI::Labels()[0].text, "  FPS: 30 ");
    Step(60, 1.0f / 30);
    EXPECT_NEAR(d->deltaTime, 1.0f / 30, 1e-5f);
    const auto& l = eng::GUI::Labels()[0];
    EXPECT_EQ(l.text, "  FPS: 30 ");
    // 1080 x 1920 screen: full width, 1920 * 2 / 100 = 38 pixels high, at the top left.
    EXPECT_EQ(l.position, (eng::Rect{0, 0, 1080, 38}));
    EXPECT_EQ(l.style.fontSize, 25);
}

TEST_F(FpsOverlayTest, OnlyTheUnscaledOverlayIgnoresAPausedGame) {
    auto* scaled = Make<FPSDisplay>();
    auto* unscaled = Make<FpsDisplay>();
    Step(100, 1.0f / 60);
    eng::Time::SetTimeScale(0);
    Step(100, 1.0f / 60);
    EXPECT_NEAR(unscaled->deltaTime, 1.0f / 60, 1e-5f);
    EXPECT_LT(scaled->deltaTime, 1.0f / 60 * 1e-4f);  // 0.9^100 of the running average
    EXPECT_GT(scaled->deltaTime, 0.0f);
    std::string s;
    FPSDisplay::FormatReadout(s, scaled->deltaTime);
    EXPECT_GT(std::stod(s.substr(7)), 1e6);  // climbs without bound
}

TEST_F(FpsOverlayTest, TheUnscaledOverlayShowsTimingAndQualityInTwoLabels) {
    eng::Engine::Options o;
    o.screenWidth = 540;
    o.screenHeight = 960;
    Restart(o);
    eng::QualitySettings::SetQualityLevel(1);
    Make<FpsDisplay>();
    Step(120, 1.0f / 60);
    auto labels = eng::GUI::Labels();
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].text, "16.7 ms(60 fps)");
    EXPECT_EQ(labels[0].position, (eng::Rect{0, 0, 540, 24}));  // 960 / 40
    EXPECT_EQ(labels[1].text, "QualityLevel: " + eng::QualitySettings::names()[1]);
    EXPECT_EQ(labels[1].position, (eng::Rect{270, 0, 540, 24}));
    for (const auto& l : labels) {
        EXPECT_EQ(l.style.fontSize, 19);  // 960 / 50
        EXPECT_EQ(l.style.alignment, eng::TextAnchor::UpperLeft);
        EXPECT_EQ(l.style.normal.textColor, (eng::Color{1, 1, 1, 1}));
    }
}

TEST_F(FpsOverlayTest, DisabledOverlaysDrawNothing) {
    auto* d = Make<FPSDisplay>();
    auto* f = Make<FpsDisplay>();
    d->SetEnabled(false);
    f->SetEnabled(false);
    Step(5);
    EXPECT_TRUE(eng::GUI::Labels().empty());
    EXPECT_EQ(d->deltaTime, 0.0f);
}

TEST_F(FpsOverlayTest, TheGameSceneKeepsTheOverlaysOffAndLeavesTheGameAsItIs) {
    engine().LoadSceneNow("game");
    auto* fps = scene().FindObjectOfType<FPSDisplay>(true);
    auto* timing = scene().FindObjectOfType<FpsDisplay>(true);
    auto* shot = scene().FindObjectOfType<ScreenShot>(true);
    ASSERT_TRUE(fps && timing && shot);
    EXPECT_FALSE(fps->enabled() || timing->enabled() || shot->enabled());
    // Its creation ran all the same, with values that keep the defaults of the application.
    EXPECT_EQ(eng::Application::targetFrameRate(), 60);
    EXPECT_EQ(eng::QualitySettings::GetQualityLevel(), 2);
    Step(3);
    for (const auto& l : eng::GUI::Labels()) EXPECT_EQ(l.text.find("FPS"), std::string::npos);
    // What the executable's --overlays does.
    fps->SetEnabled(true);
    timing->SetEnabled(true);
    shot->SetEnabled(true);
    Step(3);
    int overlayLabels = 0;
    for (const auto& l : eng::GUI::Labels())
        if (l.text.find("FPS") != std::string::npos || l.text.find("fps)") != std::string::npos ||
            l.text.starts_with("QualityLevel"))
            ++overlayLabels;
    EXPECT_EQ(overlayLabels, 3);
}

}  // namespace
