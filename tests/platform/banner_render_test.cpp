// The game scene's banner drawn off-screen: a strip across the bottom of the screen, below
// everything of the board, on every portrait aspect ratio from 9:16 to 9:21, in both languages.
// Set BB_SCREENSHOT_DIR to keep the pictures for a look.
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/backend/sdl/sdl_host.h"
#include "engine/core/camera.h"
#include "engine/render/render.h"
#include "engine/services/ads.h"
#include "engine/ui/ui.h"
#include "localization/multi_language_manager.h"
#include "platform/ads_manager.h"
#include "platform/house_banner_text.h"
#include "support/engine_fixture.h"

namespace {

constexpr int kWidth = 540;

class BannerRenderTest : public testsupport::EngineTest {
  protected:
    void Open(int height) {
        eng::Engine::Options o;
        o.screenWidth = kWidth;
        o.screenHeight = height;
        Restart(o);
        engine().LoadSceneNow("game");
        RunFor(1.0f);
    }
    AdsManager* Ads() { return scene().FindObjectOfType<AdsManager>(); }
    void Save(eng::sdl::OffscreenRenderer& r, const std::string& name) {
        if (const char* dir = std::getenv("BB_SCREENSHOT_DIR"))
            r.SavePng(std::string(dir) + "/" + name + ".png");
    }
    // The lowest screen row (pixels from the bottom) of the board's sprites and world labels;
    // the side walls, which run on beneath the bottom line, do not count.
    float LowestBoardDrawing(const eng::Camera* cam) const {
        float lowest = 1e9f;
        for (eng::Renderer* r : eng::Renderer::All()) {
            if (!r->isActiveAndEnabled() || r->CompareTag("Wall")) continue;
            float half = 0;
            if (auto* s = dynamic_cast<eng::SpriteRenderer*>(r)) {
                half = s->size.y * s->transform()->lossyScale().y / 2;
            } else if (auto* t = dynamic_cast<eng::TextMesh*>(r)) {
                half = t->fontSize / 2;
            } else {
                continue;
            }
            eng::Vector3 p = r->transform()->position();
            lowest = std::min(lowest, cam->WorldToScreenPoint({p.x, p.y - half, p.z}).y);
        }
        return lowest;
    }
};

TEST_F(BannerRenderTest, TheBoardStaysAboveTheBannerFrom9x16To9x21) {
    for (int h : {960, 1080, 1170, 1260}) {
        SCOPED_TRACE(h);
        Open(h);
        AdsManager* m = Ads();
        ASSERT_NE(m, nullptr);
        ASSERT_TRUE(m->bannerAd && m->bannerAd->isLoaded());
        eng::Rect banner = eng::RectTransformUtility::ScreenRect(m->bannerAd->bannerRect());
        EXPECT_NEAR(banner.width, kWidth, 0.5f);
        EXPECT_NEAR(banner.y, 0, 0.5f);
        eng::Camera* cam = eng::Camera::main();
        ASSERT_NE(cam, nullptr);
        const float lowest = LowestBoardDrawing(cam);
        EXPECT_GT(lowest, banner.yMax()) << "banner top " << banner.yMax();

        eng::sdl::OffscreenRenderer r(kWidth, h);
        ASSERT_TRUE(r.ok());
        r.Render();
        Save(r, "banner_" + std::to_string(h));
        // The strip's colour near the bottom-left corner, clear of the text.
        uint32_t px = r.Pixel(4, h - 20);
        EXPECT_NEAR(static_cast<int>((px >> 24) & 255), 27, 6);
        EXPECT_NEAR(static_cast<int>((px >> 16) & 255), 32, 6);
        EXPECT_NEAR(static_cast<int>((px >> 8) & 255), 51, 6);
    }
}

TEST_F(BannerRenderTest, TheBannerSpeaksTheCurrentLanguage) {
    Open(960);
    if (!MultiLanguageManager::Instance()) {
        eng::GameObject* go = scene().CreateGameObject("MultiLanguageManager");
        go->AddComponent<MultiLanguageManager>();
    }
    for (LanguageType lang : {LanguageType::SC, LanguageType::EN}) {
        SCOPED_TRACE(static_cast<int>(lang));
        MultiLanguageManager::SetCurLang(lang);
        Step(2);
        AdsManager* m = Ads();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->bannerAd->label()->text, std::string(HouseBannerText(lang)));
        eng::sdl::OffscreenRenderer r(kWidth, 960);
        ASSERT_TRUE(r.ok());
        r.Render();
        Save(r, std::string("banner_lang_") + (lang == LanguageType::SC ? "sc" : "en"));
        // Bright glyph pixels on the dark strip.
        int bright = 0;
        for (int y = 960 - 78; y < 960 - 4; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (((r.Pixel(x, y) >> 24) & 255) > 140) ++bright;
        EXPECT_GT(bright, 50);
    }
}

}  // namespace
