// A fired ball, and the ball counter at the launch point.
//
// `BounceBallController` sits on the ball template. The ball stays inert (body simulation off)
// from its creation until the board calls `Fire`. In flight it keeps a constant speed: after
// every contact except the bottom its velocity is turned back to `speedRate`, and a nearly
// horizontal one (|vy| < 0.2) is tilted to a slope of one third so no ball slides sideways for
// ever. It takes the colour of the last brick it struck. On touching the "DeadZoon" bottom it
// stops, snaps onto the launch line (`originalPos.y`), fixes the next launch point if it is the
// first ball back (the marker is hidden), rolls to the marker at its flying speed and then
// reports itself cleared to the board and removes its object. Entering the "SpawnPoint" trigger
// clears and removes it at once. The roll advances once per fixed step (its speed times 0.02 s),
// so it halts while the game is paused, ends at the same step at every frame step and time
// scale, and takes at most `BallBoard::kMaxRollSeconds`.
//
// The ball keeps its launch line from its position when it is created: the board instantiates
// it on the launch point, and the ball template's root lies at its parent's origin.
//
// Every fired ball comes back: one still in flight after `kMaxFlightSteps` fixed steps (it
// stopped, left the walls, or is caught in a path that never reaches the bottom) lands where it
// is, as if it had touched the bottom there, so no shot can last for ever. Landing happens once
// per ball; a second bottom contact changes nothing.
//
// `FakeBallController` is the counter: a world label "x{0}" that shows the balls still to be
// fired during a shot and the player's total between shots; its object is active exactly while
// the number is above 0.
#pragma once

#include <functional>
#include <vector>

#include "board/brick_generate_config.h"
#include "effects/text_mesh_fade_effect.h"
#include "engine/audio/audio.h"
#include "engine/core/component.h"
#include "engine/core/coroutine.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/physics/physics2d.h"
#include "engine/render/render.h"

class BounceBallController : public eng::Behaviour {
  public:
    // Designer fields (the ball template).
    eng::AudioClip* sfxHitWall = nullptr;
    float distanceRate = 0.6f;
    eng::Ref<eng::TrailRenderer> trailRenderer;
    std::vector<eng::Ref<eng::SpriteRenderer>> spriteRenderers;
    eng::Ref<eng::ParticleSystem> trailEffect;
    eng::Color defaultColor = eng::Color::white();

    // Taken when the component is created.
    eng::Ref<eng::Rigidbody2D> rigid2d;
    eng::Vector3 originalPos{};
    // Set by `Fire`.
    float speedRate = 0;
    /// Switches the body on and sends the ball along `direction` (unit, z = 0) at `ballSpeed`;
    /// the trail covers `distanceRate` of the gap `ballDistance` to the next ball.
    void Fire(eng::Vector3 direction, float ballSpeed, float ballDistance);
    /// Colours the sprites, the trail (keeping the trail's own alphas) and the trail particles.
    void SetColor(eng::Color dstColor);
    /// Shows the colour of the palette entry of the brick it last struck in the palette the
    /// colour-safe choice names now (nothing before its first brick).
    void RefreshColour();
    /// The roll along the launch line to `dstPosition` at `speedRate` (in at most
    /// `BallBoard::kMaxRollSeconds`), then `NextAction`.
    eng::Coroutine CoMove2SpawnPoint(eng::Vector3 dstPosition, std::function<void()> NextAction);
    /// The end of the roll: reports the ball cleared and removes its object.
    void NextAction();
    /// Ends the flight where the ball is: stops the body, snaps onto the launch line, fixes the
    /// launch point if it is the first ball back and rolls to it. Does nothing after the first
    /// time.
    void Land();

    /// Game time a fired ball may fly before it lands where it is: over twice the longest flight
    /// of 40 000 balls in 200 seeded bot games (50 s; half of all flights end within 1.2 s).
    static constexpr float kMaxFlightSeconds = 120.0f;
    /// The same limit in fixed steps of 0.02 s (`eng::Time::kFixedDeltaTime`).
    static constexpr long long kMaxFlightSteps = 6000;
    /// Game time since `Fire`, counted in the fixed steps the ball has flown since its first
    /// fixed update (stands still once the ball has landed).
    float FlightTime() const;
    bool Landed() const { return landed; }

    void Awake() override;
    void FixedUpdate() override;
    void OnCollisionEnter2D(const eng::Collision2D& collision) override;
    void OnTriggerEnter2D(eng::Collider2D* other) override;

  private:
    bool fired = false;
    bool landed = false;
    // The palette entry of the last brick struck (none: -1).
    const BlockConfig* palette_ = nullptr;
    int paletteEntry_ = -1;
    float flightTime = 0;
    /// The ball's fixed updates have begun: its flight time is counted on the world's clock.
    /// They then sleep until the flight limit (Behaviour::SkipFixedUpdatesUntil), as there is
    /// nothing for them to do before it.
    bool counting = false;
    /// `eng::Time::fixedStepCount()` at `Fire`: the flight is counted from the world's clock, so
    /// the limit falls on the same step whether or not the ball's first fixed updates ran (they
    /// wait for its start, which comes with the frame's updates).
    long long firedAtStep = 0;
};

class FakeBallController : public eng::Behaviour {
  public:
    // Designer fields (the counter object).
    eng::Ref<eng::TextMesh> text_ballNumber;
    eng::Ref<TextMeshFadeEffect> fadeEffect;

    int BallNumber() const { return ballNumber; }
    /// Stores `value` (negative values as 0); the counter is shown exactly when it is above 0,
    /// fading in if its label was not rendered, with the text "x{value}".
    void SetBallNumber(int value);
    /// Moves the counter to `newPos` and shows it; the text is unchanged.
    void SetNextPosition(eng::Vector3 newPos);

  private:
    int ballNumber = 0;
};
