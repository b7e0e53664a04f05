// A busy shot of the real game scene, its sound pulled from the mixer as a device pulls it: many
// balls among tough bricks start hit sounds on every frame, and the mix must stay below the
// master ceiling with no more voices of one clip than the limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "board/board_support.h"
#include "engine/audio/audio.h"

namespace {

using eng::AudioClip;
using eng::AudioMixer;
using eng::AudioSource;
using eng::Vector3;

constexpr int kRate = 48000;

class BusyShotMixTest : public boardtest::GameSceneTest {
  protected:
    /// Temporary sources of the scene still playing `clip`: the hits the game hears.
    int PlayingAtPoint(const AudioClip* clip) {
        int n = 0;
        for (eng::GameObject* go : scene().roots()) {
            if (go->name() != "One shot audio" || go->IsDestroyRequested()) continue;
            auto* s = go->GetComponent<AudioSource>();
            n += s && s->clip == clip && s->isPlaying();
        }
        return n;
    }
};

double Dbfs(float peak) {
    return 20.0 * std::log10(std::max(peak, 1e-9f));
}

TEST_F(BusyShotMixTest, ManyBallsAmongBricksStayBelowTheCeilingWithinTheVoiceLimit) {
    AudioClip* hit = AudioClip::Load("brick_hit");
    ASSERT_NE(hit, nullptr);
    ClearBoard();
    // Rows of bricks that never break, with one open column: balls that rise through it rattle
    // between the bricks and the top wall for the whole shot.
    for (int y = 3; y >= 0; --y)
        for (int x = -3; x <= 2; ++x)
            PlaceBrick(Vector3(static_cast<float>(x), static_cast<float>(y), 0), 5000);
    board().SetCurBallNumber(80);
    Step(1);
    AudioMixer* mixer = AudioMixer::current();
    ASSERT_NE(mixer, nullptr);
    mixer->SetDeviceDriven(true);
    ShootAt(Vector3(3, 0, 0));
    ASSERT_TRUE(board().IsFired());

    const int score0 = ScorePanelController::CurScore();
    const int blockFrames = kRate / 60;
    std::vector<float> block(static_cast<size_t>(blockFrames) * 2);
    float peak = 0;
    int fullScale = 0, mostPlaying = 0, mostVoices = 0;
    for (int frame = 0; frame < 180; ++frame) {
        Step(1);
        mostPlaying = std::max(mostPlaying, PlayingAtPoint(hit));
        mostVoices = std::max(mostVoices, mixer->voicesOf(hit));
        mixer->Mix(block.data(), blockFrames, kRate);
        for (float v : block) {
            ASSERT_TRUE(std::isfinite(v));
            peak = std::max(peak, std::fabs(v));
            fullScale += std::fabs(v) >= 1.0f;
        }
    }
    const int hits = ScorePanelController::CurScore() - score0;
    RecordProperty("peak_dbfs", std::to_string(Dbfs(peak)));
    RecordProperty("hits", hits);
    RecordProperty("most_hit_voices", mostVoices);
    EXPECT_GE(hits, 180) << "a busy shot: at least one hit per frame";
    EXPECT_LE(peak, AudioMixer::kCeiling) << "peak " << Dbfs(peak) << " dBFS";
    EXPECT_EQ(fullScale, 0);
    EXPECT_LE(mostPlaying, AudioMixer::kDefaultVoicesPerClip);
    EXPECT_LE(mostVoices, AudioMixer::kDefaultVoicesPerClip);
    EXPECT_GE(mostVoices, 2);
}

}  // namespace
