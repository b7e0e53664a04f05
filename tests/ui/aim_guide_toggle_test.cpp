// The pause panel's aim-guide toggle: it shows the stored choice when the panel opens, a press
// stores the other one and the next aim draws in it, and its labels read in both languages.
#include <gtest/gtest.h>

#include <string>

#include "board/brick_manager.h"
#include "board/draw_balls_in_line.h"
#include "engine/core/camera.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/services/prefs.h"
#include "engine/ui/ui.h"
#include "localization/localized_components.h"
#include "localization/multi_language_manager.h"
#include "support/game_scene_fixture.h"
#include "ui/data_save_manager.h"
#include "ui/game_pause_panel.h"

namespace {

using eng::GameObject;
using eng::Vector3;

class AimGuideToggleTest : public testsupport::GameSceneTest {
  protected:
    void SetUp() override { LoadGame(); }
    void OpenPause() {
        // ClickOn spans two frames, so the panel is already active when the next line checks it,
        // though its fade has barely begun.
        ClickOn("PauseButton");
        ASSERT_TRUE(GamePausePanel::Instance()->gameObject()->activeSelf());
        // Lets the fade-in finish, so that the toggle and the resume button take the presses that
        // follow.
        RunFor(0.6f);
    }
    void ClosePause() {
        ClickOn("ResumeButton");
        // The panel stays active while it fades out, so checking for an inactive object right
        // after the click would fail.
        RunFor(0.7f);
        ASSERT_FALSE(GamePausePanel::Instance()->gameObject()->activeSelf());
    }
    eng::Toggle& Toggle() { return *Widget("AimGuideToggle")->GetComponent<eng::Toggle>(); }
    /// The value label that shows: "classic", "bounce", or "" when not exactly one does.
    std::string ShownValue() {
        bool c = Widget("AimGuideClassicLabel")->activeInHierarchy();
        bool b = Widget("AimGuideBounceLabel")->activeInHierarchy();
        // Equal flags mean both labels or neither are visible; the empty string then matches
        // neither expected name and the comparison fails.
        return c == b ? "" : c ? "classic" : "bounce";
    }
    /// Aims once from the launch point and tells whether the Bounce guide drew.
    bool AimDrawsBounce() {
        Vector3 o = BrickManager::FakeBall()->transform()->position();
        Vector3 s = eng::Camera::main()->WorldToScreenPoint(o + Vector3(1, 3, 0));
        Press(s.x, s.y);
        Step(1);
        // Read while the pointer is still held: the release below fires the shot, and the guide
        // belongs to the aim before it.
        bool bounce = BrickManager::Instance()->drawBallsInLine->LastBouncePath().hit;
        Release(s.x, s.y);
        Step(1);
        return bounce;
    }
};

TEST_F(AimGuideToggleTest, APressStoresTheOtherStyleAndTheNextAimUsesIt) {
    OpenPause();
    EXPECT_FALSE(Toggle().isOn);
    EXPECT_EQ(ShownValue(), "classic");
    // The classic reading above therefore comes from the default for an absent key, not from a
    // stored value.
    EXPECT_FALSE(eng::PlayerPrefs::HasKey(DataSaveManager::AimGuide)) << "opening writes nothing";

    ClickOn("AimGuideToggle");
    EXPECT_TRUE(Toggle().isOn);
    EXPECT_EQ(DataSaveManager::GetAimGuide(), AimGuideStyle::Bounce);
    EXPECT_EQ(ShownValue(), "bounce");
    // Music and sound start on by default, so these two lines catch a press on the guide toggle
    // that reaches its neighbours' settings.
    EXPECT_TRUE(DataSaveManager::IsMusicOn());
    EXPECT_TRUE(DataSaveManager::IsSfxOn());
    ClosePause();
    EXPECT_TRUE(AimDrawsBounce());

    // Back to the classic line.
    RunFor(0.1f);
    // The release in AimDrawsBounce has fired a ball, so this opening may come in the middle of a
    // shot.
    OpenPause();
    EXPECT_TRUE(Toggle().isOn);
    ClickOn("AimGuideToggle");
    EXPECT_EQ(DataSaveManager::GetAimGuide(), AimGuideStyle::Classic);
    EXPECT_EQ(ShownValue(), "classic");
}

TEST_F(AimGuideToggleTest, AStoredBounceIsShownAfterTheStoreAndTheGameStartAgain) {
    DataSaveManager::SetAimGuide(AimGuideStyle::Bounce);
    // Opens the same settings file again before the second scene load (SetUp did the first), so
    // the choice has to come back through the store.
    ASSERT_TRUE(eng::PlayerPrefs::Open((userDir_.path() / "settings.db").string()));
    LoadGame();
    OpenPause();
    EXPECT_TRUE(Toggle().isOn);
    EXPECT_EQ(ShownValue(), "bounce");
    ClosePause();
    EXPECT_TRUE(AimDrawsBounce());
}

TEST_F(AimGuideToggleTest, CaptionAndValuesReadInBothLanguages) {
    // The expected words are spelled out here instead of being looked up by id, so a wrong entry
    // in the language table fails too.
    struct Label {
        const char* object;
        Enum_Localization id;
        const char* en;
        const char* sc;
    };
    const Label labels[] = {
        {"AimGuideCaption", Enum_Localization::aim_guide_12, "Aim guide", "瞄准线"},
        {"AimGuideClassicLabel", Enum_Localization::aim_classic_13, "Classic", "经典"},
        {"AimGuideBounceLabel", Enum_Localization::aim_bounce_14, "Bounce", "反弹"},
    };
    OpenPause();
    // Both value labels enabled, so that both follow the language.
    Widget("AimGuideBounceLabel")->SetActive(true);
    // The labels are already enabled when the language changes, so this also covers refreshing a
    // visible text, not just filling it in at start.
    for (LanguageType lang : {LanguageType::EN, LanguageType::SC}) {
        MultiLanguageManager::SetCurLang(lang);
        for (const Label& l : labels) {
            SCOPED_TRACE(l.object);
            GameObject* go = Widget(l.object);
            // Fatal on purpose: the next line dereferences the component.
            ASSERT_NE(go->GetComponent<LocalizationText>(), nullptr);
            EXPECT_EQ(go->GetComponent<LocalizationText>()->textId, l.id);
            EXPECT_EQ(go->GetComponent<eng::Text>()->text, lang == LanguageType::EN ? l.en : l.sc);
        }
    }
}

}  // namespace
