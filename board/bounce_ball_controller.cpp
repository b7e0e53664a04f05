/*
 * Carries a fired ball from launch to its return and keeps the marker that shows where the next
 * shot starts. `Awake` has to run before `Fire`, which needs the body it finds. In flight,
 * contacts hold the speed constant and pass on brick colours. The flight ends in `Land`, through
 * the dead zone or through the step limit in `FixedUpdate`; it stops the physics and starts a roll
 * to the marker, after which the ball is reported to the board and destroyed. Touching a spawn
 * point trigger skips the roll and does both at once.
 */
#include "board/bounce_ball_controller.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "audio/music_player.h"
#include "board/ball_board.h"
#include "board/board_log.h"
#include "board/brick_controller.h"
#include "board/tag_types.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "ui/data_save_manager.h"

// The comparison is exact, so the two limits have to be changed together.
static_assert(BounceBallController::kMaxFlightSteps * eng::Time::kFixedDeltaTime ==
                  BounceBallController::kMaxFlightSeconds,
              "the flight limit in steps and in seconds agree");

void BounceBallController::Awake() {
    // `Land` puts the ball back at this height, so the object must stand on the launch line when
    // it wakes.
    originalPos = transform()->position();
    rigid2d = GetComponent<eng::Rigidbody2D>();
    if (eng::Rigidbody2D* body = rigid2d.get()) body->SetSimulated(false);
}

void BounceBallController::Fire(eng::Vector3 direction, float ballSpeed, float ballDistance) {
    speedRate = ballSpeed;
    fired = true;
    firedAtStep = eng::Time::fixedStepCount();
    flightTime = 0;
    counting = false;
    // Clears any earlier skip, so the next fixed update runs and starts the count.
    SkipFixedUpdatesUntil(0);
    if (eng::Rigidbody2D* body = rigid2d.get()) {
        body->SetSimulated(true);
        // Expects a unit direction: another length would change the speed until the first bounce
        // normalises it.
        body->SetVelocity(eng::Vector2(direction.x, direction.y) * speedRate);
    }
    // Without a palette `RefreshColour` does nothing, so the ball keeps its default colour until
    // it hits a brick.
    palette_ = nullptr;
    paletteEntry_ = -1;
    SetColor(defaultColor);
    if (eng::TrailRenderer* trail = trailRenderer.get())
        if (ballSpeed > 0) trail->time = distanceRate * ballDistance / ballSpeed;
}

void BounceBallController::SetColor(eng::Color dstColor) {
    eng::Debug::Log("SetColor()");
    for (const auto& s : spriteRenderers)
        if (eng::SpriteRenderer* sprite = s.get()) sprite->color = dstColor;
    // The trail takes only the hue and keeps its own alpha at both ends, so its fade survives a
    // colour change.
    if (eng::TrailRenderer* trail = trailRenderer.get()) {
        trail->startColor = eng::Color(dstColor.r, dstColor.g, dstColor.b, trail->startColor.a);
        trail->endColor = eng::Color(dstColor.r, dstColor.g, dstColor.b, trail->endColor.a);
    }
    if (eng::ParticleSystem* ps = trailEffect.get()) ps->main.startColor = dstColor;
}

// Looks the remembered palette entry up again, so a ball in flight follows a change of
// `IsColourSafe` without another hit.
void BounceBallController::RefreshColour() {
    if (!palette_ || paletteEntry_ < 0 ||
        paletteEntry_ >= static_cast<int>(palette_->colorList.size()))
        return;
    SetColor(
        palette_->Colour(static_cast<std::size_t>(paletteEntry_), DataSaveManager::IsColourSafe()));
}

void BounceBallController::OnCollisionEnter2D(const eng::Collision2D& collision) {
    eng::GameObject* other = collision.gameObject;
    if (!other) return;
    board_log::Joined("BounceBallController OnCollisionEnter2D: ", other->name());
    bool playSound = false;
    if (other->CompareTag(TagTypes::DeadZoon)) {
        Land();
        playSound = true;
    } else {
        if (eng::Rigidbody2D* body = rigid2d.get()) {
            eng::Vector2 v = body->velocity();
            // An almost level ball would hardly change height between walls, so it gets a slope of
            // one in three. At speed 10, (10, 0.1) becomes (10, -3.33) and, scaled back to the
            // speed, about (9.49, -3.16); moving left, it is turned upwards instead.
            if (std::fabs(v.y) < 0.2f) v = eng::Vector2(v.x, v.x / -3.0f);
            body->SetVelocity(v.normalized() * speedRate);
        }
        if (other->CompareTag(TagTypes::Brick)) {
            if (BrickController* brick = other->GetComponent<BrickController>()) {
                palette_ = brick->Palette();
                paletteEntry_ = brick->PaletteEntry();
                SetColor(brick->CurColor());
            }
        } else if (other->CompareTag(TagTypes::Wall)) {
            playSound = true;
        }
    }
    if (playSound && sfxHitWall) MusicPlayer::PlaySfx(sfxHitWall, transform()->position());
}

// The stored time goes stale while fixed updates are skipped, so a counting flight is worked out
// from the step count: 150 steps of 0.02 s give 3 s. After landing the stored value is final.
float BounceBallController::FlightTime() const {
    if (!counting || landed) return flightTime;
    return static_cast<float>(eng::Time::fixedStepCount() - firedAtStep) *
           eng::Time::kFixedDeltaTime;
}

void BounceBallController::Land() {
    if (landed) return;
    // Must come before `landed` is set, because from then on `FlightTime` returns the stored
    // value.
    flightTime = FlightTime();
    landed = true;
    if (eng::Rigidbody2D* body = rigid2d.get()) body->SetSimulated(false);
    eng::Vector3 p = transform()->position();
    transform()->SetPosition(eng::Vector3(p.x, originalPos.y, p.z));
    // A marker exists only on a registered board.
    eng::GameObject* marker = BallBoard::FakeBall();
    // A hidden marker means that no ball has fixed the launch point yet, so this one does; later
    // balls find it active and roll to it.
    if (marker && !marker->activeSelf()) BallBoard::SetFakeBallPosition(this);
    eng::Vector3 dst = marker ? marker->transform()->position() : transform()->position();
    StartCoroutine(CoMove2SpawnPoint(dst, [this] { NextAction(); }));
}

// Does its work twice in a flight: the first update after the fire starts the count and asks to be
// skipped, and the one at the limit lands the ball.
void BounceBallController::FixedUpdate() {
    if (!fired || landed) return;
    // Counted on the world's clock from the fire, never from the ball's first fixed update.
    const long long steps = eng::Time::fixedStepCount() - firedAtStep;
    flightTime = static_cast<float>(steps) * eng::Time::kFixedDeltaTime;
    counting = true;
    if (steps < kMaxFlightSteps) {
        // Nothing to do before the limit: the walk passes over the ball until then.
        SkipFixedUpdatesUntil(firedAtStep + kMaxFlightSteps);
        return;
    }
    // A ball that left the walls lands above the nearest column, so the launch point it may fix
    // stays on the board.
    eng::Vector3 p = transform()->position();
    // The columns run from -3 to 3, so a ball at x = 4.5 is moved to 3.
    float lo = static_cast<float>(BallBoard::startX);
    float hi = static_cast<float>(BallBoard::startX + BallBoard::MapColumn - 1);
    if (p.x < lo || p.x > hi)
        transform()->SetPosition(eng::Vector3(std::clamp(p.x, lo, hi), p.y, p.z));
    Land();
}

void BounceBallController::OnTriggerEnter2D(eng::Collider2D* other) {
    if (!other) return;
    eng::GameObject* go = other->gameObject();
    board_log::Joined("BounceBallController OnTriggerEnter2D: ", go->name());
    if (!go->CompareTag(TagTypes::SpawnPoint)) return;
    // Reported before it is destroyed, so the board is handed a ball that still exists.
    BallBoard::ClearBall(this);
    eng::Destroy(gameObject());
}

// Both parameters are taken by value, so they live in the coroutine's frame after `Land` has
// returned.
eng::Coroutine BounceBallController::CoMove2SpawnPoint(eng::Vector3 dstPosition,
                                                       std::function<void()> NextAction) {
    eng::Vector3 start = transform()->position();
    // 5 units at speed 10 take 0.5 s, about 25 fixed steps. A speed of 0 gives no duration: the
    // loop, and its division, are skipped and the ball jumps to the end.
    float duration = speedRate > 0 ? eng::Vector3::Distance(start, dstPosition) / speedRate : 0;
    // However slow the speed, the roll ends within its limit, and so does the shot.
    duration = std::min(duration, BallBoard::kMaxRollSeconds);
    float timer = 0;
    // Counted in fixed steps, the world's clock: the shot ends at the same step at every frame
    // step and time scale.
    while (timer < duration) {
        timer += eng::Time::kFixedDeltaTime;
        transform()->SetPosition(eng::Vector3::Lerp(start, dstPosition, timer / duration));
        co_await eng::WaitForFixedStep{};
    }
    // Steps rarely add up to the exact duration, so the end point is set outright.
    transform()->SetPosition(dstPosition);
    if (NextAction) NextAction();
}

void BounceBallController::NextAction() {
    BallBoard::ClearBall(this);
    eng::Destroy(gameObject());
}

void FakeBallController::SetBallNumber(int value) {
    ballNumber = value < 0 ? 0 : value;
    gameObject()->SetActive(value > 0);
    // A hidden marker keeps its old text; the label is rewritten at the next positive count.
    if (value <= 0) return;
    if (TextMeshFadeEffect* fade = fadeEffect.get()) fade->FadeIn();
    if (eng::TextMesh* label = text_ballNumber.get()) {
        // The digits go in after the x, so 12 reads "x12"; the 15 characters left hold any
        // positive int.
        char buf[16] = {'x'};
        auto res = std::to_chars(buf + 1, buf + sizeof buf, ballNumber);
        label->text.assign(buf, res.ptr);
    }
}

void FakeBallController::SetNextPosition(eng::Vector3 newPos) {
    transform()->SetPosition(newPos);
    // An active marker is what `Land` takes as a launch point already fixed.
    gameObject()->SetActive(true);
}
