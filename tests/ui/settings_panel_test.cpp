// The settings panel, through the game scene in the headless engine: each choice is stored by a
// press on its row, read back after the program starts again (the store closed and opened, a
// new engine, the scene loaded), and its effect seen, both at once and after the restart; a
// reduced-motion shot has frames without shake or flash; the effects volume scales what the
// mixer puts out; a language choice relabels every label in the same call; a row file with a
// wrong number of options is refused naming the file and the field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "audio/music_player.h"
#include "board/board_input.h"
#include "board/brick_generate_config.h"
#include "board/circle_bonus_controller.h"
#include "board/draw_balls_in_line.h"
#include "board/hit_feedback.h"
#include "core/scene_extension.h"
#include "engine/audio/audio.h"
#include "engine/core/camera.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/services/prefs.h"
#include "localization/localized_components.h"
#include "localization/multi_language_manager.h"
#include "support/game_scene_fixture.h"
#include "ui/data_save_manager.h"
#include "ui/game_over_panel.h"
#include "ui/game_pause_panel.h"
#include "ui/haptics.h"
#include "ui/settings_panel.h"

namespace {

using eng::Vector3;

/// A vibrator that counts nothing itself: `Haptics::PulseCount` does.
void FakePulse(int) {}

class SettingsPanelTest : public testsupport::GameSceneTest {
  public:
    void SetUp() override { LoadGame(); }
    void TearDown() override {
        Haptics::Install({});
        testsupport::GameSceneTest::TearDown();
    }

    void Press(const std::string& name) { ClickOn(name); }
    bool IsShown(const std::string& name) { return Shown(name); }
    eng::GameObject* Find(const std::string& name) { return Widget(name); }
    BrickManager& Board() { return board(); }
    void Run(float seconds) { RunFor(seconds); }

    void OpenSettings() {
        ClickOn("PauseButton");
        RunFor(0.6f);
        ClickOn("PauseSettingsButton");
        ASSERT_TRUE(Shown(*SettingsPanel::Instance()));
    }
    /// Back to the pause panel, and on to the game.
    void CloseSettingsAndResume() {
        ClickOn("SettingsBackButton");
        ASSERT_FALSE(Shown(*SettingsPanel::Instance()));
        ClickOn("ResumeButton");
        RunFor(0.7f);
        ASSERT_FALSE(Shown(*GamePausePanel::Instance()));
    }
    /// The program starts again on the same settings file: the store is closed (which commits
    /// it) and opened again, the engine is made anew and the game scene loads.
    void RestartProgram() {
        const std::string path = (userDir_.path() / "settings.db").string();
        eng::PlayerPrefs::Close();
        eng::Engine::Options o;
        o.headless = true;
        Restart(o);
        ASSERT_TRUE(eng::PlayerPrefs::Open(path));
        LoadGame();
    }
    /// Bricks of `hits` hits across the row at y = 4 (every other brick and circle gone).
    void FillRow(int hits, float y = 4) {
        SceneExtension::ClearChildren(board().brickParent.get());
        for (int x = -3; x <= 3; ++x) {
            eng::GameObject* go =
                eng::Instantiate(board().brickTemplate, Vector3(static_cast<float>(x), y, 0),
                                 eng::Quaternion::identity(), board().brickParent.get());
            go->GetComponent<BrickController>()->Init(hits, 0);
        }
        Step(1);
    }
    void Shoot(Vector3 world) { ShootAt(world); }
    std::vector<BrickController*> LiveBricks() { return Bricks(); }
    bool Open() { return BoardOpen(); }
    bool Until(const std::function<bool()>& done, float seconds) { return RunUntil(done, seconds); }
    /// Aims once from the launch point and tells whether the Bounce guide drew.
    bool AimDrawsBounce() {
        Vector3 o = BrickManager::FakeBall()->transform()->position();
        eng::Vector2 s = Screen(o + Vector3(1, 3, 0));
        testsupport::EngineTest::Press(s.x, s.y);
        Step(1);
        bool bounce = board().drawBallsInLine->LastBouncePath().hit;
        Release(s.x, s.y);
        Step(1);
        return bounce;
    }
};

int Stored(std::string_view key) {
    return eng::PlayerPrefs::GetInt(key, -99);
}

// ---- every choice: stored, read back after a restart, its effect seen ---------------------------

struct Choice {
    const char* name;
    std::string_view key;
    /// Presses on the open panel that make the choice.
    std::vector<const char*> presses;
    int stored;
    /// The panel shows the choice (it is open).
    std::function<void(SettingsPanelTest&)> shown;
    /// Its effect, seen in play (the panels are closed).
    std::function<void(SettingsPanelTest&)> seen;
};

void PrintTo(const Choice& c, std::ostream* os) {
    *os << c.name;
}

std::string TextOf(SettingsPanelTest& t, const std::string& name) {
    eng::GameObject* go = t.Find(name);
    return go ? go->GetComponent<eng::Text>()->text : "";
}

/// The row's chosen option reads 1 (the second) on its buttons and marks.
std::function<void(SettingsPanelTest&)> SecondChosen(std::string row) {
    return [row](SettingsPanelTest& t) {
        EXPECT_EQ(t.Find(row)->GetComponent<SettingChoice>()->Chosen(), 1);
        EXPECT_TRUE(t.IsShown(row + "Option1Mark"));
        EXPECT_FALSE(t.IsShown(row + "Option0Mark"));
    };
}

const Choice kChoices[] = {
    {"MusicVolume",
     DataSaveManager::MusicVolume,
     {"MusicVolumeRowDown"},
     90,
     [](SettingsPanelTest& t) { EXPECT_EQ(TextOf(t, "MusicVolumeRowValue"), "90"); },
     [](SettingsPanelTest&) {
         MusicPlayer* music = MusicPlayer::Instance();
         ASSERT_NE(music, nullptr);
         EXPECT_FLOAT_EQ(music->source->volume, music->volume * 0.9f);
     }},
    {"EffectsVolume",
     DataSaveManager::EffectsVolume,
     {"EffectsVolumeRowDown", "EffectsVolumeRowDown", "EffectsVolumeRowDown"},
     70,
     [](SettingsPanelTest& t) { EXPECT_EQ(TextOf(t, "EffectsVolumeRowValue"), "70"); },
     [](SettingsPanelTest&) {
         // The next sound takes a voice at 70 %.
         MusicPlayer::PlaySfx(eng::AudioClip::Load("brick_hit"));
         bool found = false;
         for (eng::Transform* ch : MusicPlayer::Instance()->transform()->children())
             if (auto* s = ch->gameObject()->GetComponent<eng::AudioSource>())
                 if (s->isPlaying()) {
                     found = true;
                     EXPECT_FLOAT_EQ(s->volume, 0.7f);
                 }
         EXPECT_TRUE(found);
     }},
    {"AimGuide",
     DataSaveManager::AimGuide,
     {"AimGuideRowOption1"},
     1,
     SecondChosen("AimGuideRow"),
     [](SettingsPanelTest& t) {
         EXPECT_TRUE(t.AimDrawsBounce());
         // The pause panel's toggle names the same setting.
         t.Press("PauseButton");
         t.Run(0.6f);
         EXPECT_TRUE(t.Find("AimGuideToggle")->GetComponent<eng::Toggle>()->isOn);
         EXPECT_TRUE(t.IsShown("AimGuideBounceLabel"));
     }},
    {"AimMode",
     DataSaveManager::AimModeKey,
     {"AimModeRowOption1"},
     1,
     SecondChosen("AimModeRow"),
     [](SettingsPanelTest&) { EXPECT_EQ(DataSaveManager::GetAimMode(), AimMode::Tap); }},
    {"AutoHurry",
     DataSaveManager::AutoHurry,
     {"AutoHurryRowOption1"},
     1,
     SecondChosen("AutoHurryRow"),
     [](SettingsPanelTest& t) {
         // A shot of 80 balls lasts past 6 s: x2 from 3 s and x3 from 6 s of its fixed steps, by
         // the seam a player's >> takes, so the recording holds both.
         t.FillRow(100000);
         t.Board().SetCurBallNumber(80);
         t.Shoot(Vector3(0.5f, 0, 0));
         ASSERT_TRUE(t.Board().IsShotInFlight());
         ASSERT_TRUE(t.Until([&] { return t.Board().ShotSpeed() == 2; }, 10));
         EXPECT_GE(t.Board().ShotTime(), BrickManager::kHurryAfterSeconds);
         EXPECT_LT(t.Board().ShotTime(), BrickManager::kHurryAfterSeconds + 0.05f);
         ASSERT_TRUE(t.Until([&] { return t.Board().ShotSpeed() == 3; }, 10));
         EXPECT_GE(t.Board().ShotTime(), BrickManager::kAutoFastestSeconds);
         EXPECT_LT(t.Board().ShotTime(), BrickManager::kAutoFastestSeconds + 0.1f);
         int hurries = 0;
         for (const auto& e : BoardInput::Recording().events)
             hurries += e.kind == replay::EventKind::Hurry;
         EXPECT_EQ(hurries, 2);
     }},
    {"ReducedMotion",
     DataSaveManager::ReducedMotion,
     {"ReducedMotionRowOption1"},
     1,
     SecondChosen("ReducedMotionRow"),
     [](SettingsPanelTest& t) {
         // A surviving hit does not flash (the frames of a whole shot: ReducedMotion tests).
         t.FillRow(5);
         BrickController* brick = t.LiveBricks().front();
         brick->Flash(0.1f, 0.6f);
         EXPECT_FALSE(brick->Flashing());
         EXPECT_LT(HitFeedback::ParticleShare(), 1.0f);
     }},
    {"ColourSafe",
     DataSaveManager::ColourSafe,
     {"ColourSafeRowOption1"},
     1,
     SecondChosen("ColourSafeRow"),
     [](SettingsPanelTest& t) {
         t.FillRow(3);
         for (BrickController* b : t.LiveBricks()) {
             ASSERT_GE(b->PaletteEntry(), 0);
             EXPECT_EQ(b->spriteRenderer->color,
                       b->Palette()->colourSafeList[static_cast<size_t>(b->PaletteEntry())]);
         }
     }},
    {"Vibration",
     DataSaveManager::Vibration,
     {"VibrationRowOption1"},
     1,
     SecondChosen("VibrationRow"),
     [](SettingsPanelTest& t) {
         const int before = Haptics::PulseCount();
         t.FillRow(1);
         t.Shoot(Vector3(0, 4, 0));
         ASSERT_TRUE(t.Until([&] { return t.Open(); }, 20));
         EXPECT_EQ(Haptics::PulseCount(), before + 1) << "one break, one pulse";
     }},
    {"Language",
     DataSaveManager::Language,
     {"LanguageRowOption1"},
     1,
     SecondChosen("LanguageRow"),
     [](SettingsPanelTest& t) {
         EXPECT_EQ(MultiLanguageManager::CurLang(), LanguageType::SC);
         EXPECT_EQ(TextOf(t, "SettingsTitle"), "设置");
         EXPECT_EQ(TextOf(t, "PauseTitle"), "游戏暂停");
         EXPECT_EQ(TextOf(t, "BestCaption"), "最高分");
     }},
};

class EveryChoice : public SettingsPanelTest, public ::testing::WithParamInterface<Choice> {};

TEST_P(EveryChoice, IsStoredReadBackAfterARestartAndSeenAtOnceAndAfter) {
    const Choice& c = GetParam();
    // A vibrator, so that the vibration row shows.
    Haptics::Install({.available = [] { return true; }, .pulse = &FakePulse});
    OpenSettings();
    EXPECT_FALSE(eng::PlayerPrefs::HasKey(c.key)) << "opening writes nothing";
    for (const char* p : c.presses) Press(p);
    EXPECT_EQ(Stored(c.key), c.stored);
    c.shown(*this);
    CloseSettingsAndResume();
    {
        SCOPED_TRACE("at once");
        c.seen(*this);
    }

    RestartProgram();
    EXPECT_EQ(Stored(c.key), c.stored);
    OpenSettings();
    c.shown(*this);
    CloseSettingsAndResume();
    SCOPED_TRACE("after the restart");
    c.seen(*this);
}

INSTANTIATE_TEST_SUITE_P(SettingsPanel, EveryChoice, ::testing::ValuesIn(kChoices),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- reduced motion -------------------------------------------------------------------------

/// What a shot into a row of two-hit bricks shows, frame by frame.
struct ShotLooks {
    bool shook = false, flashed = false;
    int mostBurstParticles = 0;
};

ShotLooks PlayBusyShot(SettingsPanelTest& t) {
    t.FillRow(2);
    t.Board().SetCurBallNumber(12);
    t.Shoot(Vector3(0.3f, 4, 0));
    ShotLooks looks;
    EXPECT_TRUE(t.Until(
        [&] {
            looks.shook |= HitFeedback::ShakeOffset() != Vector3::zero();
            for (BrickController* b : t.LiveBricks()) looks.flashed |= b->Flashing();
            std::vector<eng::ParticleSystem*> systems;
            HitFeedback::Instance()->gameObject()->GetComponentsInChildren<eng::ParticleSystem>(
                systems);
            for (eng::ParticleSystem* ps : systems)
                looks.mostBurstParticles = std::max(looks.mostBurstParticles, ps->burstCount);
            return t.Open();
        },
        30));
    return looks;
}

TEST_F(SettingsPanelTest, AReducedMotionShotHasNoFrameWithAShakeOffsetOrAFlash) {
    {
        SCOPED_TRACE("as the game starts: the same shot shakes and flashes");
        const ShotLooks looks = PlayBusyShot(*this);
        EXPECT_TRUE(looks.shook);
        EXPECT_TRUE(looks.flashed);
        EXPECT_GT(looks.mostBurstParticles, 10);
    }
    OpenSettings();
    Press("ReducedMotionRowOption1");
    CloseSettingsAndResume();
    const ShotLooks looks = PlayBusyShot(*this);
    EXPECT_FALSE(looks.shook);
    EXPECT_FALSE(looks.flashed);
    EXPECT_GT(looks.mostBurstParticles, 0);
    EXPECT_LE(looks.mostBurstParticles, 7) << "a third of the burst at most";
}

TEST_F(SettingsPanelTest, ReducedMotionHoldsTheCirclesStillAndEndsAShakeAtOnce) {
    SceneExtension::ClearChildren(board().brickParent.get());
    eng::GameObject* go = eng::Instantiate(board().circleTemplate, Vector3(0, 2, 0),
                                           eng::Quaternion::identity(), board().brickParent.get());
    auto* circle = go->GetComponent<CircleBonusController>();
    circle->Init(0);
    RunFor(1.0f);
    ASSERT_TRUE(circle->animator->enabled()) << "popped in, it pulses";
    HitFeedback::BrickBroken();
    Step(1);
    ASSERT_NE(HitFeedback::ShakeOffset(), Vector3::zero());

    OpenSettings();
    Press("ReducedMotionRowOption1");
    EXPECT_EQ(HitFeedback::ShakeOffset(), Vector3::zero()) << "the shake ends with the choice";
    EXPECT_FALSE(circle->animator->enabled());
    CloseSettingsAndResume();
    for (int i = 0; i < 60; ++i) {
        Step(1);
        ASSERT_EQ(circle->animator->transform()->localScale(), Vector3::one());
    }
}

TEST_F(SettingsPanelTest, ReducedMotionFollowsTheSystemUntilAChoiceIsStored) {
    DataSaveManager::InstallSystemDefaults({.reducedMotion = [] { return true; }});
    EXPECT_TRUE(DataSaveManager::IsReducedMotion()) << "nothing stored: the system's wish";
    OpenSettings();
    EXPECT_EQ(Find("ReducedMotionRow")->GetComponent<SettingChoice>()->Chosen(), 1);
    Press("ReducedMotionRowOption0");
    EXPECT_FALSE(DataSaveManager::IsReducedMotion()) << "the player's choice wins";
    DataSaveManager::InstallSystemDefaults({});
}

// ---- volumes, language, vibration row, the game-over gear -------------------------------------

TEST_F(SettingsPanelTest, TheEffectsVolumeScalesTheMixedOutput) {
    eng::AudioClip* hit = eng::AudioClip::Load("brick_hit");
    ASSERT_NE(hit, nullptr);
    eng::AudioMixer* mixer = eng::AudioMixer::current();
    ASSERT_NE(mixer, nullptr);
    // Only the effect sounds: the music is switched off and stopped where it was.
    DataSaveManager::SetIsMusicOn(false);
    MusicPlayer::Instance()->Pause();
    mixer->SetDeviceDriven(true);
    constexpr int kRate = 48000, kFrames = kRate / 10;
    // The peak of the clip's first tenth of a second at the stored effects volume.
    auto peakAt = [&](int volume) {
        DataSaveManager::SetEffectsVolume(volume);
        std::vector<float> block(static_cast<size_t>(kFrames) * 2);
        mixer->Mix(block.data(), kFrames, kRate);  // whatever sounded before
        MusicPlayer::PlaySfx(hit);
        Step(1);
        mixer->Mix(block.data(), kFrames, kRate);
        float peak = 0;
        for (float v : block) peak = std::max(peak, std::fabs(v));
        // The device's clock drives the sources: a second of output lets the clip end.
        for (int i = 0; i < 10; ++i) {
            mixer->Mix(block.data(), kFrames, kRate);
            Step(1);
        }
        return peak;
    };
    const float loud = peakAt(50), soft = peakAt(20), none = peakAt(0);
    ASSERT_GT(loud, 0.01f);
    EXPECT_NEAR(soft / loud, 0.4f, 0.02f);
    EXPECT_EQ(none, 0.0f);

    // The music's volume reaches the clip that plays, at once.
    DataSaveManager::SetIsMusicOn(true);
    OpenSettings();
    Press("MusicVolumeRowDown");
    Press("MusicVolumeRowDown");
    MusicPlayer* music = MusicPlayer::Instance();
    EXPECT_FLOAT_EQ(music->source->volume, music->volume * 0.8f);
}

TEST_F(SettingsPanelTest, AVolumeStopsAtItsEndsAndItsButtonThenTakesNoPress) {
    OpenSettings();
    for (int i = 0; i < 3; ++i) Press("EffectsVolumeRowUp");
    EXPECT_EQ(DataSaveManager::GetEffectsVolume(), 100);
    EXPECT_FALSE(Find("EffectsVolumeRowUp")->GetComponent<eng::Button>()->interactable);
    for (int i = 0; i < 12; ++i) Press("EffectsVolumeRowDown");
    EXPECT_EQ(DataSaveManager::GetEffectsVolume(), 0);
    EXPECT_EQ(TextOf(*this, "EffectsVolumeRowValue"), "0");
    EXPECT_FALSE(Find("EffectsVolumeRowDown")->GetComponent<eng::Button>()->interactable);
    eng::PlayerPrefs::SetInt(DataSaveManager::MusicVolume, 250);
    EXPECT_EQ(DataSaveManager::GetMusicVolume(), 100) << "a stray value reads as the nearer end";
}

TEST_F(SettingsPanelTest, ALanguageChoiceRelabelsEveryLabelInTheSameCall) {
    OpenSettings();
    Press("LanguageRowOption1");
    // No frame has passed since the press: every enabled label already reads Chinese.
    std::vector<LocalizationText*> labels;
    canvas->gameObject()->GetComponentsInChildren<LocalizationText>(labels);
    ASSERT_GT(labels.size(), 20u);
    for (LocalizationText* l : labels) {
        SCOPED_TRACE(l->gameObject()->name());
        EXPECT_EQ(l->GetComponent<eng::Text>()->text, MultiLanguageManager::GetText(l->textId));
    }
    EXPECT_EQ(TextOf(*this, "SettingsBackButtonLabel"), "返回");
    Press("LanguageRowOption0");
    EXPECT_EQ(TextOf(*this, "SettingsBackButtonLabel"), "Back");
    EXPECT_EQ(DataSaveManager::GetLanguage(), LanguageType::EN);
}

// A program that starts with a language of the system (a browser's, `--system-lang`) keeps the
// player's stored choice: that language only fills in where nothing is stored, and the command
// line's `--lang` wins over both.
TEST_F(SettingsPanelTest, TheSystemsLanguageGivesWayToTheStoredChoice) {
    MultiLanguageManager::DefaultLanguageAtLoad(LanguageType::EN);
    OpenSettings();
    Press("LanguageRowOption1");
    RestartProgram();
    EXPECT_EQ(MultiLanguageManager::CurLang(), LanguageType::SC) << "the stored choice";
    eng::PlayerPrefs::DeleteKey(DataSaveManager::Language);
    MultiLanguageManager::DefaultLanguageAtLoad(LanguageType::SC);
    RestartProgram();
    EXPECT_EQ(MultiLanguageManager::CurLang(), LanguageType::SC) << "nothing stored: the system's";
    MultiLanguageManager::OverrideLanguageAtLoad(LanguageType::EN);
    DataSaveManager::SetLanguage(LanguageType::SC);
    RestartProgram();
    EXPECT_EQ(MultiLanguageManager::CurLang(), LanguageType::EN) << "--lang wins";
    MultiLanguageManager::OverrideLanguageAtLoad(std::nullopt);
    MultiLanguageManager::DefaultLanguageAtLoad(std::nullopt);
}

TEST_F(SettingsPanelTest, TheVibrationRowShowsOnlyWhereTheDeviceCanVibrate) {
    OpenSettings();
    EXPECT_FALSE(IsShown("VibrationRow")) << "no vibrator installed";
    ClickOn("SettingsBackButton");
    Haptics::Install({.available = [] { return true; }, .pulse = &FakePulse});
    ClickOn("PauseSettingsButton");
    EXPECT_TRUE(IsShown("VibrationRow"));
}

TEST_F(SettingsPanelTest, TheGameOverPanelsGearOpensThePanelToo) {
    GameOverPanel* over = GameOverPanel::Instance();
    ASSERT_NE(over, nullptr);
    over->Show();
    RunFor(0.6f);
    ClickOn("GameOverSettingsButton");
    EXPECT_TRUE(Shown(*SettingsPanel::Instance()));
    ClickOn("ColourSafeRowOption1");
    EXPECT_TRUE(DataSaveManager::IsColourSafe());
    ClickOn("SettingsBackButton");
    EXPECT_FALSE(Shown(*SettingsPanel::Instance()));
    EXPECT_TRUE(Shown(*over));
}

TEST_F(SettingsPanelTest, EveryButtonOfThePanelIsAThumbWideOnA390By844Phone) {
    RestartWithScreen(390, 844);
    LoadGame();
    OpenSettings();
    std::vector<eng::Button*> buttons;
    SettingsPanel::Instance()->gameObject()->GetComponentsInChildren<eng::Button>(buttons, true);
    ASSERT_EQ(buttons.size(), 19u) << "4 volume buttons, 7 rows of 2 options, Back";
    for (eng::Button* b : buttons) {
        SCOPED_TRACE(b->gameObject()->name());
        const eng::Rect r = ScreenRectOf(b->gameObject()->name());
        EXPECT_GE(r.width, 44.0f);
        EXPECT_GE(r.height, 44.0f);
    }
}

// ---- data -----------------------------------------------------------------------------------

using SettingsDataTest = testsupport::EngineTest;

TEST_F(SettingsDataTest, AChoiceRowWithOtherThanTwoOptionsIsRefusedNamingTheField) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.path() / "scenes");
    std::ofstream(dir.path() / "scenes/rows.json")
        << R"({"objects": [{"name": "Canvas", "rect": true, "components": [{"type": "Canvas"}],)"
        << R"( "children": [{"name": "A", "rect": true, "components": [{"type": "Button"}]},)"
        << R"( {"name": "Row", "rect": true, "components": [{"type": "SettingChoice",)"
        << R"( "setting": "ColourSafe", "options": ["A", "A", "A"]}]}]}]})";
    eng::Engine::Options o;
    o.headless = true;
    o.dataPath = dir.str();
    Restart(o);
    eng::DataLibrary::Clear();
    try {
        engine().LoadSceneNow("rows");
        ADD_FAILURE() << "accepted";
    } catch (const eng::DataError& e) {
        EXPECT_EQ(e.file(), "scenes/rows.json");
        EXPECT_EQ(e.path(), "objects[0].children[1].components[0].options");
        EXPECT_NE(std::string(e.what()).find("lists 3 buttons"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("(Off, On)"), std::string::npos) << e.what();
    }
}

}  // namespace
