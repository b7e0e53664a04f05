// Bonus circles and the extra balls they drop.
//
// `CircleBonusController` sits on the circle template, a trigger area that stands in the brick
// grid under the board's brick parent (so it moves down with the bricks). The first entry of an
// object tagged "Ball" plays the bonus sound and the hit feedback's pop, removes the circle at the
// end of the frame and drops an extra ball in its place, with no parent; the extra ball is appended
// to the board's list of waiting extra balls. Two balls entering in the same frame drop two. The
// ball that collected it flies on unchanged. Once popped in, its own animation (`animator`, a
// gentle pulse) runs, except under the player's reduced-motion choice, which holds the circle
// still at its full size; `ApplyMotion` shows a changed choice at once.
//
// `AddtiveBallController` sits on the extra ball template: a body that falls (under gravity) to
// the bottom, where it stops on the launch line. When the shot is over the board rolls it to the
// launch point with `CoMove2SpawnPoint`; on arrival it plays its bonus sound and hands itself to
// the follow-up action, which counts it and removes it. Its roll advances once per fixed step, like
// a landed ball's, and ends within `BallBoard::kMaxRollSeconds` whatever `speedRate` is, so no
// extra ball holds a shot.
#pragma once

#include <functional>

#include "effects/scale_animation.h"
#include "engine/assets/data.h"
#include "engine/audio/audio.h"
#include "engine/core/component.h"
#include "engine/core/coroutine.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/physics/physics2d.h"
#include "engine/render/render.h"

class CircleBonusController : public eng::Behaviour {
  public:
    // Designer fields (the circle template).
    eng::AudioClip* sfxEffect = nullptr;
    eng::Ref<ScaleAnimation> scaleAnim;
    /// The circle's own animation, switched off during the pop-in.
    eng::Ref<eng::ScaleCurveAnimation> animator;
    eng::TemplateRef additiveBallTemplate = nullptr;

    /// Starts the pop-in after `animaDelayTime` seconds of game time; without `scaleAnim` it
    /// does nothing (the circle shows at once, its animation untouched).
    void Init(float animaDelayTime);
    /// After the pop-in: the animation on, or under reduced motion off with the circle at its
    /// full size.
    void ApplyMotion();

    void OnTriggerEnter2D(eng::Collider2D* other) override;

  private:
    void nextAction();
    bool poppedIn_ = false;
};

class AddtiveBallController : public eng::Behaviour {
  public:
    // Designer fields (the extra ball template).
    float speedRate = 50.0f;
    eng::AudioClip* sfxHitWall = nullptr;
    eng::AudioClip* sfxBonus = nullptr;

    // Taken when the component is created.
    eng::Ref<eng::Rigidbody2D> rigid2d;

    /// Starts `CoMove2SpawnPoint` on this extra ball.
    void Move2SpawnPoint(eng::Vector3 dstPosition,
                         std::function<void(AddtiveBallController*)> NextAction);
    /// Rolls to `dstPosition` at `speedRate`, or in `BallBoard::kMaxRollSeconds` when that is
    /// slower (the first step runs at once), plays the bonus sound and then calls `NextAction`
    /// with this extra ball. A zero distance ends at once.
    eng::Coroutine CoMove2SpawnPoint(eng::Vector3 dstPosition,
                                     std::function<void(AddtiveBallController*)> NextAction);

    void Awake() override;
    void OnCollisionEnter2D(const eng::Collision2D& collision) override;
};
