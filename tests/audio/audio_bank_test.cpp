// Audio bank: music records on their owner's first source, the interface-sound source, the
// click sound of buttons (which ignores the stored sound switch), the single-source effect
// player, and the records' scene data.
#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <vector>

#include "audio/audio_const_defines.h"
#include "audio/audio_info.h"
#include "audio/audio_manager.h"
#include "audio/single_player_multi_channels.h"
#include "engine/assets/data.h"
#include "engine/audio/audio.h"
#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/services/prefs.h"
#include "engine/ui/ui.h"
#include "support/engine_fixture.h"

namespace {

// Counts all the sources on `go`, so a test can tell a reused source from an added one; looking up
// a single component would not show the difference.
int SourceCount(const eng::GameObject* go) {
    std::vector<eng::AudioSource*> all;
    go->GetComponents(all);
    return static_cast<int>(all.size());
}

// Base for the tests below: it supplies three named clips and helpers that put a source or a
// manager on a new object. The clips' names matter as well as their pointers, because the scene
// data test refers to them as "bank_a" and "bank_b" and expects these same objects back.
class AudioBankTest : public testsupport::EngineTest {
  protected:
    AudioBankTest() {
        for (const char* n : {"bank_a", "bank_b", "bank_c"})
            clips.push_back(eng::AudioClip::CreateSilent(n, 2.0f));
    }
    // Empties the clip cache after each test, so the named clips do not carry over into the next
    // one. This body runs before the base fixture's destructor.
    ~AudioBankTest() override { eng::AudioClip::ClearCache(); }

    eng::AudioSource* MakeSource(const char* name) {
        auto* s = scene().CreateGameObject(name)->AddComponent<eng::AudioSource>();
        // With automatic playing off, a source that is found playing was started by the calls
        // under test.
        s->playOnAwake = false;
        return s;
    }
    AudioManager* MakeManager() {
        return scene().CreateGameObject("AudioManager")->AddComponent<AudioManager>();
    }

    std::vector<eng::AudioClip*> clips;
};

// ---- AudioInfo ----------------------------------------------------------------------------

TEST_F(AudioBankTest, PlayAddsASourceOnceAndReusesIt) {
    eng::GameObject* owner = scene().CreateGameObject("owner");
    AudioInfo info;
    info.clips = {clips[0]};
    info.volume = 0.25f;
    info.loop = true;

    // The owner has no source yet, so this call has to add one, record it in `info.source` and
    // copy the clip, volume and loop setting to it.
    info.Play(owner);
    ASSERT_EQ(SourceCount(owner), 1);
    eng::AudioSource* s = owner->GetComponent<eng::AudioSource>();
    EXPECT_TRUE(info.source == s);
    EXPECT_EQ(s->clip, clips[0]);
    EXPECT_FALSE(s->playOnAwake);
    EXPECT_FLOAT_EQ(s->volume, 0.25f);
    EXPECT_TRUE(s->loop);
    EXPECT_TRUE(s->isPlaying());

    // The second call must find the source added by the first: the count stays at 1 and the
    // recorded source is the same.
    info.Play(owner);
    EXPECT_EQ(SourceCount(owner), 1);
    EXPECT_TRUE(info.source == s);
    EXPECT_TRUE(s->isPlaying());
}

// The owner already has two sources. The record must take the first and add none, so the count
// stays at 2.
TEST_F(AudioBankTest, PlayUsesTheOwnersFirstExistingSource) {
    eng::GameObject* owner = scene().CreateGameObject("owner");
    auto* first = owner->AddComponent<eng::AudioSource>();
    owner->AddComponent<eng::AudioSource>();
    AudioInfo info;
    info.clips = {clips[1]};
    info.Play(owner);
    EXPECT_EQ(SourceCount(owner), 2);
    EXPECT_TRUE(info.source == first);
    EXPECT_EQ(first->clip, clips[1]);
}

// Covers two separate refusals. Without clips, `Play` must give up before it adds a source, which
// is why the count is checked as well as the record. Without an owner it must also log a message.
TEST_F(AudioBankTest, PlayWithoutClipsOrOwnerDoesNothing) {
    eng::GameObject* owner = scene().CreateGameObject("owner");
    AudioInfo empty;
    empty.Play(owner);
    EXPECT_EQ(SourceCount(owner), 0);
    EXPECT_FALSE(empty.source);

    AudioInfo info;
    info.clips = {clips[0]};
    info.Play(nullptr);
    EXPECT_FALSE(info.source);
    EXPECT_TRUE(log.Contains("AudioInfo.Play: no owner"));
}

TEST_F(AudioBankTest, SeveralClipsAreDrawnUniformlyWithRepeats) {
    // A fixed seed makes the draws the same on every run.
    eng::Random::InitState(7);
    eng::GameObject* owner = scene().CreateGameObject("owner");
    AudioInfo info;
    info.clips = clips;
    std::set<eng::AudioClip*> seen;
    bool repeated = false;
    eng::AudioClip* last = nullptr;
    // Sixty draws make both checks below dependable: with three equally likely clips, the chance
    // of missing one is about 3 * (2/3)^60, or 8 in 100 billion. `last` starts as null, so the
    // first draw cannot count as a repeat.
    for (int i = 0; i < 60; ++i) {
        info.Play(owner);
        eng::AudioClip* c = info.source->clip;
        repeated = repeated || c == last;
        last = c;
        seen.insert(c);
    }
    EXPECT_EQ(seen.size(), clips.size());
    EXPECT_TRUE(repeated);
}

// Takes `Stop` through three states: nothing recorded yet, a playing source, and a source
// destroyed along with its owner. In the last one the record still exists, so its reference has to
// notice that the source is gone.
TEST_F(AudioBankTest, StopStopsOnlyARecordedSource) {
    AudioInfo info;
    info.Stop();  // nothing recorded: no effect, no crash
    eng::GameObject* owner = scene().CreateGameObject("owner");
    info.clips = {clips[0]};
    info.Play(owner);
    ASSERT_TRUE(info.source->isPlaying());
    info.Stop();
    EXPECT_FALSE(info.source->isPlaying());
    scene().DestroyImmediate(owner);
    info.Stop();  // the recorded source is gone
}

// ---- AudioManager -------------------------------------------------------------------------

TEST_F(AudioBankTest, MusicCallsWithoutManagerOrRecordDoNothing) {
    // No manager exists yet, so these static calls have nothing to act on. There is no expectation
    // to check here; the test passes this part by getting through it.
    AudioManager::PlayBgmMainmenu();
    AudioManager::PlayBgmGamePlay();
    AudioManager::PlayBgmFever();
    AudioManager::PlayUiAudio(clips[0]);

    AudioManager* m = MakeManager();
    // Now there is a manager, but its music records are still unset. The call must not add a
    // source for a record that is not there.
    AudioManager::PlayBgmGamePlay();
    EXPECT_EQ(SourceCount(m->gameObject()), 0);
}

// All three records play on the manager's own object, so each finds the source that the first one
// added. The clip on it goes from `clips[0]` to `clips[1]` to `clips[2]` while the count stays at
// 1, so two pieces of music never sound together.
TEST_F(AudioBankTest, MusicRecordsShareTheManagersSourceSoOneReplacesAnother) {
    AudioManager* m = MakeManager();
    // The records are optional and start out empty, so each has to be created before its clips can
    // be set.
    m->BGM_Mainmenu.emplace();
    m->BGM_Mainmenu->clips = {clips[0]};
    m->BGM_Battle_Luxury.emplace();
    m->BGM_Battle_Luxury->clips = {clips[1]};
    m->BGM_Battle_Fevery.emplace();
    m->BGM_Battle_Fevery->clips = {clips[2]};

    AudioManager::PlayBgmMainmenu();
    ASSERT_EQ(SourceCount(m->gameObject()), 1);
    eng::AudioSource* s = m->gameObject()->GetComponent<eng::AudioSource>();
    EXPECT_EQ(s->clip, clips[0]);
    AudioManager::PlayBgmGamePlay();
    EXPECT_EQ(s->clip, clips[1]);
    AudioManager::PlayBgmFever();
    EXPECT_EQ(s->clip, clips[2]);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_EQ(SourceCount(m->gameObject()), 1);
}

// Each case takes away exactly one of the three things the call needs and keeps the other two
// where it can, so a failure points to the missing check. Without a manager there is nothing to
// attach the source to.
TEST_F(AudioBankTest, UiAudioNeedsManagerSourceAndClip) {
    struct Case {
        const char* name;
        bool manager, source, clip;
    };
    for (const Case& c :
         {Case{"no manager", false, true, true}, Case{"no source", true, false, true},
          Case{"no clip", true, true, false}}) {
        SCOPED_TRACE(c.name);
        // The source is made in every case, even when the manager is not told about it, so the
        // expectations below have something to watch.
        eng::AudioSource* ui = MakeSource("ui");
        AudioManager* m = c.manager ? MakeManager() : nullptr;
        if (m && c.source) m->uiAudioScoure = ui;
        AudioManager::PlayUiAudio(c.clip ? clips[0] : nullptr);
        EXPECT_EQ(ui->clip, nullptr);
        EXPECT_FALSE(ui->isPlaying());
        // Both objects go at the end of each pass; otherwise a manager from one case would still
        // be present in the next.
        if (m) scene().DestroyImmediate(m->gameObject());
        scene().DestroyImmediate(ui->gameObject());
    }
}

TEST_F(AudioBankTest, UiAudioRestartsTheClipFromItsBeginning) {
    eng::AudioSource* ui = MakeSource("ui");
    MakeManager()->uiAudioScoure = ui;
    AudioManager::PlayUiAudio(clips[0]);
    EXPECT_EQ(ui->clip, clips[0]);
    EXPECT_TRUE(ui->isPlaying());
    // Moves playback away from the beginning first. Without this step, the final check for time 0
    // would pass even if the second call did nothing. The 0.4 bound leaves some slack below the
    // half second that was run.
    RunFor(0.5f);
    EXPECT_GT(ui->time(), 0.4f);
    AudioManager::PlayUiAudio(clips[0]);
    EXPECT_TRUE(ui->isPlaying());
    EXPECT_FLOAT_EQ(ui->time(), 0.0f);
}

// ---- AudioUiButton ------------------------------------------------------------------------

TEST_F(AudioBankTest, ButtonClickPlaysTheClipEvenWithTheSoundSwitchOff) {
    // Stores the sound switch as off before anything is clicked, so the sound heard later shows
    // that the click does not consult it.
    eng::PlayerPrefs::SetInt("SfxOn", 0);
    eng::AudioSource* ui = MakeSource("ui");
    MakeManager()->uiAudioScoure = ui;

    eng::GameObject* canvas = scene().CreateGameObject("Canvas", nullptr, true);
    canvas->AddComponent<eng::Canvas>();
    eng::GameObject* go = scene().CreateGameObject("Button", canvas->transform(), true);
    go->rectTransform()->SetSizeDelta({400, 200});
    go->SetActive(false);  // fields first, then creation, as the scene loader does
    go->AddComponent<eng::Image>();
    auto* button = go->AddComponent<eng::Button>();
    auto* click = go->AddComponent<AudioUiButton>();
    click->audioClip = clips[1];
    go->SetActive(true);
    EXPECT_TRUE(click->button == button);
    EXPECT_EQ(button->onClick.GetRuntimeListenerCount(), 1);
    // Switching the object off and on again must not subscribe a second time, or one click would
    // play the clip twice. The count of 1 is therefore checked again.
    go->SetActive(false);
    go->SetActive(true);
    EXPECT_EQ(button->onClick.GetRuntimeListenerCount(), 1);

    Step();
    Click(540, 960);  // the centre of the screen, where the button is
    EXPECT_EQ(ui->clip, clips[1]);
    EXPECT_TRUE(ui->isPlaying());
    // The source is stopped by hand so that the next expectation can only be met by the second
    // click, not by sound left over from the first.
    ui->Stop();
    Click(540, 960);
    EXPECT_TRUE(ui->isPlaying());
}

// The component must cope with an object that has no button: it leaves `button` empty and logs an
// error, and a direct call to `PlayClip` still has to return normally.
TEST_F(AudioBankTest, ClickSoundWithoutButtonIsAnError) {
    auto* click = scene().CreateGameObject("plain")->AddComponent<AudioUiButton>();
    EXPECT_FALSE(click->button);
    EXPECT_TRUE(log.Contains("needs a Button"));
    click->PlayClip();  // still harmless
}

// ---- SinglePlayerMultiChannels ------------------------------------------------------------

class SinglePlayerTest : public AudioBankTest {
  protected:
    // The base constructor has already run, so the clips and the scene are ready. The player sits
    // on the same object as its source, but `audioPlayer` is still assigned explicitly, and one
    // test clears it again.
    SinglePlayerTest() {
        source = MakeSource("sfx");
        player = source->gameObject()->AddComponent<SinglePlayerMultiChannels>();
        player->audioPlayer = source;
    }
    eng::AudioSource* source;
    SinglePlayerMultiChannels* player;
};

// An empty list must start nothing. After that the source plays `clips[2]` as its main clip while
// two random effects are added on top: both count as active one-shots, and neither replaces the
// main clip nor stops it.
TEST_F(SinglePlayerTest, RandomEffectIsAnOverlappingOneShot) {
    player->PlayRandomSfx({});
    EXPECT_EQ(source->activeOneShots(), 0);
    source->clip = clips[2];
    source->Play();
    player->PlayRandomSfx(clips);
    player->PlayRandomSfx(clips);
    EXPECT_EQ(source->activeOneShots(), 2);
    EXPECT_EQ(source->clip, clips[2]);
    EXPECT_TRUE(source->isPlaying());
}

// A looped effect takes over the source's main clip, and `StopClip` acts only when it is given
// that same clip. Another clip and null both leave the loop running; `clips[0]` ends it.
TEST_F(SinglePlayerTest, LoopedEffectBecomesTheSourcesClipAndStopClipEndsIt) {
    player->PlaySfx2D(clips[0], true);
    EXPECT_EQ(source->clip, clips[0]);
    EXPECT_TRUE(source->loop);
    EXPECT_TRUE(source->isPlaying());
    player->StopClip(clips[1]);
    EXPECT_TRUE(source->isPlaying());
    player->StopClip(nullptr);
    EXPECT_TRUE(source->isPlaying());
    player->StopClip(clips[0]);
    EXPECT_FALSE(source->isPlaying());
}

// Here `clips[1]` loops as the main clip and `clips[0]` plays over it once. `StopClip` compares
// its argument with the main clip only, so asking for `clips[0]` ends neither of them.
TEST_F(SinglePlayerTest, StopClipLeavesAOneShotOfThatClipAlone) {
    player->PlaySfx2D(clips[1], true);
    player->PlaySfx2D(clips[0], false);
    EXPECT_EQ(source->clip, clips[1]);
    EXPECT_EQ(source->activeOneShots(), 1);
    player->StopClip(clips[0]);
    EXPECT_EQ(source->activeOneShots(), 1);
    EXPECT_TRUE(source->isPlaying());
}

TEST_F(SinglePlayerTest, MissingSourceIsAWarningNotACrash) {
    player->audioPlayer = nullptr;
    player->PlaySfx2D(clips[0], true);
    player->PlayRandomSfx(clips);
    player->StopClip(clips[0]);
    // Three calls were made but only two warnings are expected, so the calls do not log one line
    // each.
    EXPECT_EQ(log.CountContaining("no audioPlayer source"), 2);
}

// ---- definitions and data -----------------------------------------------------------------

TEST(AudioNamesTest, ThirtyNamesFromNone) {
    // Pins both ends of the enumeration: the first name is 0 and the last is one below the count,
    // which is 29 for the thirty names in the test's title. A name added after the last one has to
    // be reflected here.
    EXPECT_EQ(static_cast<int>(AudioNames::None), 0);
    EXPECT_EQ(static_cast<int>(AudioNames::Fever_Mode_End), kAudioNamesCount - 1);
    [[maybe_unused]] AudioConstDefines defines;
}

TEST_F(AudioBankTest, RecordsReadFromSceneData) {
    const eng::TypeInfo* type = eng::Registry::Find("AudioManager");
    ASSERT_NE(type, nullptr);
    AudioManager* m = MakeManager();
    // The context carries the scene, and the fields are applied to a live manager through its
    // registered type, with no scene file needed.
    eng::LoadContext ctx("scenes/test.json", &scene());
    eng::ApplyFields(m, *type, eng::Json::parse(R"({"BGM_Mainmenu": {"clips": ["bank_a", "bank_b"],
                                          "volume": 0.5, "loop": true},
                                          "BGM_Battle_Fevery": null})"),
                     ctx);
    ASSERT_TRUE(m->BGM_Mainmenu);
    EXPECT_EQ(m->BGM_Mainmenu->clips, (std::vector<eng::AudioClip*>{clips[0], clips[1]}));
    EXPECT_FLOAT_EQ(m->BGM_Mainmenu->volume, 0.5f);
    EXPECT_TRUE(m->BGM_Mainmenu->loop);
    // This record's key is absent from the data and the next one's is null; both must leave the
    // record unset.
    EXPECT_FALSE(m->BGM_Battle_Luxury);
    EXPECT_FALSE(m->BGM_Battle_Fevery);

    // Three kinds of bad record: a key that does not exist ("clip" for "clips"), a volume of 2,
    // and a list where an object belongs. Each must throw a `DataError` and not be skipped
    // quietly.
    for (const char* bad : {R"({"BGM_Mainmenu": {"clip": []}})",
                            R"({"BGM_Mainmenu": {"volume": 2}})", R"({"BGM_Mainmenu": [1]})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(eng::ApplyFields(m, *type, eng::Json::parse(bad), ctx), eng::DataError);
    }
}

}  // namespace

namespace {

// The toolkit scene: its button plays the synthesised click on the manager's interface source,
// and its music records play on the manager's own object.
TEST_F(AudioBankTest, ToolkitSceneWiresTheBankUp) {
    engine().LoadSceneNow("toolkit_audio");
    AudioManager* m = AudioManager::Instance();
    ASSERT_NE(m, nullptr);
    eng::AudioSource* ui = m->uiAudioScoure.get();
    ASSERT_NE(ui, nullptr);
    Step();
    Click(540, 960);
    // A clip on the interface source after the click shows that the scene's button, its click
    // component and the manager are connected.
    ASSERT_NE(ui->clip, nullptr);
    EXPECT_EQ(ui->clip->name, "button_click");
    EXPECT_TRUE(ui->isPlaying());

    AudioManager::PlayBgmMainmenu();
    eng::AudioSource* music = m->gameObject()->GetComponent<eng::AudioSource>();
    ASSERT_NE(music, nullptr);
    // The music must use a source of its own; if it shared the interface one, a button click would
    // replace the music.
    EXPECT_NE(music, ui);
    EXPECT_TRUE(music->isPlaying());
    EXPECT_TRUE(music->loop);
    ASSERT_NE(SinglePlayerMultiChannels::Instance(), nullptr);
}

}  // namespace
