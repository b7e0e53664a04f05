/*
 * Moves an object by writing its transform once a frame from a coroutine, for knock-backs, dashes,
 * a random shake and a linear slide. The public calls stop or keep earlier coroutines according to
 * each component's policy and then start a new one, which captures its start point and advances
 * its own timer. Knock-backs and dashes take their path from one shared curve helper, and both
 * flatten directions so that the object keeps its starting height. The slide ends by disabling its
 * component, and the disable callback stops whatever coroutines are left. The registration at the
 * end exposes the designer fields and their bounds to scene data.
 */
#include "effects/motion_effects.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "engine/assets/data.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/physics/navmesh.h"
#include "engine/render/debug_draw.h"

namespace {

// Dropping y before normalising makes the full move length horizontal, even when the two objects
// stand at different heights.
eng::Vector3 Flat(eng::Vector3 v) {
    return {v.x, 0.0f, v.z};
}

/// The point of a profile move at `timer`. Callers skip the loop when `d` <= 0.
eng::Vector3 ProfilePoint(eng::Vector3 a, eng::Vector3 b, const eng::AnimationCurve& curve,
                          float timer, float d) {
    // The clamp acts on the curve's result: a value of 1.2 gives b, and 0.25 gives a point a
    // quarter of the way from a to b.
    return a + (b - a) * eng::Mathf::Clamp01(curve.Evaluate(timer / d));
}

// The shortest text that reads back as `v`. Standard libraries without floating-point
// `to_chars` (older libc++) take the fewest significant digits that read back the same.
std::string FloatText(float v) {
    char buf[32];
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    // to_chars writes no terminating zero, so the string is built from the range up to res.ptr.
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
#else
    // Tries 1 to 8 significant digits and stops at the first text that parses back to the same
    // float; 0.5 already succeeds with one digit.
    for (int digits = 1; digits < 9; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(v));
        if (std::strtof(buf, nullptr) == v) return buf;
    }
    // Nine significant digits are enough to restore any finite float. NaN also ends up here, since
    // it never compares equal to itself.
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    return buf;
#endif
}

constexpr eng::Color kCyan{0, 1, 1, 1};
constexpr eng::Color kRed{1, 0, 0, 1};

}  // namespace

// ---- PunchAway ----------------------------------------------------------------------------

void PunchAway::StartPunchedAway(eng::GameObject* enemy, float powerRatio,
                                 std::function<void()> preAction,
                                 std::function<void()> postAction) {
    StopAllCoroutines();
    StartCoroutine(CoPunchAway(enemy, punchAwayDuration, powerRatio, std::move(preAction),
                               std::move(postAction)));
}

eng::Coroutine PunchAway::CoPunchAway(eng::Ref<eng::GameObject> enemy, float duration, float ratio,
                                      std::function<void()> preAction,
                                      std::function<void()> postAction) {
    eng::Debug::Log("||||||||||||||||||||CoPunchAway " + FloatText(ratio));
    eng::Transform* t = transform();
    // The path is fixed here, before preAction runs, so moving the object or the enemy later does
    // not bend it.
    eng::Vector3 start = t->position();
    eng::Vector3 delta{};
    if (enemy) {
        eng::Vector3 away = Flat(start - enemy->transform()->position());
        // With a radius of 1 and a ratio of 0.5 the object travels half a unit.
        delta = away.normalized() * punchAwayRadius * ratio;
    } else {
        eng::Debug::LogWarning("PunchAway: no enemy to be pushed away from; the object stays");
    }
    if (preAction) preAction();
    eng::Vector3 end = start + delta;
    // Skipping the loop for a duration of 0 also avoids dividing by it in the curve helper.
    if (duration > 0) {
        float timer = 0;
        // With a duration of 0.5 and frames of 0.2 s, positions are written at 0, 0.2 and 0.4; the
        // timer then reaches 0.6 and the loop ends.
        while (timer <= duration) {
            t->SetPosition(ProfilePoint(start, end, animCurve, timer, duration));
            timer += eng::Time::deltaTime();
            co_await eng::WaitForNextFrame{};
        }
    }
    // Lands on the end point even if the last frame fell short of it or the curve does not finish
    // at 1.
    t->SetPosition(end);
    if (postAction) postAction();
}

// ---- PunchAwayNavAgent --------------------------------------------------------------------

void PunchAwayNavAgent::Awake() {
    agent = GetComponent<eng::NavMeshAgent>();
}

void PunchAwayNavAgent::StartPunchedAway(float /*punchAwayRadius*/) {}

void PunchAwayNavAgent::StartPunchedAway(eng::GameObject* enemy, float punchAwayRadius) {
    // Only the knock-back's own handle is stopped. If the old one had already stopped the agent,
    // the agent stays stopped until the new one finishes its freeze.
    StopCoroutine(punchHandle_);
    punchHandle_ = StartCoroutine(CoPunchAway(enemy, punchAwayDuration, punchAwayRadius));
}

eng::Coroutine PunchAwayNavAgent::CoPunchAway(eng::Ref<eng::GameObject> enemy, float duration,
                                              float punchAwayRadius) {
    eng::Transform* t = transform();
    eng::Vector3 start = t->position();
    eng::Vector3 destination = start;
    if (enemy) {
        eng::Vector3 away = Flat(start - enemy->transform()->position());
        destination = start + away.normalized() * punchAwayRadius;
    } else {
        eng::Debug::LogWarning("PunchAwayNavAgent: no enemy to be pushed away from");
    }
    // Never leave the walkable surface: stop at the mesh's edge.
    eng::NavMeshHit hit;
    // Shortening the destination before the loop spreads the curve over the reduced distance, so
    // the move still takes the full duration.
    if (eng::NavMesh::Raycast(start, destination, hit, eng::NavMesh::AllAreas))
        destination = hit.position;
    if (agent && agent->enabled()) agent->isStopped = true;
    if (duration > 0) {
        float timer = 0;
        while (timer <= duration) {
            t->SetPosition(ProfilePoint(start, destination, animCurve, timer, duration));
            timer += eng::Time::deltaTime();
            co_await eng::WaitForNextFrame{};
        }
    }
    t->SetPosition(destination);
    co_await eng::WaitForSeconds{agentFreezeDuration};
    // The agent is tested again because it may have been destroyed or disabled during the waits
    // above.
    if (agent && agent->enabled()) agent->isStopped = false;
}

void PunchAwayNavAgent::ShakeRandom() {
    StopCoroutine(shakeHandle);
    shakeHandle = StartCoroutine(CoShakeRandomInsideUnitSphere());
}

eng::Coroutine PunchAwayNavAgent::CoShakeRandomInsideUnitSphere() {
    eng::Transform* t = transform();
    eng::Vector3 rest = t->localPosition();
    float timer = 0;
    while (timer < duration) {
        // Each offset is added to the captured rest position, not to the current one, so the
        // offsets do not build up and stay within the intensity radius.
        t->SetLocalPosition(
            rest + eng::Random::Of(eng::Random::Stream::Effects).insideUnitSphere() * intensity);
        timer += eng::Time::deltaTime();
        co_await eng::WaitForNextFrame{};
    }
    t->SetLocalPosition(rest);
}

// ---- Dash2Target --------------------------------------------------------------------------

void Dash2Target::StartDash(eng::Vector3 targetPos, std::function<void()> preAction,
                            std::function<void()> postAction) {
    StopAllCoroutines();
    StartCoroutine(CoDash2Target(targetPos, std::move(preAction), std::move(postAction)));
}

eng::Coroutine Dash2Target::CoDash2Target(eng::Vector3 targetPos, std::function<void()> preAction,
                                          std::function<void()> postAction) {
    eng::Transform* t = transform();
    eng::Vector3 start = t->position();
    eng::Vector3 v = Flat(targetPos - start);
    // A target straight above or below gives no heading: keep the current one.
    if (v.sqrMagnitude() > 0) t->SetRotation(eng::Quaternion::LookRotation(v));
    // From 3 units away with a keepDistance of 0.5 the dash covers 2.5; from 0.2 away the length
    // is -0.3, which moves the object backwards.
    eng::Vector3 end = start + v.normalized() * (v.magnitude() - keepDistance);
    eng::Debug::DrawLine(end, end + eng::Vector3::up() * 3.0f, kCyan, 2.0f);
    if (preAction) preAction();
    if (duration > 0) {
        float timer = 0;
        while (timer <= duration) {
            t->SetPosition(ProfilePoint(start, end, animCurve, timer, duration));
            timer += eng::Time::deltaTime();
            co_await eng::WaitForNextFrame{};
        }
    }
    t->SetPosition(end);
    if (postAction) postAction();
}

// ---- Rush2Destination ---------------------------------------------------------------------

void Rush2Destination::StartRush(eng::Vector3 dstPosition, std::function<void()> postAction) {
    // A finished rush leaves the component disabled, so it has to be enabled again before the next
    // coroutine starts.
    SetEnabled(true);
    rushed_ = true;
    dstPos = dstPosition;
    originalPos = transform()->position();
    StartCoroutine(CoRush2Destination(dstPosition, std::move(postAction)));
}

eng::Coroutine Rush2Destination::CoRush2Destination(eng::Vector3 dstPosition,
                                                    std::function<void()> postAction) {
    eng::Transform* t = transform();
    eng::Vector3 start = t->position();
    if (duration > 0) {
        float timer = 0;
        while (timer <= duration) {
            // The loop condition keeps the ratio between 0 and 1, so no clamp is needed. With a
            // duration of 0.3 and frames of 0.125 s the last write is at 0.25, about 83% of the
            // way.
            t->SetPosition(eng::Vector3::LerpUnclamped(start, dstPosition, timer / duration));
            timer += eng::Time::deltaTime();
            co_await eng::WaitForNextFrame{};
        }
    } else {
        // No time to slide in: arrive at once.
        t->SetPosition(dstPosition);
    }
    if (postAction) postAction();
    // Disabling comes last because it triggers OnDisable, which stops every coroutine of this
    // component, including any the follow-up has just started on it.
    SetEnabled(false);
}

void Rush2Destination::OnDisable() {
    StopAllCoroutines();
}

void Rush2Destination::LateUpdate() {
    // Until the first rush, both end points are still zero vectors and would draw a marker at the
    // world origin.
    if (!rushed_) return;
    eng::Debug::DrawLine(originalPos, dstPos, kRed);
    // The sphere as three great circles.
    constexpr int kSegments = 12;
    constexpr float kRadius = 0.1f;
    // Axis 0 draws the circle in the yz plane, 1 in xz and 2 in xy.
    for (int axis = 0; axis < 3; ++axis) {
        auto point = [&](int i) {
            float a = 2.0f * eng::kPi * static_cast<float>(i) / kSegments;
            float c = std::cos(a) * kRadius, s = std::sin(a) * kRadius;
            eng::Vector3 o = axis == 0   ? eng::Vector3{0, c, s}
                             : axis == 1 ? eng::Vector3{c, 0, s}
                                         : eng::Vector3{c, s, 0};
            return dstPos + o;
        };
        // Twelve chords of 30 degrees each; point(12) falls back on point(0) and closes the
        // circle.
        for (int i = 0; i < kSegments; ++i) eng::Debug::DrawLine(point(i), point(i + 1), kRed);
    }
}

BB_REGISTER_TYPES(RegisterMotionEffects) {
    eng::Registry::Component<PunchAway>("PunchAway")
        .Field("punchAwayDuration", &PunchAway::punchAwayDuration, eng::Positive())
        .Field("punchAwayRadius", &PunchAway::punchAwayRadius, eng::NonNegative())
        .Field("animCurve", &PunchAway::animCurve);
    // The agent is not a data field because Awake looks it up on the object.
    eng::Registry::Component<PunchAwayNavAgent>("PunchAwayNavAgent")
        .Field("punchAwayDuration", &PunchAwayNavAgent::punchAwayDuration, eng::Positive())
        .Field("agentFreezeDuration", &PunchAwayNavAgent::agentFreezeDuration, eng::NonNegative())
        .Field("animCurve", &PunchAwayNavAgent::animCurve)
        .Field("intensity", &PunchAwayNavAgent::intensity, eng::NonNegative())
        .Field("duration", &PunchAwayNavAgent::duration, eng::Positive())
        .Method("ShakeRandom", &PunchAwayNavAgent::ShakeRandom);
    // The bound applies to values from scene data; a component created in code starts with a
    // duration of 0, which the dash handles as an immediate jump.
    eng::Registry::Component<Dash2Target>("Dash2Target")
        .Field("duration", &Dash2Target::duration, eng::Positive())
        .Field("animCurve", &Dash2Target::animCurve)
        .Field("keepDistance", &Dash2Target::keepDistance, eng::NonNegative());
    eng::Registry::Component<Rush2Destination>("Rush2Destination")
        .Field("duration", &Rush2Destination::duration, eng::Positive());
}
