/*
 * Takes a bonus circle from its pop-in to its pickup, then the extra ball from its landing to its
 * roll home. `Init` holds the pulse back until the pop-in's callback sets `poppedIn_`, the flag
 * that lets `ApplyMotion` act. A ball's entry destroys the circle and puts the new ball's
 * controller in `BallBoard::addtiveBallList`. That ball falls as a physics body until it meets the
 * dead zone, and from then on only its transform is moved.
 */
#include "board/circle_bonus_controller.h"

#include <algorithm>

#include "audio/music_player.h"
#include "board/ball_board.h"
#include "board/board_log.h"
#include "board/hit_feedback.h"
#include "board/tag_types.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "ui/data_save_manager.h"

void CircleBonusController::Init(float animaDelayTime) {
    ScaleAnimation* anim = scaleAnim.get();
    if (!anim) {
        // No pop-in means no callback, so the flag is set here; otherwise every later
        // `ApplyMotion` would return early. The call below is made only under reduced motion,
        // which leaves the animator's own state alone in the normal case.
        poppedIn_ = true;
        if (DataSaveManager::IsReducedMotion()) ApplyMotion();
        return;
    }
    poppedIn_ = false;
    if (eng::ScaleCurveAnimation* a = animator.get()) a->SetEnabled(false);
    // The callback holds a reference instead of `this`, because the circle can be taken and
    // destroyed before the delay and the pop-in are over; `get()` is then null and nothing runs.
    eng::Ref<CircleBonusController> self(this);
    anim->StartScaleAnimation(animaDelayTime, [self] {
        if (CircleBonusController* c = self.get()) c->nextAction();
    });
}

void CircleBonusController::nextAction() {
    poppedIn_ = true;
    ApplyMotion();
}

void CircleBonusController::ApplyMotion() {
    eng::ScaleCurveAnimation* a = animator.get();
    // A motion choice changed during the pop-in is ignored here and picked up by `nextAction`,
    // which reads the choice afresh.
    if (!poppedIn_ || !a) return;
    const bool pulse = !DataSaveManager::IsReducedMotion();
    if (a->enabled() != pulse) a->SetEnabled(pulse);
    // The pulse may be stopped halfway through a swing, so the scale is put back to one; otherwise
    // the circle would stay at that odd size.
    if (!pulse) a->transform()->SetLocalScale(eng::Vector3::one());
}

void CircleBonusController::OnTriggerEnter2D(eng::Collider2D* other) {
    if (!other) return;
    eng::GameObject* go = other->gameObject();
    board_log::Joined("CircleBonusController OnTriggerEnter2D: ", go->name());
    if (!go->CompareTag(TagTypes::Ball)) return;
    eng::Vector3 p = transform()->position();
    MusicPlayer::PlaySfx(sfxEffect, p);
    HitFeedback::BonusTaken(p);
    eng::Destroy(gameObject());
    eng::GameObject* extra =
        eng::Instantiate(additiveBallTemplate, p, transform()->rotation(), nullptr);
    if (!extra) return;
    // A template without this component still drops its object, but the board's list never hears
    // of it.
    if (AddtiveBallController* a = extra->GetComponent<AddtiveBallController>())
        BallBoard::addtiveBallList.push_back(a);
}

void AddtiveBallController::Awake() {
    rigid2d = GetComponent<eng::Rigidbody2D>();
}

void AddtiveBallController::OnCollisionEnter2D(const eng::Collision2D& collision) {
    eng::GameObject* other = collision.gameObject;
    if (!other) return;
    board_log::Joined("AddtiveBallController OnCollisionEnter2D: ", other->name());
    if (!other->CompareTag(TagTypes::DeadZoon)) return;
    // Leaving the simulation stops the fall, so gravity cannot pull the ball off the line it is
    // placed on next.
    if (eng::Rigidbody2D* body = rigid2d.get()) body->SetSimulated(false);
    eng::Vector3 p = transform()->position();
    eng::GameObject* marker = BallBoard::FakeBall();
    // Only the height comes from the marker: a ball landing at (1.5, -4.2) with the marker at y -4
    // ends at (1.5, -4). Without a marker it stays at its own height.
    float lineY = marker ? marker->transform()->position().y : p.y;
    transform()->SetPosition(eng::Vector3(p.x, lineY, p.z));
    MusicPlayer::PlaySfx(sfxHitWall, transform()->position());
}

void AddtiveBallController::Move2SpawnPoint(
    eng::Vector3 dstPosition, std::function<void(AddtiveBallController*)> NextAction) {
    StartCoroutine(CoMove2SpawnPoint(dstPosition, std::move(NextAction)));
}

// Both parameters are taken by value, so the coroutine keeps its own copies across the waits after
// the caller has returned.
eng::Coroutine AddtiveBallController::CoMove2SpawnPoint(
    eng::Vector3 dstPosition, std::function<void(AddtiveBallController*)> NextAction) {
    eng::Vector3 start = transform()->position();
    // A distance of 10 at speed 50 takes 0.2 seconds. A speed of zero or less gives 0, which skips
    // the loop and its division by `duration`.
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
    // The last step can carry `timer` past `duration`, so the end point is set exactly.
    transform()->SetPosition(dstPosition);
    MusicPlayer::PlaySfx(sfxBonus, dstPosition);
    // Called last because the action may remove this ball; no member is touched after it.
    if (NextAction) NextAction(this);
}
