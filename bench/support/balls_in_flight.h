// A busy shot for the drawing benchmarks: the game scene with a given number of balls in flight
// among six rows of bricks that never break, the bottom made a wall so no ball returns.
#pragma once

#include "audio/music_player.h"
#include "board/brick_controller.h"
#include "board/brick_manager.h"
#include "core/scene_extension.h"
#include "engine/assets/data.h"
#include "engine/audio/audio.h"
#include "engine/core/camera.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "ui/data_save_manager.h"

namespace benchsupport {

/// Loads the scene, fires one shot of `balls` balls and steps `frame`-long frames until all are
/// out (at most 600 s of game time), then two more seconds. False when not all got out.
inline bool BallsInFlight(eng::Engine& engine, int balls, float frame) {
    engine.LoadSceneNow("game");
    DataSaveManager::SetIsSfxOn(false);
    BrickManager& board = *BrickManager::Instance();
    engine.scene().Find("Bottom")->SetTag("Wall");
    SceneExtension::ClearChildren(board.brickParent.get());
    for (int row = 0; row < 6; ++row)
        for (int col = 0; col < BrickManager::MapColumn; ++col)
            eng::Instantiate(board.brickTemplate, eng::Vector3(col - 3.0f, 4.0f - row, 0),
                             eng::Quaternion::identity(), board.brickParent.get())
                ->GetComponent<BrickController>()
                ->Init(100000000, 0);
    board.SetCurBallNumber(balls);
    engine.Step(30, frame);
    eng::Camera* cam = eng::Camera::main();
    eng::Vector3 aim = cam->WorldToScreenPoint(BrickManager::FakeBall()->transform()->position() +
                                               eng::Vector3(1, 3, 0));
    engine.input().PointerDown({aim.x, aim.y});
    engine.Tick(frame);
    engine.input().PointerUp({aim.x, aim.y});
    engine.Tick(frame);
    for (int i = 0; static_cast<int>(board.BallList().size()) < balls && i < 60 * 600; ++i)
        engine.Tick(frame);
    engine.Step(120, frame);
    return static_cast<int>(board.BallList().size()) >= balls;
}

/// Reads every clip a shot can start (the music, and the sounds of a wall or brick hit, a
/// break, a bonus, an extra ball and the game's end), so that no first play falls on measured
/// frames.
inline void DecodeShotClips() {
    if (MusicPlayer* music = MusicPlayer::Instance())
        for (eng::AudioClip* clip : music->clips)
            if (clip) clip->Decode();
    for (const char* name :
         {"wall_hit", "brick_hit", "brick_break", "bonus_pickup", "extra_ball", "game_over"})
        if (eng::AudioClip* clip = eng::AudioClip::Load(name)) clip->Decode();
}

}  // namespace benchsupport
