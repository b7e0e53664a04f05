// Pause, game-over and tutorial panels on their own (no board): showing and hiding, fades on
// real and game time, the stored switches and scores, the board hooks.
#include <string>

#include "engine/audio/audio.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/services/prefs.h"
#include "engine/ui/ui.h"
#include "support/engine_fixture.h"
#include "ui/board_panel_hooks.h"
#include "ui/data_save_manager.h"
#include "ui/game_over_panel.h"
#include "ui/game_pause_panel.h"
#include "ui/tutorial_panel.h"

namespace {

using eng::GameObject;

// One eighth has an exact binary form, so four steps add up to exactly 0.5 without rounding; a
// step such as 0.1 would drift and the exact opacity checks below could fail.
constexpr float kFrame = 0.125f;  // half a second is four frames: fades land on exact values

// Builds each panel by hand under a bare canvas, so a test can leave out or swap the parts it
// needs. The board hooks and the time scale are static state that outlives a test, which is why
// they are reset around each one.
class PanelTest : public testsupport::EngineTest {
  protected:
    PanelTest() {
        // A panel leaves a hook that is already set alone, so a leftover from an earlier test
        // would keep a new panel from installing its own.
        BoardPanelHooks::showGameOverPanel = nullptr;
        BoardPanelHooks::showTutorialPanel = nullptr;
        canvas = scene().CreateGameObject("Canvas", nullptr, true);
        canvas->AddComponent<eng::Canvas>();
    }
    ~PanelTest() override {
        // Some tests end with a pause panel still open or the scale set to 0; without this the
        // next test would start with game time stopped.
        eng::Time::SetTimeScale(1);
        BoardPanelHooks::showGameOverPanel = nullptr;
        BoardPanelHooks::showTutorialPanel = nullptr;
    }

    GameObject* Child(GameObject* parent, const char* name) {
        return scene().CreateGameObject(name, parent->transform(), true);
    }
    eng::Toggle* MakeToggle(GameObject* parent, const char* name) {
        GameObject* go = Child(parent, name);
        go->AddComponent<eng::Image>();
        return go->AddComponent<eng::Toggle>();
    }
    // The component is added before its group and toggles exist, and it has already hidden itself
    // when this returns, without a frame being run. The toggles are wired to the handlers here, so
    // SetIsOn reaches the store through them while SetIsOnWithoutNotify does not.
    GamePausePanel* MakePausePanel() {
        GameObject* go = Child(canvas, "PausePanel");
        auto* p = go->AddComponent<GamePausePanel>();
        p->canvasGroup = go->AddComponent<eng::CanvasGroup>();
        p->musicToggle = MakeToggle(go, "Music");
        p->sfxToggle = MakeToggle(go, "Sfx");
        p->musicToggle->onValueChanged.AddListener([p](bool) { p->OnMusicToggleClick(); });
        p->sfxToggle->onValueChanged.AddListener([p](bool) { p->OnSfxToggleClick(); });
        return p;
    }
    GameOverPanel* MakeGameOverPanel() {
        GameObject* go = Child(canvas, "GameOverPanel");
        auto* p = go->AddComponent<GameOverPanel>();
        p->canvasGroup = go->AddComponent<eng::CanvasGroup>();
        // Ending the curve at 0.8 instead of 1 lets a test tell a value that came from the curve
        // from the final jump to full opacity.
        p->fadeInCurve = eng::AnimationCurve::Linear(0, 0, 1, 0.8f);
        p->text_curScore = Child(go, "Cur")->AddComponent<eng::Text>();
        p->text_bestScore = Child(go, "Best")->AddComponent<eng::Text>();
        p->newRecord = Child(go, "NewRecord");
        return p;
    }
    TutorialPanel* MakeTutorialPanel() {
        GameObject* go = Child(canvas, "Tutorial");
        auto* p = go->AddComponent<TutorialPanel>();
        p->canvasGroup = go->AddComponent<eng::CanvasGroup>();
        return p;
    }
    static bool Shown(const eng::Component* c) { return c->gameObject()->activeSelf(); }
    // Counts the sounds still playing by their root objects. An object already marked for
    // destruction can still be listed among the roots, so it is left out.
    int OneShots() {
        int n = 0;
        for (GameObject* go : scene().roots())
            if (go->name() == "One shot audio" && !go->IsDestroyRequested()) ++n;
        return n;
    }

    // Parent of every panel a test makes; set in the constructor and never deleted by the fixture.
    GameObject* canvas = nullptr;
};

// ---- pause panel ----------------------------------------------------------------------------

TEST_F(PanelTest, PausePanelStartsHiddenAndFadesInOnRealTimeWhileTimeStandsStill) {
    GamePausePanel* p = MakePausePanel();
    EXPECT_EQ(GamePausePanel::Instance(), p);
    EXPECT_FALSE(Shown(p));

    p->Show();
    EXPECT_TRUE(Shown(p));
    EXPECT_EQ(eng::Time::timeScale(), 0.0f);
    EXPECT_FLOAT_EQ(p->canvasGroup->alpha, 0.0f);
    // Each frame adds 0.125 / 0.5 = 0.25, although game time does not advance. The fifth value
    // shows that the opacity stays at 1 once the fade is over.
    const float expected[] = {0.25f, 0.5f, 0.75f, 1.0f, 1.0f};
    for (float a : expected) {
        Step(1, kFrame);
        EXPECT_FLOAT_EQ(p->canvasGroup->alpha, a);
    }
    EXPECT_EQ(eng::Time::deltaTime(), 0.0f) << "game time stands still";
    EXPECT_TRUE(Shown(p));
}

struct SwitchCase {
    const char* name;
    int storedMusic;  // -1: absent
    int storedSfx;
    // What the toggles must show after opening; an absent key has to read as on.
    bool musicOn, sfxOn;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Failures then show the case's name instead of its raw bytes.
void PrintTo(const SwitchCase& c, std::ostream* os) {
    *os << c.name;
}

class PauseSwitchTest : public PanelTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(PauseSwitchTest, OpeningMirrorsTheStoredSwitchesWithoutWritingThem) {
    const SwitchCase& c = GetParam();
    // An absent key is left unwritten rather than set to a default, because the test later checks
    // that opening the panel did not create it.
    if (c.storedMusic >= 0) eng::PlayerPrefs::SetInt("MusicOn", c.storedMusic);
    if (c.storedSfx >= 0) eng::PlayerPrefs::SetInt("SfxOn", c.storedSfx);
    GamePausePanel* p = MakePausePanel();
    // Start each toggle in the opposite state, so a missing update shows.
    p->musicToggle->SetIsOnWithoutNotify(!c.musicOn);
    p->sfxToggle->SetIsOnWithoutNotify(!c.sfxOn);
    p->Show();
    EXPECT_EQ(p->musicToggle->isOn, c.musicOn);
    EXPECT_EQ(p->sfxToggle->isOn, c.sfxOn);
    EXPECT_EQ(eng::PlayerPrefs::HasKey("MusicOn"), c.storedMusic >= 0);
    EXPECT_EQ(eng::PlayerPrefs::HasKey("SfxOn"), c.storedSfx >= 0);
    // The value -1 marks an absent key in the table and is also the fallback here, so one
    // comparison covers both cases: a stored 2 must still be 2, and a missing key must still give
    // -1.
    EXPECT_EQ(eng::PlayerPrefs::GetInt("MusicOn", -1), c.storedMusic);
    EXPECT_EQ(eng::PlayerPrefs::GetInt("SfxOn", -1), c.storedSfx);
}

// The last case stores 2 for music and expects off, so a reading of "anything but zero is on"
// would fail. The case names become part of the test names, so they may hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Stored, PauseSwitchTest,
                         ::testing::Values(SwitchCase{"FreshStoreBothOn", -1, -1, true, true},
                                           SwitchCase{"BothStoredOff", 0, 0, false, false},
                                           SwitchCase{"MusicOffSfxOn", 0, 1, false, true},
                                           SwitchCase{"OddValueReadsOff", 2, 1, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PanelTest, ToggleFlipsAreStoredAtOnceAndReadBackAtTheNextOpening) {
    GamePausePanel* p = MakePausePanel();
    p->Show();
    p->musicToggle->SetIsOn(false);
    // The fallback 9 is neither 0 nor 1, so a key that was never written cannot pass for a stored
    // switch.
    EXPECT_EQ(eng::PlayerPrefs::GetInt("MusicOn", 9), 0);
    EXPECT_FALSE(DataSaveManager::IsMusicOn());
    p->sfxToggle->SetIsOn(false);
    EXPECT_EQ(eng::PlayerPrefs::GetInt("SfxOn", 9), 0);
    p->OnClose();

    // Something else changes a switch while the panel is closed; the next opening shows it.
    p->musicToggle->SetIsOnWithoutNotify(true);
    // Now both toggles disagree with the store: music shows on but is stored as 0, sfx shows off
    // but is stored as 1. Show must correct both.
    DataSaveManager::SetIsSfxOn(true);
    p->Show();
    EXPECT_FALSE(p->musicToggle->isOn);
    EXPECT_TRUE(p->sfxToggle->isOn);
    // The two switches move in opposite directions, sfx from 1 to 0 and music from 0 to 1, so
    // handlers that wrote to each other's key would be noticed.
    p->sfxToggle->SetIsOn(false);
    p->musicToggle->SetIsOn(true);
    EXPECT_EQ(eng::PlayerPrefs::GetInt("SfxOn", 9), 0);
    EXPECT_EQ(eng::PlayerPrefs::GetInt("MusicOn", 9), 1);
}

TEST_F(PanelTest, ContinueFadesOutOnRealTimeThenClosesAndRestoresTime) {
    GamePausePanel* p = MakePausePanel();
    p->Show();
    // Four frames complete the fade-in and the fifth lets it finish, so the fade-out below starts
    // from exactly 1.
    Step(5, kFrame);
    p->OnContinueButtonClick();
    const float expected[] = {0.75f, 0.5f, 0.25f, 0.0f};
    for (float a : expected) {
        Step(1, kFrame);
        EXPECT_FLOAT_EQ(p->canvasGroup->alpha, a);
        EXPECT_TRUE(Shown(p)) << "still open during the fade-out";
        EXPECT_EQ(eng::Time::timeScale(), 0.0f);
    }
    // The fourth frame only brings the opacity to 0; closing and restoring the time scale come one
    // frame later. A change that closes in the same frame would break the checks in the loop
    // above.
    Step(1, kFrame);
    EXPECT_FALSE(Shown(p));
    EXPECT_EQ(eng::Time::timeScale(), 1.0f);
}

TEST_F(PanelTest, TwoContinuePressesCloseOnceWhenTheFirstFadeEnds) {
    GamePausePanel* p = MakePausePanel();
    p->Show();
    Step(5, kFrame);
    p->OnContinueButtonClick();
    // Counted from the first press, its fade closes the panel on frame 5. The second press comes
    // at frame 2 and would close on frame 7, so 2 + 3 frames tell the two apart.
    Step(2, kFrame);
    p->OnContinueButtonClick();
    Step(3, kFrame);
    ASSERT_FALSE(Shown(p)) << "closed when the first fade-out ends";
    // Reopen at once: the second fade-out was stopped with the panel and closes nothing.
    p->Show();
    // A surviving second fade-out would need only about two more frames to close the reopened
    // panel; eight frames leave ample room for that to show.
    Step(8, kFrame);
    EXPECT_TRUE(Shown(p));
    EXPECT_EQ(eng::Time::timeScale(), 0.0f);
}

TEST_F(PanelTest, RestartDuringTheFadeOutClosesAtOnceAndTheFadeNeverClosesAgain) {
    GamePausePanel* p = MakePausePanel();
    p->Show();
    Step(5, kFrame);
    p->OnContinueButtonClick();
    Step(2, kFrame);
    // Two frames into the fade-out, three are left before it would close the panel. Restart has to
    // close it now and also cancel those three, or they would hide the panel opened next.
    p->OnRestartButtonClick();
    EXPECT_FALSE(Shown(p));
    EXPECT_EQ(eng::Time::timeScale(), 1.0f);
    p->Show();
    Step(8, kFrame);
    EXPECT_TRUE(Shown(p)) << "the stopped fade-out did not run its close";
}

TEST_F(PanelTest, AnOpenPanelThatIsRemovedGivesGameTimeBack) {
    GamePausePanel* p = MakePausePanel();
    p->Show();
    Step(1, kFrame);
    // Destruction is deferred, so a frame must run before the result can be seen. No close handler
    // is called here: the panel's own removal has to undo the time scale of 0 that Show set.
    eng::Destroy(p->gameObject());
    Step(1, kFrame);
    EXPECT_EQ(eng::Time::timeScale(), 1.0f);
}

TEST_F(PanelTest, PanelHandlersWithoutTheirSceneDataDoNothing) {
    GameObject* go = Child(canvas, "Bare");
    auto* p = go->AddComponent<GamePausePanel>();
    p->Show();  // no group, no toggles, no board
    p->OnMusicToggleClick();
    p->OnSfxToggleClick();
    // With no toggle to read, the handler has no state to store; a key found here would mean it
    // had written a made-up value.
    EXPECT_FALSE(eng::PlayerPrefs::HasKey("MusicOn"));
    p->duration = 0;  // a fade of no length completes in its first frame
    Step(2, kFrame);
    p->OnContinueButtonClick();
    Step(2, kFrame);
    EXPECT_FALSE(Shown(p));
    p->OnContinueButtonClick();  // on a hidden panel: refused with a warning, no crash
    EXPECT_EQ(eng::Time::timeScale(), 1.0f);
}

// ---- game-over panel ------------------------------------------------------------------------

struct ScoreCase {
    const char* name;
    int storedBest;  // -1: absent (fresh store)
    int finalScore;
    // From here on the fields hold what is expected after Show: whether the badge is visible, the
    // label of the best score, whether the best score's key exists, and the best score read back.
    bool badge;
    std::string bestLabel;
    bool bestStored;
    int bestAfter;
};

void PrintTo(const ScoreCase& c, std::ostream* os) {
    *os << c.name;
}

class GameOverScoreTest : public PanelTest, public ::testing::WithParamInterface<ScoreCase> {};

TEST_P(GameOverScoreTest, ShowsScoresBadgeAndRaisesTheStoredBest) {
    const ScoreCase& c = GetParam();
    if (c.storedBest >= 0) eng::PlayerPrefs::SetInt("BestScore", c.storedBest);
    eng::PlayerPrefs::SetInt("CurScore", c.finalScore);
    GameOverPanel* p = MakeGameOverPanel();
    // The badge starts in the wrong state, so the check fails if Show leaves it untouched, in the
    // cases that hide it as well as in those that show it.
    p->newRecord->SetActive(!c.badge);
    ASSERT_FALSE(Shown(p));

    p->Show();
    EXPECT_TRUE(Shown(p));
    EXPECT_EQ(p->newRecord->activeSelf(), c.badge);
    EXPECT_EQ(p->text_curScore->text, std::to_string(c.finalScore));
    EXPECT_EQ(p->text_bestScore->text, c.bestLabel);
    EXPECT_EQ(eng::PlayerPrefs::HasKey("BestScore"), c.bestStored);
    EXPECT_EQ(DataSaveManager::GetBestScore(), c.bestAfter);
}

// A record must be strictly higher: 57 against 57 gives no badge. On a fresh store the best reads
// as 0, so a final score of 0 is no record and must not create the key, while 3 is a record and
// writes it.
INSTANTIATE_TEST_SUITE_P(
    Scores, GameOverScoreTest,
    ::testing::Values(ScoreCase{"ZeroOnAFreshStore", -1, 0, false, "0", false, 0},
                      ScoreCase{"EqualToTheBest", 57, 57, false, "57", true, 57},
                      ScoreCase{"BelowTheBest", 57, 12, false, "57", true, 57},
                      ScoreCase{"NewRecord", 57, 1203, true, "1203", true, 1203},
                      ScoreCase{"FirstPointsOnAFreshStore", -1, 3, true, "3", true, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PanelTest, GameOverFadeFollowsTheCurveOnGameTimeAndEndsAtFullOpacity) {
    GameOverPanel* p = MakeGameOverPanel();
    p->Show();
    EXPECT_FLOAT_EQ(p->canvasGroup->alpha, 0.0f);
    // Each frame covers a quarter of the fade, and 0.25 x 0.8 = 0.2. The fifth frame does not
    // follow the curve but sets full opacity. These products are not exact in binary, hence the
    // tolerance.
    const float expected[] = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f};  // the curve ends at 0.8
    for (float a : expected) {
        Step(1, kFrame);
        EXPECT_NEAR(p->canvasGroup->alpha, a, 1e-5f);
    }
    // On game time: at time scale 0 a new fade stands still.
    p->Show();
    // Show on a panel that is already open starts again from opacity 0. If the fade ran on real
    // time, the four frames would bring it to 0.8.
    eng::Time::SetTimeScale(0);
    Step(4, kFrame);
    EXPECT_FLOAT_EQ(p->canvasGroup->alpha, 0.0f);
}

TEST_F(PanelTest, GameOverSoundObeysTheSwitchAndAMissingClipIsSilent) {
    GameOverPanel* p = MakeGameOverPanel();
    p->Show();  // no clip
    EXPECT_EQ(OneShots(), 0);
    // No frame runs between the calls to Show and the counts, so a sound cannot end before it is
    // counted. The final count of 1 also proves that the two earlier openings added nothing.
    p->sfxGameOver = eng::AudioClip::CreateSilent("panel_test_game_over", 0.5f);
    DataSaveManager::SetIsSfxOn(false);
    p->Show();
    EXPECT_EQ(OneShots(), 0);
    DataSaveManager::SetIsSfxOn(true);
    p->Show();
    EXPECT_EQ(OneShots(), 1);
}

TEST_F(PanelTest, GameOverRestartHidesAtOnceAndQuitAsksTheApplication) {
    GameOverPanel* p = MakeGameOverPanel();
    p->Show();
    Step(1, kFrame);
    p->OnRestartButtonClick();  // no board registered: only the hiding
    EXPECT_FALSE(Shown(p));
    // Checked before the quit button is pressed, so that the request seen afterwards can only come
    // from that button.
    EXPECT_FALSE(eng::Application::IsQuitRequested());
    p->OnQuitButtonClick();
    EXPECT_TRUE(eng::Application::IsQuitRequested());
}

TEST_F(PanelTest, PanelsInstallTheirBoardHooksAndRemoveThemWhenDestroyed) {
    GameOverPanel* over = MakeGameOverPanel();
    TutorialPanel* tutorial = MakeTutorialPanel();
    ASSERT_TRUE(BoardPanelHooks::showGameOverPanel);
    ASSERT_TRUE(BoardPanelHooks::showTutorialPanel);
    // Both panels are hidden at this point, so this also shows that a hook can open an inactive
    // panel.
    BoardPanelHooks::showGameOverPanel();
    BoardPanelHooks::showTutorialPanel();
    EXPECT_TRUE(Shown(over));
    EXPECT_TRUE(Shown(tutorial));

    eng::Destroy(over->gameObject());
    eng::Destroy(tutorial->gameObject());
    // The hooks are released when the deferred destruction runs. One left behind would call into a
    // panel that no longer exists.
    Step(1, kFrame);
    EXPECT_FALSE(BoardPanelHooks::showGameOverPanel);
    EXPECT_FALSE(BoardPanelHooks::showTutorialPanel);
}

TEST_F(PanelTest, AHookInstalledByAnotherPartyIsKept) {
    int calls = 0;
    // Installed before the panel is made, so the panel finds the hook taken. The lambda refers to
    // a local variable, and the fixture's destructor drops it before another test could call it.
    BoardPanelHooks::showGameOverPanel = [&calls] { ++calls; };
    GameOverPanel* p = MakeGameOverPanel();
    BoardPanelHooks::showGameOverPanel();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(Shown(p));
    eng::Destroy(p->gameObject());
    Step(1, kFrame);
    ASSERT_TRUE(BoardPanelHooks::showGameOverPanel) << "not removed by the panel";
    BoardPanelHooks::showGameOverPanel();
    EXPECT_EQ(calls, 2);
}

TEST_F(PanelTest, ASecondPanelIsDestroyedAndTheFirstKeepsTheHook) {
    GameOverPanel* first = MakeGameOverPanel();
    // The Ref turns empty once its object is destroyed, so it can be tested after the frame; a raw
    // pointer would be left dangling.
    eng::Ref<GameOverPanel> second = MakeGameOverPanel();
    Step(1, kFrame);
    EXPECT_EQ(GameOverPanel::Instance(), first);
    EXPECT_FALSE(second);
    ASSERT_TRUE(BoardPanelHooks::showGameOverPanel);
    BoardPanelHooks::showGameOverPanel();
    EXPECT_TRUE(Shown(first));
}

// ---- tutorial panel -------------------------------------------------------------------------

TEST_F(PanelTest, TutorialLivesAboutThreeSecondsAndHidesItself) {
    TutorialPanel* p = MakeTutorialPanel();
    EXPECT_FALSE(Shown(p));
    p->Show();
    EXPECT_TRUE(Shown(p));
    EXPECT_FLOAT_EQ(p->canvasGroup->alpha, 0.0f);
    // 60 frames a second; sample the opacity at chosen times.
    struct Sample {
        // The time is counted from Show, not from the previous sample. The ranges for the fades
        // are wide because the opacity there depends on the exact frame reached.
        float t, lo, hi;
        bool shown;
    } samples[] = {
        {0.25f, 0.45f, 0.55f, true},  // fading in
        {0.6f, 1.0f, 1.0f, true},     // full
        {2.4f, 1.0f, 1.0f, true},     // still full
        {2.75f, 0.4f, 0.6f, true},    // fading out
        {3.1f, 0.0f, 0.0f, false},    // gone
    };
    float now = 0;
    for (const Sample& s : samples) {
        // Runs only the difference to the previous sample, for instance 0.6 - 0.25 = 0.35 s for
        // the second one, so the samples must stay in rising order.
        RunFor(s.t - now);
        now = s.t;
        EXPECT_EQ(Shown(p), s.shown) << "at " << s.t;
        if (s.shown) {
            EXPECT_GE(p->canvasGroup->alpha, s.lo) << "at " << s.t;
            EXPECT_LE(p->canvasGroup->alpha, s.hi) << "at " << s.t;
        }
    }
    EXPECT_FLOAT_EQ(p->canvasGroup->alpha, 0.0f);
}

TEST_F(PanelTest, TutorialStandsStillWhileTimeIsStoppedAndCarriesOnAfterwards) {
    TutorialPanel* p = MakeTutorialPanel();
    p->Show();
    RunFor(1.0f);
    eng::Time::SetTimeScale(0);
    // Ten seconds is more than three times the panel's whole life, so a timer on real time would
    // have hidden it by now.
    RunFor(10.0f);
    EXPECT_TRUE(Shown(p));
    EXPECT_FLOAT_EQ(p->canvasGroup->alpha, 1.0f);
    eng::Time::SetTimeScale(1);
    // Game time since Show is now 1.0 + 1.8 = 2.8 s, inside the fade-out; the ten stopped seconds
    // do not count. Another 0.5 s makes 3.3 s, past the end.
    RunFor(1.8f);
    EXPECT_TRUE(Shown(p));
    EXPECT_LT(p->canvasGroup->alpha, 1.0f) << "fading out";
    RunFor(0.5f);
    EXPECT_FALSE(Shown(p));
}

}  // namespace
