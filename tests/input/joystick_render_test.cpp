// The showcase drawn off-screen with SDL's software renderer (no display needed): the floating
// joystick opened over the dialogue portrait is seen on top of it. Set BB_SCREENSHOT_DIR to
// keep the pictures.
#include <gtest/gtest.h>

#include <string>

#include "engine/assets/data.h"
#include "engine/backend/sdl/sdl_host.h"
#include "engine/backend/sdl/sdl_text_metrics.h"
#include "engine/core/game_object.h"
#include "engine/ui/ui.h"
#include "input/joystick_controller.h"
#include "localization/dialogue/ui_layer_story_controller.h"
#include "localization/multi_language_manager.h"
#include "support/engine_fixture.h"
#include "support/offscreen_picture.h"

namespace {

using Olvane::DialogueSystem::UILayer_StoryController;
using testsupport::Channel;
using testsupport::SaveScreenshot;

constexpr int kW = 540, kH = 960;

class JoystickRenderTest : public testsupport::EngineTest {
  protected:
    JoystickRenderTest() {
        RestartWithScreen(kW, kH);
        eng::DataLibrary::Clear();  // the story group's progress starts fresh
    }
    ~JoystickRenderTest() override {
        eng::DataLibrary::Clear();
        MultiLanguageManager::langText = nullptr;
        MultiLanguageManager::LocalizationUpdate.Clear();
    }
};

TEST_F(JoystickRenderTest, TheJoystickOpenedOverThePortraitIsSeenOnTopOfIt) {
    eng::sdl::ScopedFontMetrics metrics;
    engine().LoadSceneNow("showcase");
    RunFor(4.5f);  // the first line has typed out beside the portrait
    UILayer_StoryController* layer = UILayer_StoryController::Instance();
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(layer->gameObject()->activeInHierarchy());
    JoystickController* j = JoystickController::Instance();
    ASSERT_NE(j, nullptr);

    // A point of the portrait above the dialogue box, where a press reaches the field.
    const eng::Rect portrait =
        eng::RectTransformUtility::ScreenRect(layer->protrait->rectTransform());
    const eng::Rect box =
        eng::RectTransformUtility::ScreenRect(layer->_button->gameObject()->rectTransform());
    ASSERT_GT(portrait.yMax(), box.yMax() + 40);
    const float x = portrait.center().x, y = (box.yMax() + portrait.yMax()) / 2;
    const int px = static_cast<int>(x), py = kH - 1 - static_cast<int>(y);

    eng::sdl::OffscreenRenderer r(kW, kH);
    ASSERT_TRUE(r.ok());
    r.Render();
    const uint32_t before = r.Pixel(px, py);

    Press(x, y);
    Step(1);
    ASSERT_TRUE(JoystickController::IsStickHeld());
    r.Render();
    SaveScreenshot(r, "showcase_joystick_over_portrait");
    // The knob (white at the joystick's opacity) is blended over the portrait's own colour.
    const uint32_t after = r.Pixel(px, py);
    const float a = j->imageAlpha;
    for (int shift : {24, 16, 8}) {
        SCOPED_TRACE(shift);
        const float want = a * 255 + (1 - a) * static_cast<float>(Channel(before, shift));
        EXPECT_NEAR(Channel(after, shift), want, 8);
    }
    Release(x, y);
    Step(1);
}

}  // namespace
