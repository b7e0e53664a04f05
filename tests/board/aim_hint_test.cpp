// The aim hint: its button shows only while the board waits for a shot, its press draws the
// faint line of the bot's own aim choice, never aims or fires, and the board records its use.
#include <gtest/gtest.h>

#include "board/aim_choice.h"
#include "board/aim_hint.h"
#include "board/brick_manager.h"
#include "board/draw_balls_in_line.h"
#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/transform.h"
#include "engine/ui/ui.h"
#include "localization/localized_components.h"
#include "localization/multi_language_manager.h"
#include "support/game_scene_fixture.h"
#include "ui/game_pause_panel.h"

namespace {

using eng::Vector3;

class AimHintTest : public testsupport::GameSceneTest {
  protected:
    void SetUp() override {
        LoadGame();
        eng::GameObject* line = scene().Find("HintLine");
        ASSERT_NE(line, nullptr);
        hint = line->GetComponent<AimHint>();
        ASSERT_NE(hint, nullptr);
    }
    /// True while a dot of the hint's line shows.
    bool HintDots() {
        for (auto& dot : hint->hintLine->ballList)
            if (dot && dot->activeSelf()) return true;
        return false;
    }
    /// The bot's aim on the board as it stands, asked as the hint asks it.
    Vector3 BotTarget() {
        eng::RandomStream rng(AimHint::HintSeed(board()));
        return aim_choice::ChooseTarget(board(), rng);
    }

    AimHint* hint = nullptr;
};

TEST_F(AimHintTest, TheButtonShowsOnlyWhileTheBoardWaitsForAShot) {
    EXPECT_TRUE(Shown("HintButton")) << "the board waits for its first shot";
    ShootAt(LaunchPoint() + Vector3(1, 4, 0));
    ASSERT_TRUE(board().IsFired());
    EXPECT_FALSE(Shown("HintButton")) << "during the shot";
    ASSERT_TRUE(RunUntil([&] { return BoardOpen(); }, 30));
    Step(1);
    EXPECT_TRUE(Shown("HintButton")) << "the next round";
    ClickOn("PauseButton");
    EXPECT_FALSE(Shown("HintButton")) << "paused";
    GamePausePanel::Instance()->OnRestartButtonClick();
    Step(1);
    EXPECT_TRUE(Shown("HintButton")) << "the new game waits for its first shot";
}

TEST_F(AimHintTest, TheButtonReadsInBothLanguages) {
    eng::GameObject* label = Widget("HintButtonLabel");
    ASSERT_NE(label, nullptr);
    ASSERT_NE(label->GetComponent<LocalizationText>(), nullptr);
    EXPECT_EQ(label->GetComponent<LocalizationText>()->textId, Enum_Localization::hint_16);
    MultiLanguageManager::SetCurLang(LanguageType::EN);
    EXPECT_EQ(label->GetComponent<eng::Text>()->text, "Hint");
    MultiLanguageManager::SetCurLang(LanguageType::SC);
    EXPECT_EQ(label->GetComponent<eng::Text>()->text, "提示");
}

TEST_F(AimHintTest, APressDrawsTheBotsAimFaintlyNeverFiresAndIsRecorded) {
    RunFor(0.6f);
    ASSERT_FALSE(board().HintUsedThisGame());
    const Vector3 start = LaunchPoint();
    const Vector3 target = BotTarget();
    ClickOn("HintButton");
    EXPECT_FALSE(board().IsFired()) << "the hint never fires";
    EXPECT_FALSE(Aiming()) << "nor draws the player's line";
    ASSERT_TRUE(hint->Shown());
    EXPECT_TRUE(HintDots());
    EXPECT_TRUE(board().HintUsedThisGame());
    EXPECT_EQ(hint->Target(), target);
    EXPECT_EQ(hint->Direction(), aim_choice::DirectionTowards(start, target));
    // The first faint dot lies on that aim.
    Vector3 first = hint->hintLine->ballList.front()->transform()->position() - start;
    EXPECT_NEAR(first.normalized().x, hint->Direction().x, 1e-5f);
    EXPECT_NEAR(first.normalized().y, hint->Direction().y, 1e-5f);
    RunFor(1.0f);
    EXPECT_FALSE(board().IsFired());

    // The shot the bot would take there: a press on its target leaves along the hint.
    ShootAt(target);
    ASSERT_TRUE(board().IsFired());
    EXPECT_NEAR(board().Direction().x, hint->Direction().x, 1e-4f);
    EXPECT_NEAR(board().Direction().y, hint->Direction().y, 1e-4f);
    EXPECT_FALSE(hint->Shown()) << "the line goes with the shot";
    EXPECT_FALSE(HintDots());
    EXPECT_TRUE(board().HintUsedThisGame()) << "the record lasts the game";

    hint->OnHintButtonClick();  // during a shot: nothing
    EXPECT_FALSE(hint->Shown());

    ASSERT_TRUE(RunUntil([&] { return BoardOpen(); }, 30));
    board().Restart(true);
    EXPECT_FALSE(board().HintUsedThisGame()) << "a new game starts unrecorded";
}

TEST_F(AimHintTest, TheHintOfARoundIsTheSameEachTimeAndANewGameTakesItAway) {
    RunFor(0.6f);
    ClickOn("HintButton");
    const Vector3 once = hint->Direction();
    ClickOn("HintButton");
    EXPECT_EQ(hint->Direction(), once);
    board().Restart(true);
    Step(1);
    EXPECT_FALSE(hint->Shown());
    EXPECT_FALSE(HintDots());
}

}  // namespace
