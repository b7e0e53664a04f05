// Camera fit: the same world width as the reference portrait screen on every aspect ratio, in a
// hand-built object and in the game scene.
#include <cmath>

#include "engine/application.h"
#include "engine/camera.h"
#include "platform/camera_size_adapter.h"
#include "support/engine_fixture.h"

namespace {

class CameraSizeAdapterTest : public testsupport::EngineTest {
  protected:
    eng::Camera* FitOn(int w, int h) {
        eng::Engine::Options o;
        o.screenWidth = w;
        o.screenHeight = h;
        Restart(o);
        eng::GameObject* go = scene().CreateGameObject("Cam");
        auto* cam = go->AddComponent<eng::Camera>();
        go->AddComponent<CameraSizeAdapter>();
        return cam;
    }
};

TEST_F(CameraSizeAdapterTest, SizesTheCameraForTheScreen) {
    struct Case {
        int w, h;
        float size;
    } cases[] = {
        {1080, 1920, 8.0f}, {1080, 2340, 9.75f}, {540, 960, 8.0f},   {540, 1260, 10.5f},
        {720, 1600, 10.0f}, {1440, 3200, 10.0f}, {1536, 2048, 6.0f}, {1920, 1080, 2.53125f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        eng::Camera* cam = FitOn(c.w, c.h);
        EXPECT_FLOAT_EQ(cam->orthographicSize, c.size);
        // The visible width is always the reference screen's 9 world units.
        EXPECT_NEAR(2 * cam->orthographicSize * cam->aspect(), 9.0f, 1e-4f);
    }
}

TEST_F(CameraSizeAdapterTest, DesignerValuesScaleTheFit) {
    CameraSizeAdapter a;
    a.ScreenWidth = 720;
    a.ScreenHeight = 1280;
    a.targetSize = 6.8f;
    EXPECT_FLOAT_EQ(a.FittedSize(720, 1280), 6.8f);
    EXPECT_FLOAT_EQ(a.FittedSize(1080, 2520), 6.8f * 720 / 1280 * 2520 / 1080);
}

TEST_F(CameraSizeAdapterTest, UnusableInputsLeaveTheCameraAndSayWhy) {
    CameraSizeAdapter a;
    for (auto [w, h] : {std::pair{0, 1920}, {1080, 0}, {-1, 5}}) EXPECT_LE(a.FittedSize(w, h), 0);
    a.ScreenHeight = 0;
    EXPECT_LE(a.FittedSize(1080, 1920), 0);
    a.ScreenHeight = 1920;
    a.targetSize = NAN;
    EXPECT_LE(a.FittedSize(1080, 1920), 0);

    eng::Camera* cam = FitOn(0, 1920);
    EXPECT_FLOAT_EQ(cam->orthographicSize, 5.0f);
    EXPECT_TRUE(log.Contains("CameraSizeAdapter: cannot fit the camera"));

    log.Clear();
    scene().CreateGameObject("NoCam")->AddComponent<CameraSizeAdapter>();
    EXPECT_TRUE(log.Contains("CameraSizeAdapter: no camera on NoCam"));
}

TEST_F(CameraSizeAdapterTest, TheGameCameraShowsTheWholeBoardOnEveryPortraitPhone) {
    for (int h : {960, 1080, 1170, 1260}) {
        SCOPED_TRACE(h);
        eng::Engine::Options o;
        o.screenWidth = 540;
        o.screenHeight = h;
        Restart(o);
        engine().LoadSceneNow("game");
        eng::Camera* cam = eng::Camera::main();
        ASSERT_NE(cam, nullptr);
        auto* fit = cam->GetComponent<CameraSizeAdapter>();
        ASSERT_NE(fit, nullptr);
        EXPECT_FLOAT_EQ(cam->orthographicSize, fit->FittedSize(540, h));
        // Walls (outer faces at x = +-3.7) inside the view; the top wall and the launch line too.
        const float halfWidth = cam->orthographicSize * cam->aspect();
        EXPECT_GT(halfWidth, 3.7f);
        EXPECT_GT(cam->orthographicSize, 5.6f);
    }
}

}  // namespace
