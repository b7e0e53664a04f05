#include "board/brick_manager.h"

#include <algorithm>
#include <cmath>

#include "audio/music_player.h"
#include "board/aim_choice.h"
#include "board/board_input.h"
#include "board/board_log.h"
#include "board/bounce_ball_controller.h"
#include "board/brick_controller.h"
#include "board/circle_bonus_controller.h"
#include "board/draw_balls_in_line.h"
#include "board/hit_feedback.h"
#include "core/scene_extension.h"
#include "core/timer_manager.h"
#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/physics/physics2d.h"
#include "engine/ui/ui.h"
#include "ui/board_panel_hooks.h"
#include "ui/button_ghosts.h"
#include "ui/data_save_manager.h"
#include "ui/score_panel_controller.h"

namespace {
/// The column list of every row's column pool (the pool keeps a pointer to it).
const std::vector<int>& Columns() {
    static const std::vector<int> columns = [] {
        std::vector<int> c;
        for (int i = 0; i < BrickManager::MapColumn; ++i) c.push_back(i);
        return c;
    }();
    return columns;
}
}  // namespace

// From program start every seam reads the registered board (none: nullptr, not paused).
const bool BrickManager::seamsInstalled_ = [] {
    BallBoard::Install({
        .fakeBall = []() -> eng::GameObject* {
            BrickManager* board = Instance();
            return board ? board->endPointBall.get() : nullptr;
        },
        .ballTemplate = []() -> eng::TemplateRef {
            BrickManager* board = Instance();
            return board ? board->ballTemplate : nullptr;
        },
        .setFakeBallPosition =
            [](BounceBallController* ball) {
                if (BrickManager* board = Instance()) board->SetFakeBallPosition(ball);
            },
        .clearBall =
            [](BounceBallController* ball) {
                if (BrickManager* board = Instance()) board->ClearBall(ball);
            },
    });
    BoardControl::Install({
        .restart = [](bool clearAll) { BoardInput::Restart(clearAll); },
        .setIsGamePause =
            [](bool value) {
                if (value)
                    BoardInput::Pause();
                else
                    BoardInput::Continue();
            },
        .isShotInFlight = [] { return Instance() && Instance()->IsShotInFlight(); },
        .shotTime = [] { return Instance() ? Instance()->ShotTime() : 0.0f; },
        .shotSpeed = [] { return Instance() ? Instance()->ShotSpeed() : 1; },
        .canHurry = [] { return Instance() && Instance()->CanHurry(); },
        .hurryShot = [] { BoardInput::Hurry(); },
        .canRecall = [] { return Instance() && Instance()->CanRecall(); },
        .recallBalls = [] { BoardInput::Recall(); },
        .applyChoices =
            [] {
                if (BrickManager* board = Instance()) board->ApplyChoices();
            },
        .canFire = [] { return Instance() && Instance()->CanFire(); },
        .fire =
            [] {
                if (Instance()) Instance()->FireAim();
            },
    });
    MusicPlayer::InstallPauseQuery([] {
        BrickManager* board = Instance();
        return board && board->IsGamePause();
    });
    return true;
}();

void BrickManager::SetCurBallNumber(int value) {
    curBallNumber = value;
    if (FakeBallController* counter = fakeBallController.get()) counter->SetBallNumber(value);
}

void BrickManager::SetIsGamePause(bool value) {
    isGamePause = value;
    ++pauseChanges;
    if (MusicPlayer* music = MusicPlayer::Instance()) {
        if (value)
            music->Pause();
        else
            music->Resume();
    }
}

int BrickManager::ballSpeed() const {
    if (ballSpeedStep <= 0) return ballSpeedMin;
    int speed = ballSpeedMin + curBallNumber / ballSpeedStep;
    return std::clamp(speed, ballSpeedMin, std::max(ballSpeedMin, ballSpeedMax));
}

void BrickManager::Init() {
    SingletonMono<BrickManager>::Init();
    // A new game owns the board's schedule: launches, collections and move-downs of the game
    // before it never run.
    StopAllCoroutines();
    pendingLaunches = 0;
    collecting = false;
    shotInFlight = false;
    recalling = false;
    shotTime = 0;
    SetShotSpeed(1);
    hintUsed = false;
    for (BrickGenerateConfig* config : brickConfigList)
        if (config) config->Init();
    mainCam = eng::Camera::main();
    SetCurBallNumber(1);
    curLevel = 1;
    if (eng::Transform* parent = brickParent.get()) SceneExtension::ClearChildren(parent);
    // A new game shows nothing of the last one: no combo label, break effect, pop or shake.
    ScorePanelController::ResetCombo();
    HitFeedback::Clear();
    GenerateNewBricksInRow(curLevel, 0);
    isFired = false;
    if (eng::GameObject* marker = endPointBall.get()) {
        // Every game leaves from the launch point the first one left from (see the header).
        if (!startLaunchPoint) startLaunchPoint = marker->transform()->position();
        marker->transform()->SetPosition(*startLaunchPoint);
        if (FakeBallController* counter = fakeBallController.get()) {
            if (!startCounterPoint) startCounterPoint = counter->transform()->position();
            counter->transform()->SetPosition(*startCounterPoint);
        }
        marker->SetActive(false);
    }
    // The start delay lifts the pause it found; a pause set since (the pause panel) is left to
    // whoever set it.
    auto nextAction = [this, mark = pauseChanges] {
        if (pauseChanges == mark) SetIsGamePause(false);
    };
    StartCoroutine(TimerManager::CoWorldDelayAction(nextAction, brickDownDuration));
    ScorePanelController::SetCurScore(0);
    // A new game shows no aim of the last one.
    aimKept = false;
    HideLine();
    BoardInput::GameStarted(*this);
}

void BrickManager::Start() {
    if (MusicPlayer* music = MusicPlayer::Instance()) music->Play();
    if (BoardPanelHooks::showTutorialPanel) BoardPanelHooks::showTutorialPanel();
}

void BrickManager::DropLostBalls() {
    // A ball removed by anything but its own return (or an extra ball removed during its roll)
    // never reports back and would hold the round for ever.
    // While no destruction was requested or carried out since the last pruning, every ball
    // listed then is still there and not on its way out: nothing to drop.
    if (isFired && !ballList.empty() && ballsPrunedAt != eng::Object::DestroyEpoch()) {
        size_t n = std::erase_if(ballList, [](const eng::Ref<BounceBallController>& r) {
            return !r || r->IsDestroyRequested();
        });
        ballsPrunedAt = eng::Object::DestroyEpoch();
        if (n > 0 && ballList.empty() && pendingLaunches == 0) AllBallCleared();
    }
    if (collecting && !addtiveBallList.empty()) {
        size_t before = addtiveBallList.size();
        PruneAddtiveBalls();
        if (addtiveBallList.size() < before && addtiveBallList.empty()) Go2NextRound();
    }
}

void BrickManager::Update() {
    // A replay being played gives the inputs due before the next fixed step here, where a
    // player's release is taken.
    BoardInput::FrameUpdate(*this);
    // A replay being watched aims by itself: taps and keys set no aim of their own then.
    const bool tap = DataSaveManager::IsTapAiming() && !BoardInput::Watching();
    if (tap != wasTap) {
        // The aim mode changed (the settings take effect at once): the line of the other mode
        // goes, and tap aiming shows the kept aim again from the next open frame.
        wasTap = tap;
        aimKept = false;
        HideLine();
    }
    bool down = eng::Input::GetMouseButtonDown(0);
    bool held = eng::Input::GetMouseButton(0);
    // Whether a press may aim is settled where it begins, whatever the board is doing then: not
    // on an interface element, nor on the spot of a shot button that has just hidden.
    if (down) {
        const eng::Vector3 p = eng::Input::mousePosition();
        const bool ghost = ButtonGhosts::Covers(eng::Vector2(p.x, p.y));
        ButtonGhosts::PressBegan(ghost);
        pressLive = !ghost && !IsPointerOverUIObject();
        pressAimed = false;
    }
    // A pause takes the press for whatever paused the game: the board waits for a new one.
    // Balls still flying or rolling home only hold a press back: it aims once the board opens.
    if (isGamePause) {
        pressLive = false;
        return;
    }
    if (isFired) {
        if (!held) pressLive = false;
        AutoHurry();
        return;
    }
    if (tap) {
        // Tap aiming: a press on the board sets the aim where it is (and follows it while
        // held); no release fires, the Fire button or a key does. The line stays shown.
        if (pressLive && (down || held) && !IsPointerOverUIObject())
            AimAt(eng::Input::mousePosition());
        if (!held) pressLive = false;
        pressAimed = false;
        aimKept = true;
        ShowAim();
        return;
    }
    if (IsPointerOverUIObject()) {
        // A release over the interface ends the press without a shot; the line stays.
        if (!held) pressLive = false;
        ShowAim();
        return;
    }
    if (!pressLive) {
        // The aim that keys or a pad have set, or none.
        ShowAim();
        return;
    }
    aimKept = false;
    if (held) {
        DrawLine(eng::Input::mousePosition());
        pressAimed = true;
        return;
    }
    // Released this frame. A tap, or a press held until the board opened and released at once,
    // aims at the release point first.
    if (!pressAimed) DrawLine(eng::Input::mousePosition());
    pressLive = false;
    pressAimed = false;
    Fire();
}

bool BrickManager::CanFire() const {
    return !isFired && !isGamePause && !BoardInput::Watching();
}

void BrickManager::Fire() {
    aimKept = false;
    HideLine();
    // The balls leave from the next fixed step on, which the recording names.
    BoardInput::Shot(direction.x, direction.y);
}

void BrickManager::FireAim() {
    if (!CanFire()) return;
    if (direction == eng::Vector3::zero()) direction = eng::Vector3::up();
    Fire();
}

void BrickManager::HideLine() {
    lineShown = false;
    if (DrawBallsInLine* line = drawBallsInLine.get()) line->Clear();
}

void BrickManager::KeepAim() {
    if (!CanFire()) return;
    aimKept = true;
    ShowAim();
}

void BrickManager::ShowAim() {
    // Drawn anew while kept (tap aiming, keys, a pad), from the launch point as it is now; a
    // drag's line is left as the drag left it.
    if (!aimKept || BoardInput::Watching()) return;
    eng::GameObject* marker = FakeBall();
    if (!marker) return;
    if (direction == eng::Vector3::zero()) direction = eng::Vector3::up();
    if (DrawBallsInLine* line = drawBallsInLine.get())
        line->DrawLine(marker->transform()->position(), direction);
    lineShown = true;
}

namespace {
// One aim step of the keys and pads: a rotation by kAimStepDegrees (0.5 degrees) with its
// cosine and sine written out, so a turn computes the same bits with every C library.
constexpr float kStepCos = 0.99996192306f;
constexpr float kStepSin = 0.00872653550f;
// The flattest aim a turn reaches: 5 degrees above the horizontal on either side.
constexpr float kFlatCos = 0.99619469809f;
constexpr float kFlatSin = 0.08715574275f;
}  // namespace

void BrickManager::TurnAim(int steps) {
    if (steps == 0 || !CanFire()) return;
    eng::Vector3 d = direction == eng::Vector3::zero() ? eng::Vector3::up() : direction;
    const float s = steps > 0 ? kStepSin : -kStepSin;
    for (int i = 0, n = steps > 0 ? steps : -steps; i < n; ++i) {
        const float x = d.x * kStepCos - d.y * s;
        const float y = d.x * s + d.y * kStepCos;
        // A step that would go flatter than the flattest aim stops there; a step up from a
        // flatter aim (a drag may aim flatter) goes on.
        if (y < kFlatSin && y < d.y) {
            if (d.y > kFlatSin) d = eng::Vector3(x < 0 ? -kFlatCos : kFlatCos, kFlatSin, 0);
            break;
        }
        d = eng::Vector3(x, y, 0);
    }
    const float len = std::sqrt(d.x * d.x + d.y * d.y);
    direction = eng::Vector3(d.x / len, d.y / len, 0);
    aimKept = true;
    ShowAim();
}

void BrickManager::FixedUpdate() {
    // A lost ball is dropped at a step of the world, so the round goes on at the same step at
    // every frame step and time scale.
    DropLostBalls();
    if (shotInFlight) shotTime += eng::Time::kFixedDeltaTime;
}

void BrickManager::OnDisable() {
    SetShotSpeed(1);
}

void BrickManager::SetShotSpeed(int speed) {
    // The board owns the world speed only while it has raised it.
    if (speed == shotSpeed && speed == 1) return;
    shotSpeed = speed;
    eng::Time::SetWorldSteps(speed);
}

void BrickManager::AutoHurry() {
    // Cheapest tests first: the stored choice is read only once a shot is long.
    if (!shotInFlight || shotSpeed >= kMaxShotSpeed || shotTime < kHurryAfterSeconds) return;
    if (BoardInput::Watching() || !DataSaveManager::IsAutoHurry()) return;
    const int due = shotTime >= kAutoFastestSeconds ? kMaxShotSpeed : 2;
    // Through the seam a player's >> takes, so the recording holds every step.
    while (shotSpeed < due && CanHurry()) BoardInput::Hurry();
}

void BrickManager::ApplyChoices() {
    if (eng::Transform* parent = brickParent.get()) {
        for (eng::Transform* child : parent->children()) {
            eng::GameObject* go = child->gameObject();
            if (go->IsDestroyRequested()) continue;
            if (BrickController* brick = go->GetComponent<BrickController>())
                brick->RefreshColour();
            if (CircleBonusController* circle = go->GetComponent<CircleBonusController>())
                circle->ApplyMotion();
        }
    }
    for (const auto& r : ballList)
        if (BounceBallController* ball = r.get()) ball->RefreshColour();
    HitFeedback::ApplyMotion();
}

bool BrickManager::CanHurry() const {
    // A replay being watched may be hurried from its shot's start: the pace never changes the
    // world, and the viewer has seen the game before.
    return shotInFlight && (shotTime >= kHurryAfterSeconds || BoardInput::Watching()) &&
           shotSpeed < kMaxShotSpeed;
}

void BrickManager::HurryShot() {
    if (CanHurry()) SetShotSpeed(shotSpeed + 1);
}

bool BrickManager::CanRecall() const {
    if (!shotInFlight || recalling || pendingLaunches > 0) return false;
    return std::any_of(ballList.begin(), ballList.end(),
                       [](const eng::Ref<BounceBallController>& r) {
                           return r && !r->IsDestroyRequested() && !r->Landed();
                       });
}

void BrickManager::RecallBalls() {
    if (!CanRecall()) return;
    recalling = true;
    // The launch point: where the first ball back landed, or the old one when none has.
    eng::GameObject* marker = FakeBall();
    eng::Vector3 dst = marker ? marker->transform()->position() : eng::Vector3{};
    std::vector<eng::Ref<BounceBallController>> flying;
    for (const auto& r : ballList)
        if (r && !r->IsDestroyRequested() && !r->Landed()) flying.push_back(r);
    for (const auto& r : flying) {
        // The ball leaves the physics world: it touches nothing on its way back.
        if (eng::Rigidbody2D* body = r->rigid2d.get()) body->SetSimulated(false);
        StartCoroutine(CoRecallBall(r, dst));
    }
}

eng::Coroutine BrickManager::CoRecallBall(eng::Ref<BounceBallController> ball, eng::Vector3 dst) {
    eng::Vector3 start = ball->transform()->position();
    float timer = 0;
    while (timer < kRecallSeconds) {
        co_await eng::WaitForFixedStep{};
        // Landed meanwhile (its flight limit) or removed: it reports back on its own.
        if (!ball || ball->IsDestroyRequested() || ball->Landed()) co_return;
        timer += eng::Time::kFixedDeltaTime;
        ball->transform()->SetPosition(eng::Vector3::Lerp(start, dst, timer / kRecallSeconds));
    }
    BounceBallController* b = ball.get();
    ClearBall(b);
    eng::Destroy(b->gameObject());
}

bool BrickManager::IsPointerOverUIObject() {
    eng::Vector3 p = eng::Input::mousePosition();
    return eng::EventSystem::IsPointerOverGameObject(eng::Vector2(p.x, p.y));
}

bool BrickManager::AimAt(eng::Vector3 mousePosition) {
    eng::Camera* cam = mainCam.get();
    eng::GameObject* marker = FakeBall();
    if (!cam || !marker) return false;
    // The pointer is read against the camera at rest: a shake never moves the aim.
    eng::Vector3 world = cam->ScreenToWorldPoint(mousePosition, HitFeedback::CameraAtRest(*cam));
    eng::Vector3 start = marker->transform()->position();
    eng::Vector3 aim = aim_choice::DirectionTowards(start, world);
    // On the launch point itself the aim is undefined: keep the previous one.
    if (aim != eng::Vector3::zero()) direction = aim;
    if (direction == eng::Vector3::zero()) direction = eng::Vector3::up();
    return true;
}

void BrickManager::DrawLine(eng::Vector3 mousePosition) {
    if (!AimAt(mousePosition)) return;
    if (DrawBallsInLine* line = drawBallsInLine.get())
        line->DrawLine(FakeBall()->transform()->position(), direction);
    lineShown = true;
}

void BrickManager::FireBalls(int number, eng::Vector3 spawnPos) {
    if (FakeBallController* counter = fakeBallController.get()) counter->SetBallNumber(number);
    float interval = ballDelayDistance / static_cast<float>(ballSpeed());
    if (direction == eng::Vector3::zero()) direction = eng::Vector3::up();
    pendingLaunches = number > 0 ? number : 0;
    shotInFlight = true;
    shotTime = 0;
    recalling = false;
    firedAtStep = eng::Time::fixedStepCount();
    // Fired before the first launch, which happens at once: a shot whose launches are all over
    // and whose balls are all back ends in the launch that makes it so (`FireOnce`).
    isFired = true;
    // The first ball leaves at once and first moves in the next fixed step; ball i follows
    // `WorldSteps(i * interval)` fixed steps behind it, so the balls' spacing in the world is
    // the same at every frame step, time scale and shot speed.
    for (int i = 0; i < number; ++i) {
        auto launch = [this, spawnPos] { FireOnce(spawnPos); };
        const int steps = TimerManager::WorldSteps(static_cast<float>(i) * interval);
        StartCoroutine(CoLaunchAfter(steps == 0 ? 0 : steps + 1, launch));
    }
    if (number <= 0) AllBallCleared();
}

eng::Coroutine BrickManager::CoLaunchAfter(int steps, std::function<void()> launch) {
    for (; steps > 0; --steps) co_await eng::WaitForFixedStep{};
    launch();
}

void BrickManager::FireOnce(eng::Vector3 spawnPos) {
    // The launch counts once the ball exists. A template that fails to build throws here, the
    // launch stays pending and the error stops the game (it leaves the frame's Engine::Tick).
    eng::GameObject* go =
        eng::Instantiate(ballTemplate, spawnPos, eng::Quaternion::identity(), ballParent.get());
    if (pendingLaunches > 0) --pendingLaunches;
    if (go) {
        if (BounceBallController* ball = go->GetComponent<BounceBallController>()) {
            ball->Fire(direction, static_cast<float>(ballSpeed()), ballDelayDistance);
            ballList.emplace_back(ball);
            ballsPrunedAt = kNotPruned;
        }
    }
    if (FakeBallController* counter = fakeBallController.get())
        counter->SetBallNumber(counter->BallNumber() - 1);
    // Every launch has happened and nothing is in flight (untracked launches, or balls that came
    // back within one launch interval): the shot is over.
    if (pendingLaunches == 0 && ballList.empty() && isFired) AllBallCleared();
}

void BrickManager::SetFakeBallPosition(BounceBallController* ball) {
    eng::GameObject* marker = endPointBall.get();
    if (!marker || !ball) return;
    eng::Vector3 line = ballParent ? ballParent->position() : marker->transform()->position();
    marker->transform()->SetPosition(eng::Vector3(ball->transform()->position().x, line.y, line.z));
    marker->SetActive(true);
}

void BrickManager::ClearBall(BounceBallController* ball) {
    auto it = std::find_if(ballList.begin(), ballList.end(),
                           [ball](const eng::Ref<BounceBallController>& r) { return r == ball; });
    if (it == ballList.end()) return;
    ballList.erase(it);
    if (ballList.empty() && pendingLaunches == 0 && isFired) AllBallCleared();
}

void BrickManager::ClearAllBalls() {
    while (!ballList.empty()) {
        eng::Ref<BounceBallController> last = ballList.back();
        ballList.pop_back();
        if (BounceBallController* ball = last.get()) eng::Destroy(ball->gameObject());
    }
}

void BrickManager::ClearAllAdditiveBalls() {
    while (!addtiveBallList.empty()) {
        eng::Ref<AddtiveBallController> last = addtiveBallList.back();
        addtiveBallList.pop_back();
        if (AddtiveBallController* extra = last.get()) eng::Destroy(extra->gameObject());
    }
}

void BrickManager::Restart(bool clearAll) {
    if (clearAll) {
        ClearAllBalls();
        ClearAllAdditiveBalls();
    }
    Init();
}

void BrickManager::PruneAddtiveBalls() {
    // An extra ball removed by anything but its own roll would never report back and would
    // hold the round for ever.
    std::erase_if(addtiveBallList, [](const eng::Ref<AddtiveBallController>& r) {
        return !r || r->IsDestroyRequested();
    });
}

void BrickManager::AllBallCleared() {
    shotInFlight = false;
    recalling = false;
    shotTime = 0;
    SetShotSpeed(1);
    if (FakeBallController* counter = fakeBallController.get()) {
        counter->SetBallNumber(curBallNumber);
        if (eng::GameObject* marker = endPointBall.get()) {
            marker->SetActive(false);
            counter->SetNextPosition(marker->transform()->position());
        }
    } else if (eng::GameObject* marker = endPointBall.get()) {
        marker->SetActive(false);
    }
    PruneAddtiveBalls();
    if (addtiveBallList.empty()) {
        Go2NextRound();
        return;
    }
    collecting = true;
    auto collect = [this] { CollectAllAddtiveBalls(); };
    StartCoroutine(TimerManager::CoWorldDelayAction(collect, addtiveBallDelayTime));
}

void BrickManager::CollectAllAddtiveBalls() {
    if (!collecting) return;  // the round went on already (every waiting extra ball was lost)
    PruneAddtiveBalls();
    if (addtiveBallList.empty()) {
        Go2NextRound();
        return;
    }
    // A roll of zero length ends inside its start and shortens the list: walk a copy.
    std::vector<eng::Ref<AddtiveBallController>> waiting = addtiveBallList;
    for (const auto& r : waiting) {
        AddtiveBallController* extra = r.get();
        if (!extra) continue;
        eng::GameObject* marker = FakeBall();
        eng::Vector3 dst =
            marker ? marker->transform()->position() : extra->transform()->position();
        extra->StartCoroutine(extra->CoMove2SpawnPoint(
            dst, [this](AddtiveBallController* b) { ClearAddtiveBall(b); }));
    }
}

void BrickManager::ClearAddtiveBall(AddtiveBallController* ball) {
    auto it = std::find_if(addtiveBallList.begin(), addtiveBallList.end(),
                           [ball](const eng::Ref<AddtiveBallController>& r) { return r == ball; });
    if (it == addtiveBallList.end()) return;
    SetCurBallNumber(CurBallNumber() + 1);
    addtiveBallList.erase(it);
    eng::Destroy(ball->gameObject());
    if (addtiveBallList.empty()) Go2NextRound();
}

void BrickManager::Go2NextRound() {
    collecting = false;
    StartCoroutine(CoBricksMoveDown(brickDownDuration, [this] { AfterMoveDown(); }));
    GenerateNewBricksInRow(curLevel + 1, 0.1f);
}

eng::Coroutine BrickManager::CoBricksMoveDown(float duration, std::function<void()> postAction) {
    if (eng::Transform* parent = brickParent.get()) {
        for (int i = 0; i < parent->childCount(); ++i)
            StartCoroutine(CoMoveBrickDown(parent->GetChild(i), duration, 1.0f));
    }
    for (int steps = TimerManager::WorldSteps(duration) + 1; steps > 0; --steps)
        co_await eng::WaitForFixedStep{};
    if (postAction) postAction();
}

eng::Coroutine BrickManager::CoMoveBrickDown(eng::Ref<eng::Transform> transform, float duration,
                                             float ditance) {
    if (!transform) co_return;
    eng::Vector3 start = transform->position();
    float elapsed = 0;
    while (elapsed < duration) {
        elapsed += eng::Time::kFixedDeltaTime;
        if (!transform) co_return;
        const float t = std::min(elapsed / duration, 1.0f);
        transform->SetPosition(start + eng::Vector3::down() * (ditance * t));
        co_await eng::WaitForFixedStep{};
    }
    if (transform) transform->SetPosition(start + eng::Vector3::down() * ditance);
}

void BrickManager::AfterMoveDown() {
    eng::Transform* parent = brickParent.get();
    if (parent) {
        for (eng::Transform* child : parent->children()) {
            eng::GameObject* go = child->gameObject();
            if (go->GetComponent<CircleBonusController>() && child->position().y < bottomY)
                eng::Destroy(go);
        }
        for (eng::Transform* child : parent->children()) {
            eng::GameObject* go = child->gameObject();
            if (go->IsDestroyRequested() || !go->GetComponent<BrickController>()) continue;
            if (child->position().y < bottomY) {
                BoardInput::ShotEnded(*this, true);
                Gameover();
                return;
            }
        }
    }
    isFired = false;
    lastShotSteps = eng::Time::fixedStepCount() - firedAtStep;
    curLevel += 1;
    BoardInput::ShotEnded(*this, false);
}

void BrickManager::Gameover() {
    SetIsGamePause(true);
    if (BoardPanelHooks::showGameOverPanel) BoardPanelHooks::showGameOverPanel();
}

void BrickManager::GenerateNewBricksInRow(int levelId, float animDelayTime) {
    if (brickConfigList.empty()) {
        eng::Debug::LogError("BrickManager: brickConfigList is empty, no row is made");
        return;
    }
    ObjectRandomPool<int> columnPool;
    columnPool.Init(Columns(), true, false);
    int last = static_cast<int>(brickConfigList.size()) - 1;
    int index = brickStep > 0 ? std::clamp(levelId / brickStep, 0, last) : 0;
    BrickGenerateConfig* config = brickConfigList[static_cast<size_t>(index)];
    BrickInfo info = config ? config->RandomBrickInfo() : BrickInfo{};
    board_log::Number("GenerateNewBricksInRow brickNumber: ", info.BrickCount);
    int bigIndex = eng::Random::Range(0, info.BrickCount);
    for (int i = 0; i < info.BrickCount; ++i) {
        int column = columnPool.GetRandomObject();
        eng::Vector3 pos(static_cast<float>(column + startX), static_cast<float>(startY), 0);
        eng::GameObject* go =
            eng::Instantiate(brickTemplate, pos, eng::Quaternion::identity(), brickParent.get());
        if (!go) continue;
        if (BrickController* brick = go->GetComponent<BrickController>()) {
            int hits = info.hasBigBrick && i == bigIndex ? 2 * levelId : levelId;
            brick->Init(hits, animDelayTime);
        }
    }
    if (info.hasBonusCircle) {
        int column = columnPool.GetRandomObject();
        eng::Vector3 pos(static_cast<float>(column + startX), static_cast<float>(startY), 0);
        eng::GameObject* go =
            eng::Instantiate(circleTemplate, pos, eng::Quaternion::identity(), brickParent.get());
        if (go)
            if (CircleBonusController* circle = go->GetComponent<CircleBonusController>())
                circle->Init(animDelayTime);
    }
    ScorePanelController::SetComboCounter(0);
}
