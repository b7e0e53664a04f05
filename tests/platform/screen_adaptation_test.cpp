// Camera fit: the same world width as the reference portrait screen on every phone, the
// reference screen's whole view in a centred column on anything wider, in a hand-built object
// and in the game scene, at start and after the window changes size. Set BB_SCREENSHOT_DIR to
// keep the off-screen pictures for a look.
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/backend/sdl/sdl_host.h"
#include "engine/core/application.h"
#include "engine/core/camera.h"
#include "engine/services/ads.h"
#include "engine/ui/ui.h"
#include "localization/multi_language_manager.h"
#include "platform/ads_manager.h"
#include "platform/camera_size_adapter.h"
#include "support/engine_fixture.h"
#include "ui/game_pause_panel.h"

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
        {1080, 1920, 8.0f}, {1080, 2340, 9.75f},
        {540, 960, 8.0f},   {540, 1260, 10.5f},
        {720, 1600, 10.0f}, {1440, 3200, 10.0f},
        {1536, 2048, 8.0f}, {1920, 1080, 8.0f},
        {800, 800, 8.0f},   {1080, 1921, 8.0f * 1921 / 1920},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        eng::Camera* cam = FitOn(c.w, c.h);
        EXPECT_FLOAT_EQ(cam->orthographicSize, c.size);
        const float visibleWidth = 2 * cam->orthographicSize * cam->aspect();
        if (c.w * 16 <= c.h * 9) {
            // Phones: always the reference screen's 9 world units across.
            EXPECT_NEAR(visibleWidth, 9.0f, 1e-4f);
        } else {
            // Wider: the reference screen's whole 9 x 16 view, with more world at the sides.
            EXPECT_GT(visibleWidth, 9.0f);
        }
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

// The game scene in phone and desktop window shapes: the whole brick field, the bottom line,
// the score panel and the banner in the window, the panel clear of the top row, and panel and
// banner over the board's columns rather than the window's edges.
class GameScreenFitTest : public testsupport::EngineTest {
  protected:
    struct Size {
        int w, h;
    };
    static constexpr Size kSizes[] = {{540, 960}, {540, 1170}, {800, 800}, {1280, 720}};

    void Open(Size s) {
        eng::Engine::Options o;
        o.screenWidth = s.w;
        o.screenHeight = s.h;
        Restart(o);
        engine().LoadSceneNow("game");
        RunFor(1.0f);  // the banner's ad loads
    }

    // Everything the player must see, checked for the current screen size.
    void ExpectWholeBoardInView(Size s) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
        eng::Camera* cam = eng::Camera::main();
        ASSERT_NE(cam, nullptr);
        auto toScreen = [&](float x, float y) { return cam->WorldToScreenPoint({x, y, 0}); };
        auto inWindow = [&](eng::Vector3 p) {
            return p.x >= -0.5f && p.x <= s.w + 0.5f && p.y >= -0.5f && p.y <= s.h + 0.5f;
        };
        for (int x = -3; x <= 3; ++x)
            for (int y = -4; y <= 4; ++y)
                for (float dx : {-0.5f, 0.5f})
                    for (float dy : {-0.5f, 0.5f})
                        EXPECT_TRUE(inWindow(toScreen(x + dx, y + dy)))
                            << "brick cell " << x << "," << y;
        eng::GameObject* bottomLine = scene().Find("BottomLine");
        ASSERT_NE(bottomLine, nullptr);
        const float lineY = bottomLine->transform()->position().y;
        EXPECT_TRUE(inWindow(toScreen(-3.5f, lineY)));
        EXPECT_TRUE(inWindow(toScreen(3.5f, lineY)));

        // The board's columns on screen: the reference view's 9 world units across.
        const float left = toScreen(-4.5f, 0).x, right = toScreen(4.5f, 0).x;
        EXPECT_GE(left, -0.5f);
        EXPECT_LE(right, s.w + 0.5f);

        eng::GameObject* panelObj = scene().Find("ScorePanel");
        ASSERT_NE(panelObj, nullptr);
        const eng::Rect panel = eng::RectTransformUtility::ScreenRect(panelObj->rectTransform());
        EXPECT_NEAR(panel.yMax(), s.h, 0.5f);
        EXPECT_GT(panel.y, toScreen(0, 4.5f).y) << "the score panel covers the top row";
        EXPECT_NEAR(panel.x, left, 0.5f);
        EXPECT_NEAR(panel.xMax(), right, 0.5f);

        AdsManager* ads = scene().FindObjectOfType<AdsManager>();
        ASSERT_TRUE(ads && ads->bannerAd && ads->bannerAd->isLoaded());
        const eng::Rect banner = eng::RectTransformUtility::ScreenRect(ads->bannerAd->bannerRect());
        EXPECT_NEAR(banner.y, 0, 0.5f);
        EXPECT_NEAR(banner.x, left, 0.5f);
        EXPECT_NEAR(banner.xMax(), right, 0.5f);
        // The adaptive banner's height for this screen, even after a resize.
        EXPECT_NEAR(banner.height,
                    eng::AdSize::CurrentOrientationAnchoredAdaptive(eng::AdSize::FullWidth).height,
                    0.5f);
        EXPECT_LT(banner.yMax(), toScreen(0, lineY).y) << "the banner covers the bottom line";
    }

    void Picture(Size s, const std::string& name) {
        eng::sdl::OffscreenRenderer r(s.w, s.h);
        ASSERT_TRUE(r.ok());
        r.Render();
        if (const char* dir = std::getenv("BB_SCREENSHOT_DIR"))
            r.SavePng(std::string(dir) + "/" + name + ".png");
        // Top-left corner of the score panel (clear of its labels): the panel's colour.
        eng::GameObject* panelObj = scene().Find("ScorePanel");
        ASSERT_NE(panelObj, nullptr);
        const eng::Rect panel = eng::RectTransformUtility::ScreenRect(panelObj->rectTransform());
        const uint32_t px = r.Pixel(static_cast<int>(panel.x) + 4, 4);
        EXPECT_NEAR(static_cast<int>((px >> 24) & 255), 0x1B, 6);
        EXPECT_NEAR(static_cast<int>((px >> 16) & 255), 0x20, 6);
        EXPECT_NEAR(static_cast<int>((px >> 8) & 255), 0x33, 6);
        // Letterboxed: beside the column, the window shows no interface.
        if (panel.x > 8) {
            const uint32_t side = r.Pixel(static_cast<int>(panel.x) - 4, 4);
            EXPECT_NE(side, px) << "the score panel is drawn beyond the board's columns";
        }
    }
};

TEST_F(GameScreenFitTest, TheWholeBoardFitsPhonesAndWideWindows) {
    for (LanguageType lang : {LanguageType::EN, LanguageType::SC}) {
        for (Size s : kSizes) {
            Open(s);
            MultiLanguageManager::SetCurLang(lang);
            Step(1);
            ExpectWholeBoardInView(s);
            Picture(s, std::string("fit_") + (lang == LanguageType::SC ? "sc_" : "en_") +
                           std::to_string(s.w) + "x" + std::to_string(s.h));
        }
    }
}

TEST_F(GameScreenFitTest, EveryResizeFitsTheBoardAgain) {
    Open(kSizes[0]);
    for (Size s : {kSizes[3], kSizes[1], kSizes[2], kSizes[0]}) {
        eng::Screen::SetSize(s.w, s.h);
        Step(1);
        ExpectWholeBoardInView(s);
    }
    // Back at the first size, the camera is exactly where a fresh start puts it.
    eng::Camera* cam = eng::Camera::main();
    ASSERT_NE(cam, nullptr);
    EXPECT_FLOAT_EQ(cam->orthographicSize, 8.0f);

    // Presses reach the letterboxed interface where it is drawn.
    eng::Screen::SetSize(1280, 720);
    Step(1);
    eng::GameObject* pause = scene().Find("PauseButton");
    auto* pausePanel = scene().FindObjectOfType<GamePausePanel>(true);
    ASSERT_TRUE(pause && pausePanel);
    eng::GameObject* panel = pausePanel->gameObject();
    EXPECT_FALSE(panel->activeSelf());
    const eng::Vector2 at = eng::RectTransformUtility::ScreenRect(pause->rectTransform()).center();
    EXPECT_GT(at.x, 640);
    EXPECT_LT(at.x, 640 + 405 / 2);
    Click(at.x, at.y);
    Step(1);
    EXPECT_TRUE(panel->activeSelf());
}

}  // namespace
