// The toolkit showcase drawn off-screen with SDL's software renderer (no display needed), with
// the story dialogue box open in each language: the portrait's own colours in the portrait's
// place, light text pixels inside the line's box and none below it. Set BB_SCREENSHOT_DIR to
// keep the pictures.
#include <optional>
#include <string>

#include "engine/assets/data.h"
#include "engine/backend/sdl/sdl_host.h"
#include "engine/backend/sdl/sdl_text_metrics.h"
#include "engine/core/game_object.h"
#include "engine/ui/ui.h"
#include "localization/dialogue/ui_layer_story_controller.h"
#include "localization/multi_language_manager.h"
#include "support/engine_fixture.h"
#include "support/offscreen_picture.h"

namespace {

/// A language with its table name, which names the case in GoogleTest output.
struct LanguageCase {
    const char* name;
    LanguageType lang;
};

void PrintTo(const LanguageCase& c, std::ostream* os) {
    *os << c.name;
}

using Olvane::DialogueSystem::UILayer_StoryController;
using testsupport::Channel;
using testsupport::SaveScreenshot;

constexpr int kW = 540, kH = 960;

class ShowcaseRenderTest : public testsupport::EngineTest,
                           public ::testing::WithParamInterface<LanguageCase> {
  protected:
    ShowcaseRenderTest() {
        RestartWithScreen(kW, kH);
        eng::DataLibrary::Clear();  // the story group's progress starts fresh
        MultiLanguageManager::OverrideLanguageAtLoad(GetParam().lang);
    }
    ~ShowcaseRenderTest() override {
        MultiLanguageManager::OverrideLanguageAtLoad(std::nullopt);
        eng::DataLibrary::Clear();
    }
};

TEST_P(ShowcaseRenderTest, DialogueBoxShowsPortraitNameAndLine) {
    // Text laid out with the real font, as the window shows it.
    eng::sdl::ScopedFontMetrics metrics;
    engine().LoadSceneNow("showcase");
    RunFor(4.5f);  // the first line types out in full
    UILayer_StoryController* layer = UILayer_StoryController::Instance();
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(layer->gameObject()->activeSelf());
    EXPECT_FALSE(layer->CurPagePlaying());
    EXPECT_EQ(layer->playerName->text, GetParam().lang == LanguageType::SC ? "米拉" : "Mira");

    eng::sdl::OffscreenRenderer r(kW, kH);
    ASSERT_TRUE(r.ok());
    r.Render();
    const std::string lang = GetParam().name;
    SaveScreenshot(r, "showcase_dialogue_" + lang);

    // Mira's portrait: her teal backdrop near the portrait's top left corner.
    eng::Rect pr = eng::RectTransformUtility::ScreenRect(layer->protrait->rectTransform());
    const uint32_t bg = r.Pixel(static_cast<int>(pr.x + 20), kH - static_cast<int>(pr.yMax() - 20));
    EXPECT_NEAR(Channel(bg, 24), 0x2A, 30);
    EXPECT_NEAR(Channel(bg, 16), 0x6F, 30);
    EXPECT_NEAR(Channel(bg, 8), 0x6C, 30);
    // Light text pixels in the line's box.
    eng::Rect tr = eng::RectTransformUtility::ScreenRect(layer->dialogue->rectTransform());
    int light = 0;
    for (int y = kH - static_cast<int>(tr.yMax()); y < kH - static_cast<int>(tr.y); ++y)
        for (int x = static_cast<int>(tr.x); x < static_cast<int>(tr.xMax()); ++x)
            if (Channel(r.Pixel(x, y), 24) > 180 && Channel(r.Pixel(x, y), 16) > 180) ++light;
    EXPECT_GT(light, 200);
    // Nothing of the line is drawn under the dialogue box (the bottom margin of the screen).
    int stray = 0;
    for (int y = kH - 12; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (Channel(r.Pixel(x, y), 24) > 180 && Channel(r.Pixel(x, y), 16) > 180) ++stray;
    EXPECT_EQ(stray, 0);
}

INSTANTIATE_TEST_SUITE_P(Languages, ShowcaseRenderTest,
                         ::testing::Values(LanguageCase{"EN", LanguageType::EN},
                                           LanguageCase{"SC", LanguageType::SC}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
