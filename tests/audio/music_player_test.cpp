// Music player: clip cycle, next clip when one ends (real time), the music switch, pause and
// resume, missing source or clips, and the sound-effect call obeying its switch.
#include <algorithm>
#include <set>
#include <vector>

#include "audio/music_player.h"
#include "board/brick_manager.h"
#include "engine/audio/audio.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "support/engine_fixture.h"
#include "ui/data_save_manager.h"

namespace {

// Both values are exact binary fractions, so a clip lasts precisely 0.5 / 0.125 = 4 frames and the
// frame counts below do not drift through rounding.
constexpr float kFrame = 0.125f;
constexpr float kClipLength = 0.5f;

// Registers as the scene's board without setting up a game, so only its pause state matters.
class PausableBoard : public BrickManager {
  public:
    void Init() override {}
    void Start() override {}
    void Update() override {}
};

// Tests drive one player at a time. MakePlayer leaves the newest player's source in `src`, and the
// assertions read that source instead of the player's own state.
class MusicPlayerTest : public testsupport::EngineTest {
  protected:
    MusicPlayerTest() {
        for (const char* n : {"test_music_a", "test_music_b", "test_music_c"})
            tracks.push_back(eng::AudioClip::CreateSilent(n, kClipLength));
    }
    // The clip cache is reached through a static call and outlives the fixture. Clearing it lets
    // the next test create clips under the same three names from scratch.
    ~MusicPlayerTest() override { eng::AudioClip::ClearCache(); }

    // Built as the scene does: fields set before the object becomes active.
    MusicPlayer* MakePlayer(std::vector<eng::AudioClip*> clips, bool withSource = true) {
        eng::GameObject* go = scene().CreateGameObject("MusicPlayer");
        go->SetActive(false);
        if (withSource) {
            src = go->AddComponent<eng::AudioSource>();
            src->playOnAwake = false;
        }
        MusicPlayer* player = go->AddComponent<MusicPlayer>();
        // Without a source this passes on whatever `src` holds, which is null only while no
        // earlier call in the same test has set it. A test that wants a player without a source
        // must therefore build that one first.
        player->source = src;
        player->clips = std::move(clips);
        go->SetActive(true);
        return player;
    }
    // The four-iterator form also compares lengths, so lists of different size give false and the
    // second is not read past its end.
    static bool IsPermutation(std::vector<eng::AudioClip*> a, std::vector<eng::AudioClip*> b) {
        return std::is_permutation(a.begin(), a.end(), b.begin(), b.end());
    }

    std::vector<eng::AudioClip*> tracks;
    eng::AudioSource* src = nullptr;
};

TEST_F(MusicPlayerTest, PlayDealsEveryClipOncePerCycleOnTheSource) {
    MusicPlayer* player = MakePlayer(tracks);
    EXPECT_EQ(MusicPlayer::Instance(), player);
    std::vector<eng::AudioClip*> dealt;
    // Six plays over three tracks make two whole cycles. The halves are checked separately below,
    // because a clip may end one cycle and also open the next.
    for (int i = 0; i < 6; ++i) {
        player->Play();
        EXPECT_TRUE(src->isPlaying());
        EXPECT_FLOAT_EQ(src->volume, 0.5f);
        EXPECT_FALSE(src->loop);
        EXPECT_FALSE(src->playOnAwake);
        dealt.push_back(src->clip);
    }
    EXPECT_TRUE(IsPermutation({dealt.begin(), dealt.begin() + 3}, tracks));
    EXPECT_TRUE(IsPermutation({dealt.begin() + 3, dealt.end()}, tracks));

    // Immediate destruction removes the first player before the second is built, so two players do
    // not exist at once. `src` points to a dead component until MakePlayer replaces it.
    scene().DestroyImmediate(player->gameObject());
    // With a single clip each cycle is one draw long, so two plays in a row must both deal that
    // clip.
    MusicPlayer* single = MakePlayer({tracks[0]});
    single->Play();
    single->Play();
    EXPECT_EQ(src->clip, tracks[0]);
    EXPECT_TRUE(src->isPlaying());
}

TEST_F(MusicPlayerTest, TheNextClipStartsTheFrameAfterOneEndsEvenWithGameTimeStopped) {
    MusicPlayer* player = MakePlayer(tracks);
    player->Play();
    eng::Time::SetTimeScale(0);  // music follows real time, not game time
    // The first clip starts before the loop, where no change from silent to playing can be seen,
    // so it is recorded by hand.
    std::vector<eng::AudioClip*> played{src->clip};
    bool wasPlaying = true;
    int silentFrames = 0;
    // A clip fills four frames and a silent one follows, so starts come about five frames apart:
    // at 0, 5, 10 and 15. Sixteen frames reach the fourth start but not a fifth.
    for (int i = 0; i < 16; ++i) {
        Step(1, kFrame);
        if (!src->isPlaying()) ++silentFrames;
        // Only the change from silent to playing counts as a start. Two clips with no silent frame
        // between them would be recorded as one.
        if (src->isPlaying() && !wasPlaying) played.push_back(src->clip);
        wasPlaying = src->isPlaying();
    }
    ASSERT_EQ(played.size(), 4u);  // four clips of 0.5 s, each followed by one silent frame
    // The fourth clip belongs to the next cycle and may repeat any track, so it is left out of the
    // comparison.
    EXPECT_TRUE(IsPermutation({played.begin(), played.begin() + 3}, tracks));
    EXPECT_LE(silentFrames, 4);
    EXPECT_GE(silentFrames, 3);
}

TEST_F(MusicPlayerTest, WithTheMusicSwitchOffAClipWaitsPausedAtItsStart) {
    DataSaveManager::SetIsMusicOn(false);
    MusicPlayer* player = MakePlayer(tracks);
    player->Play();
    // Play still draws a clip and puts it on the source with the switch off. Only the sound is
    // held back.
    eng::AudioClip* loaded = src->clip;
    ASSERT_NE(loaded, nullptr);
    // Eight frames are one second, twice the clip's length, so a clip that was secretly running
    // would have ended or been replaced by now.
    Step(8, kFrame);
    player->Resume();
    EXPECT_FALSE(src->isPlaying());
    EXPECT_EQ(src->clip, loaded);
    EXPECT_FLOAT_EQ(src->time(), 0.0f);

    DataSaveManager::SetIsMusicOn(true);
    Step(1, kFrame);  // the check deals a fresh clip
    EXPECT_TRUE(src->isPlaying());
}

TEST_F(MusicPlayerTest, ResumeContinuesWherePauseStoppedOnlyWithTheSwitchOn) {
    MusicPlayer* player = MakePlayer(tracks);
    player->Play();
    // Two frames are 0.25 s, half the clip, so the pause falls in the middle and a restart from 0
    // would show in the time check.
    Step(2, kFrame);
    eng::AudioClip* clip = src->clip;
    float at = src->time();
    EXPECT_GT(at, 0.0f);

    player->Pause();
    DataSaveManager::SetIsMusicOn(false);
    player->Resume();
    EXPECT_FALSE(src->isPlaying());
    Step(4, kFrame);  // switch off: the check starts nothing
    EXPECT_FALSE(src->isPlaying());
    EXPECT_EQ(src->clip, clip);

    DataSaveManager::SetIsMusicOn(true);
    player->Resume();
    EXPECT_TRUE(src->isPlaying());
    EXPECT_EQ(src->clip, clip);
    EXPECT_FLOAT_EQ(src->time(), at);
}

TEST_F(MusicPlayerTest, APausedBoardHoldsTheClipUntilItResumes) {
    MusicPlayer* player = MakePlayer(tracks);
    // The assertion after this line makes sure that this object is the board the player will find.
    // Otherwise the pause checks would prove nothing.
    auto* board = scene().CreateGameObject("Board")->AddComponent<PausableBoard>();
    ASSERT_EQ(BrickManager::Instance(), board);
    player->Play();
    Step(2, kFrame);
    eng::AudioClip* clip = src->clip;
    float at = src->time();

    board->SetIsGamePause(true);  // pauses the music through the player
    EXPECT_FALSE(src->isPlaying());
    Step(8, kFrame);  // longer than a clip: the check must not deal a new one
    EXPECT_FALSE(src->isPlaying());
    EXPECT_EQ(src->clip, clip);

    board->SetIsGamePause(false);
    EXPECT_TRUE(src->isPlaying());
    EXPECT_EQ(src->clip, clip);
    EXPECT_FLOAT_EQ(src->time(), at);
}

TEST_F(MusicPlayerTest, MissingSourceOrClipsIsSilentAndHarmless) {
    MusicPlayer* noSource = MakePlayer(tracks, false);
    noSource->Play();  // the draw still happens
    // Three clips with one drawn leave two in the pool, which shows that Play draws even when
    // there is no source to receive the clip.
    EXPECT_EQ(noSource->audioClipPool.GetPoolLenght(), 2);
    noSource->Pause();
    noSource->Resume();
    Step(3, kFrame);
    scene().DestroyImmediate(noSource->gameObject());

    MusicPlayer* noClips = MakePlayer({});
    noClips->Play();
    EXPECT_FALSE(src->isPlaying());
    Step(3, kFrame);
    EXPECT_FALSE(src->isPlaying());
    // The log covers both halves of the test, so an error about the missing source or about the
    // empty list would fail here.
    for (const auto& e : log.entries()) EXPECT_NE(e.level, eng::LogLevel::Error) << e.line;
}

TEST_F(MusicPlayerTest, PlaySfxObeysTheSoundSwitchAndCleansUpAfterTheClip) {
    DataSaveManager::SetIsSfxOn(false);
    // Both forms of the call, with and without a position, must respect the switch. The object
    // that carries the sound is looked up by name.
    MusicPlayer::PlaySfx(tracks[0], {1, 2, 0});
    MusicPlayer::PlaySfx(tracks[0]);
    EXPECT_EQ(scene().Find("One shot audio"), nullptr);

    DataSaveManager::SetIsSfxOn(true);
    MusicPlayer::PlaySfx(nullptr, {1, 2, 0});
    EXPECT_EQ(scene().Find("One shot audio"), nullptr);
    MusicPlayer::PlaySfx(tracks[0], {1, 2, 0});
    eng::GameObject* shot = scene().Find("One shot audio");
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->transform()->position(), (eng::Vector3{1, 2, 0}));
    auto* voice = shot->GetComponent<eng::AudioSource>();
    EXPECT_TRUE(voice->isPlaying());
    EXPECT_FLOAT_EQ(voice->volume, 1.0f);
    // Six frames are 0.75 s, longer than the 0.5 s clip, so the temporary object must have removed
    // itself.
    Step(6, kFrame);
    EXPECT_EQ(scene().Find("One shot audio"), nullptr);
}

}  // namespace
