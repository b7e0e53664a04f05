// A busy shot of the real game scene, its sound pulled from the mixer as a device pulls it: many
// balls among tough bricks start hit sounds on every frame, and the mix must stay below the
// master ceiling with no more voices of one clip than the limit, and the hit sounds play on a
// few sources that come back, not on a new object per hit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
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
    /// Sources of the scene whose clip `clip` plays: the hits the game hears. Each one's
    /// object id goes into `seen`.
    int Playing(const AudioClip* clip, std::set<std::uint64_t>& seen) {
        int n = 0;
        auto visit = [&](auto& self, eng::GameObject* go) -> void {
            if (go->IsDestroyRequested()) return;
            auto* s = go->GetComponent<AudioSource>();
            if (s && s->clip == clip && s->isPlaying()) {
                ++n;
                seen.insert(go->GetInstanceID());
            }
            for (eng::Transform* ch : go->transform()->children()) self(self, ch->gameObject());
        };
        for (eng::GameObject* go : scene().roots()) visit(visit, go);
        return n;
    }
    /// Rows of bricks that never break, with one open column: balls that rise through it rattle
    /// between the bricks and the top wall for the whole shot, which starts device-driven.
    AudioMixer* StartBusyShot(int balls) {
        ClearBoard();
        for (int y = 3; y >= 0; --y)
            for (int x = -3; x <= 2; ++x)
                PlaceBrick(Vector3(static_cast<float>(x), static_cast<float>(y), 0), 5000);
        board().SetCurBallNumber(balls);
        Step(1);
        AudioMixer* mixer = AudioMixer::current();
        if (!mixer) return nullptr;
        mixer->SetDeviceDriven(true);
        ShootAt(Vector3(3, 0, 0));
        return board().IsFired() ? mixer : nullptr;
    }
};

double Dbfs(float peak) {
    return 20.0 * std::log10(std::max(peak, 1e-9f));
}

TEST_F(BusyShotMixTest, ManyBallsAmongBricksStayBelowTheCeilingWithinTheVoiceLimit) {
    AudioClip* hit = AudioClip::Load("brick_hit");
    ASSERT_NE(hit, nullptr);
    AudioMixer* mixer = StartBusyShot(80);
    ASSERT_NE(mixer, nullptr);

    const int score0 = ScorePanelController::CurScore();
    const int blockFrames = kRate / 60;
    std::vector<float> block(static_cast<size_t>(blockFrames) * 2);
    float peak = 0;
    int fullScale = 0, mostPlaying = 0, mostVoices = 0;
    std::set<std::uint64_t> seen;
    for (int frame = 0; frame < 180; ++frame) {
        Step(1);
        mostPlaying = std::max(mostPlaying, Playing(hit, seen));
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

// A hit sound takes a source that sounds nothing any more: each clip sounds at most its limit
// of voices, and between two device callbacks as many again may be fading out after giving
// way, so the sources that ever sound the brick and wall hits of a whole busy shot are at most
// twice the limit for each of the two clips, and one more (a sound takes its source before its
// start makes room), where a new object per hit would be one per hit.
TEST_F(BusyShotMixTest, HitSoundsComeBackToAFewSourcesInsteadOfAnObjectPerHit) {
    AudioClip* brickHit = AudioClip::Load("brick_hit");
    AudioClip* wallHit = AudioClip::Load("wall_hit");
    ASSERT_NE(brickHit, nullptr);
    ASSERT_NE(wallHit, nullptr);
    AudioMixer* mixer = StartBusyShot(80);
    ASSERT_NE(mixer, nullptr);
    const int blockFrames = kRate / 60;
    std::vector<float> block(static_cast<size_t>(blockFrames) * 2);
    std::set<std::uint64_t> sources;
    const int score0 = ScorePanelController::CurScore();
    int heard = 0;
    for (int frame = 0; frame < 180; ++frame) {
        Step(1);
        Playing(brickHit, sources);
        Playing(wallHit, sources);
        heard += mixer->voicesOf(brickHit) > 0;
        mixer->Mix(block.data(), blockFrames, kRate);
    }
    EXPECT_GE(ScorePanelController::CurScore() - score0, 180);
    EXPECT_GE(heard, 120) << "the hits sound all through the shot";
    EXPECT_LE(sources.size(), 2u * 2u * AudioMixer::kDefaultVoicesPerClip + 1u);
}

}  // namespace
