// Motion effects: short moves of the component's own object along a designer curve or a line.
//
// All four run on game time (the frame's scaled step), so they stand still while the time scale
// is 0. The curve-driven moves share one profile move from A to B over D seconds: while
// timer <= D the position is A + (B - A) x clamp(curve(timer / D), 0, 1), then timer grows by
// the frame's game-time step and the move waits a frame; at the end the position is exactly B.
// A curve that overshoots never carries the object past B. Positions are world positions;
// "away from" and "towards" ignore the vertical (y) component.
//
// Starting `PunchAway` or `Dash2Target` again abandons the running move, whose follow-up
// action then never runs. Every action argument may be empty and is then skipped.
#pragma once

#include <functional>

#include "engine/core/component.h"
#include "engine/core/coroutine.h"
#include "engine/core/curve.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/physics/nav_agent.h"

/// Knocks its object back, away from another object, by `punchAwayRadius` x a power ratio.
class PunchAway : public eng::Behaviour {
  public:
    float punchAwayDuration = 0.5f;
    float punchAwayRadius = 1.0f;
    /// Progress (0 = start, 1 = end) over normalised time.
    eng::AnimationCurve animCurve;

    /// Stops every sequence of the component, then starts the knock-back away from `enemy`.
    /// Logs "||||||||||||||||||||CoPunchAway <ratio>" at once. An absent enemy gives no
    /// direction: the object stays where it is (with a warning) and both actions still run.
    void StartPunchedAway(eng::GameObject* enemy, float powerRatio, std::function<void()> preAction,
                          std::function<void()> postAction);
    eng::Coroutine CoPunchAway(eng::Ref<eng::GameObject> enemy, float duration, float ratio,
                               std::function<void()> preAction, std::function<void()> postAction);
};

/// Knock-back and random shake for an object that walks on the navigation mesh. The agent on
/// its own object (taken when the component is created) is stopped from the start of the
/// knock-back until `agentFreezeDuration` seconds after its end; the knock-back never leaves
/// the walkable surface.
class PunchAwayNavAgent : public eng::Behaviour {
  public:
    /// Default length of a knock-back started with `StartPunchedAway(enemy, radius)`.
    float punchAwayDuration = 0.3f;
    float agentFreezeDuration = 0.5f;
    eng::AnimationCurve animCurve;
    /// Shake radius and length.
    float intensity = 0.2f;
    float duration = 0.3f;

    eng::Ref<eng::NavMeshAgent> agent;
    eng::SequenceHandle shakeHandle;

    void Awake() override;
    /// Kept for callers that have no pushing object: it has no effect (there is no direction to
    /// push in). Use the overload with the pushing object.
    void StartPunchedAway(float punchAwayRadius);
    /// Replaces a running knock-back with a new one away from `enemy`, over
    /// `punchAwayDuration` seconds and `punchAwayRadius` world units (a running shake goes on).
    void StartPunchedAway(eng::GameObject* enemy, float punchAwayRadius);
    eng::Coroutine CoPunchAway(eng::Ref<eng::GameObject> enemy, float duration,
                               float punchAwayRadius);
    /// Stops the shake under way (its rest position is not restored), then starts a new one.
    void ShakeRandom();
    eng::Coroutine CoShakeRandomInsideUnitSphere();

  private:
    eng::SequenceHandle punchHandle_;
};

/// Dashes its object towards a point, ending `keepDistance` short of it (behind the start when
/// the point is closer than that), facing the point.
class Dash2Target : public eng::Behaviour {
  public:
    /// Length of the dash; must be set positive (0 jumps to the end at once).
    float duration = 0.0f;
    eng::AnimationCurve animCurve;
    float keepDistance = 0.5f;

    /// Stops every sequence of the component, then starts the dash.
    void StartDash(eng::Vector3 targetPos, std::function<void()> preAction,
                   std::function<void()> postAction);
    eng::Coroutine CoDash2Target(eng::Vector3 targetPos, std::function<void()> preAction,
                                 std::function<void()> postAction);
};

/// Slides its object linearly to a point in `duration` seconds, then runs the follow-up and
/// switches itself off. The last position written is that of the last frame whose timer was
/// within the duration (the point itself only when a frame lands exactly on the end). A new
/// rush runs alongside a running one; the first to end switches the component off, which stops
/// the other; switching it off from outside stops a rush without its follow-up. In
/// development builds the component draws a red line from the start to the destination and a
/// red sphere of radius 0.1 at the destination every frame while it is enabled, once a rush
/// has been started.
class Rush2Destination : public eng::Behaviour {
  public:
    float duration = 0.3f;
    eng::Vector3 dstPos{};
    eng::Vector3 originalPos{};

    /// Enables the component, records the destination and start, and starts a rush without
    /// stopping an earlier one.
    void StartRush(eng::Vector3 dstPosition, std::function<void()> postAction);
    eng::Coroutine CoRush2Destination(eng::Vector3 dstPosition, std::function<void()> postAction);
    void OnDisable() override;
    void LateUpdate() override;

  private:
    bool rushed_ = false;  // the development view shows once a rush has been started
};
