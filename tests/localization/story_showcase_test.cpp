// The showcase scene's story: the first conversation opens with the scene, clicks on the box
// walk it, the next one opens a moment after it closes, and the story button replays the last
// one once the chain is through.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/assets/data.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/ui/ui.h"
#include "localization/dialogue/story_showcase.h"
#include "localization/dialogue/ui_layer_story_controller.h"
#include "localization/multi_language_manager.h"
#include "support/engine_fixture.h"

namespace {

using Olvane::DialogueSystem::DialogueConfigGroup;
using Olvane::DialogueSystem::UILayer_StoryController;

class StoryShowcaseTest : public testsupport::EngineTest {
  protected:
    StoryShowcaseTest() { eng::DataLibrary::Clear(); }  // the group's progress starts fresh
    ~StoryShowcaseTest() override {
        MultiLanguageManager::OverrideLanguageAtLoad(std::nullopt);
        MultiLanguageManager::langText = nullptr;
        MultiLanguageManager::LocalizationUpdate.Clear();
        eng::DataLibrary::Clear();
    }
    void Load() {
        engine().LoadSceneNow("showcase");
        Step(1);
        layer = UILayer_StoryController::Instance();
        ASSERT_NE(layer, nullptr);
        group = eng::DataLibrary::Get<DialogueConfigGroup>("StoryDialogueGroup");
    }
    static eng::Vector2 Centre(const eng::Component* c) {
        return eng::RectTransformUtility::ScreenRect(c->gameObject()->rectTransform()).center();
    }
    void ClickBox() {
        eng::Vector2 p = Centre(layer->_button.get());
        Click(p.x, p.y);
    }
    std::string Name() { return layer->playerName->text; }
    bool Shown() { return layer->gameObject()->activeSelf(); }

    UILayer_StoryController* layer = nullptr;
    DialogueConfigGroup* group = nullptr;
};

TEST_F(StoryShowcaseTest, ConversationsFollowOneAnotherOnRealTime) {
    Load();
    ASSERT_TRUE(Shown());
    EXPECT_EQ(Name(), "Mira");
    EXPECT_EQ(layer->curPageStr.rfind("Grandpa's letter", 0), 0u);
    eng::Time::SetTimeScale(0);  // the chain runs on real time
    const int lines = group->dialogueConfigs[0].DialoguePages();
    for (int i = 0; i < lines * 2 && Shown(); ++i) ClickBox();  // complete, then go on
    EXPECT_FALSE(Shown());
    RunFor(0.5f);
    EXPECT_FALSE(Shown());
    RunFor(0.4f);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(Name(), "Pip");
    EXPECT_EQ(group->dialogueIndex, 2);
}

TEST_F(StoryShowcaseTest, ChainStopsAtTheEndAndTheButtonReplaysTheLastConversation) {
    MultiLanguageManager::OverrideLanguageAtLoad(LanguageType::SC);
    Load();
    group->dialogueIndex = static_cast<int>(group->dialogueConfigs.size()) - 1;
    // Walk the open conversation to its end; the epilogue follows it.
    for (int i = 0; i < 40 && Shown(); ++i) ClickBox();
    RunFor(1);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(Name(), "豆豆");
    for (int i = 0; i < 10 && Shown(); ++i) ClickBox();
    ASSERT_FALSE(Shown());
    RunFor(2);
    EXPECT_FALSE(Shown()) << "nothing chains after the last conversation";
    // The story button (top left) shows the last one again: the group keeps its last one.
    eng::Transform* button = nullptr;
    for (eng::GameObject* root : scene().roots())
        if (eng::Transform* t = root->transform()->Find("Header")) button = t->Find("StoryButton");
    ASSERT_NE(button, nullptr);
    eng::Vector2 p = Centre(button);
    Click(p.x, p.y);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(Name(), "豆豆");
    EXPECT_EQ(layer->_dialogueConfig, &group->dialogueConfigs.back());
}

}  // namespace
