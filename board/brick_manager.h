// The board: the state of one game and its round cycle.
//
// `BrickManager` is the scene's one board (a component singleton). Its `Init` starts a new game:
// level 1, one ball, score 0 and one row of level 1 at y = 4. A round is one shot:
//   Aiming      while the pointer is pressed outside interface elements, the aim follows it;
//   Shot        on release every ball is launched from the launch point, the first at once,
//               then one every `ballDelayDistance` / speed seconds, and input is locked;
//   Collecting  when every launch has happened and every launched ball is back, waiting extra
//               balls roll in (after `addtiveBallDelayTime` s) and raise the count;
//   Moving down all bricks and circles slide down one unit in `brickDownDuration` s, a new row
//               one level higher is made at the top; a brick below y = -4 then ends the game
//               (input stays locked until a restart), else the next round opens.
// Every one of these delays, the rolls, the recall, the start delay and the shot's time count
// fixed physics steps of 0.02 s (`eng::WaitForFixedStep`, `TimerManager::WorldSteps`), the
// world's own clock: a delay of s seconds is the whole number of steps nearest above, and what
// it moves, makes or ends happens in a fixed step. So a shot leaves the same board and lasts the
// same number of fixed steps from its fire at every frame step, time scale and number of world
// steps a frame, and a game recorded as a seed and its inputs by fixed step plays again the same.
// The release itself is read in the frame's updates, after that frame's fixed steps: the shot
// starts at the step count of that frame (its first ball first moves in the next step).
// Pausing (`SetIsGamePause`) locks input and pauses the music; the pause panel also stops game
// time, which stops the fixed steps and with them every delay, roll and move-down.
//
// Every delayed action and timed sequence of the board runs on the board itself, so disabling
// or destroying it stops them. `Init` stops them too before it sets up the new game: a restart
// never sees a launch, a collection or a level step of the game before it, nor its combo label,
// break effects, pops or camera shake (`HitFeedback::Clear`).
//
// The launch point is the position of the marker object `endPointBall` (`FakeBall()`); the first
// ball back of a shot moves it under itself on the launch line (`ballParent`'s height). A new
// game (`Init`) puts it, and the ball counter beside it, back where they stood when the first
// game began, so a game is decided by its seed and its inputs alone.
// Bricks and circles are children of `brickParent`; fired balls are children of `ballParent`
// and listed in `ballList` while they fly; extra balls are scene roots listed in the static
// `addtiveBallList`, which outlives a game (restarts with clearing empty it).
//
// Every shot ends: a launch counts only once its ball exists (a ball template that fails to
// build stops the game with its error instead), a launched object without a ball component is
// not waited for, a listed ball or waiting extra ball removed by anything but its own return is
// dropped at the board's next fixed step, a ball that does not come back lands after its flight
// limit (`BounceBallController::kMaxFlightSeconds`), and every roll to the launch point, a
// landed ball's or an extra ball's, ends within `BallBoard::kMaxRollSeconds`.
//
// A press exactly on the launch point keeps the previous aim (straight up when there is none),
// so a shot never leaves with zero speed.
//
// Input: whenever the board is open (not fired, not paused) and the pointer is pressed or held,
// the aim follows it, and the release fires; a press made or held while the balls of the last
// shot are still out aims as soon as the board opens. A press that began on an interface
// element, or on the spot of a shot button that hid less than half a second before
// (ui/button_ghosts.h), never aims or fires, a release over one after a drag neither fires nor
// hides the line, and a pause (a panel, the start delay, the game over) ends the press it
// finds: after it the board waits for a new press.
//
// Tap aiming (the stored "AimMode" 1, ui/data_save_manager.h, read every frame so a change acts
// at once): a press on the board sets the aim towards it, as a drag would, and follows it while
// held, but no release fires; the dotted line shows the aim whenever the board is open (the last
// shot's aim from the new launch point, straight up before the first), and the Fire button
// (ui/shot_controls.h, through `BoardControl::Fire`) fires along it. Keys and pads
// (board/device_controls.h) turn the kept aim in steps (`TurnAim`), show it (`KeepAim`) and fire
// it (`FireAim`) in either mode. Every shot, however aimed, goes through `BoardInput::Shot` with
// the exact direction the line shows, so the recording is the same kind of input.
//
// The start delay: `Init` lifts the board's pause after `brickDownDuration` s of fixed steps,
// unless the pause changed in the meantime (the pause panel opened): that pause stays until
// whoever set it lifts it.
//
// Hurrying a shot: from `kHurryAfterSeconds` of fixed steps into a shot (from its start while a
// replay is watched, `BoardInput::Watching`) `HurryShot` runs the
// game world two, then three world steps a frame (`eng::Time::SetWorldSteps`) until the shot
// ends, so physics keeps its fixed step and the launches, counted in fixed steps, stay one
// `ballDelayDistance` apart. With the player's auto-hurry choice on (`DataSaveManager::
// IsAutoHurry`) the board's update hurries a long shot itself, to two world steps a frame at
// `kHurryAfterSeconds` and three at `kAutoFastestSeconds` of the shot's fixed steps, through
// `BoardInput::Hurry` as the >> button does, so the recording holds each step of it (never while
// a replay is watched: it plays its own). The pause panel's time scale 0 holds the world to
// one step a frame; its continue brings the chosen speed back. Once every launch of the shot has
// happened, `RecallBalls` sends every ball still flying straight back to the launch point (in
// `kRecallSeconds` of fixed steps), where it counts as back; the shot then ends as usual: the
// first ball that had landed fixes the next launch point, or the old one stays when none had,
// and extra balls already won roll in. The speed returns to one world step when the shot ends,
// at a new game and when the board goes.
//
// The board is what its pieces and the panels see through `BallBoard` (the grid, the launch
// point, the extra-ball list, the two ball reports) and `BoardControl` (pause, restart, the
// shot buttons), two tables of entry points that it installs at program start together with the
// music player's pause query. Those seams are how the balls, the
// panels and the music reach it; the board itself calls the score panel's statics, the music player
// and the stored settings.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "board/ball_board.h"
#include "board/brick_generate_config.h"
#include "core/singleton.h"
#include "engine/assets/data.h"
#include "engine/core/camera.h"
#include "engine/core/coroutine.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "ui/board_control.h"

class AddtiveBallController;
class BounceBallController;
class DrawBallsInLine;
class FakeBallController;

class BrickManager : public SingletonMono<BrickManager> {
  public:
    // The grid, shared with the pieces through `BallBoard`.
    static constexpr int MapRow = BallBoard::MapRow;
    static constexpr int MapColumn = BallBoard::MapColumn;
    static constexpr int startX = BallBoard::startX;
    static constexpr int startY = BallBoard::startY;
    static constexpr int bottomY = BallBoard::bottomY;

    // Designer fields (scene data; the code never writes them).
    eng::Ref<eng::Transform> ballParent;
    eng::TemplateRef ballTemplate = nullptr;
    float ballDelayDistance = 1.0f;
    int ballSpeedMin = 10;
    int ballSpeedMax = 15;
    int ballSpeedStep = 10;
    eng::Ref<DrawBallsInLine> drawBallsInLine;
    eng::Ref<eng::Transform> brickParent;
    eng::TemplateRef brickTemplate = nullptr;
    eng::TemplateRef circleTemplate = nullptr;
    float brickDownDuration = 0.5f;
    eng::Ref<FakeBallController> fakeBallController;
    eng::Ref<eng::GameObject> endPointBall;
    float addtiveBallDelayTime = 0.2f;
    std::vector<BrickGenerateConfig*> brickConfigList;
    int brickStep = 30;

    /// Extra balls won in the current round, in the order their circles were collected (the
    /// list the extra balls join through `BallBoard`).
    static inline std::vector<eng::Ref<AddtiveBallController>>& addtiveBallList =
        BallBoard::addtiveBallList;

    // Properties.
    int CurLevel() const { return curLevel; }
    void SetCurLevel(int value) { curLevel = value; }
    int CurBallNumber() const { return curBallNumber; }
    /// Stores the ball total and shows it on the counter.
    void SetCurBallNumber(int value);
    bool IsGamePause() const { return isGamePause; }
    /// Locks or unlocks input and pauses or resumes the music (when a music player exists).
    void SetIsGamePause(bool value);
    /// The launch-point marker of the registered board, or nullptr.
    static eng::GameObject* FakeBall() { return BallBoard::FakeBall(); }

    // Read-only views of the run-time state (tools, tests, the headless printer).
    bool IsFired() const { return isFired; }
    eng::Vector3 Direction() const { return direction; }
    const std::vector<eng::Ref<BounceBallController>>& BallList() const { return ballList; }
    eng::Camera* MainCam() const { return mainCam.get(); }

    /// Starts a new game (see the header comment).
    void Init() override;
    /// With `clearAll`, removes every ball and waiting extra ball first; then `Init`.
    void Restart(bool clearAll);
    /// Removes every listed ball, last first.
    void ClearAllBalls();
    /// Removes every waiting extra ball, last first, without counting them.
    void ClearAllAdditiveBalls();
    /// Moves the marker under `ball` onto the launch line and shows it.
    void SetFakeBallPosition(BounceBallController* ball);
    /// Takes a returned ball off the list; the shot ends when every launch has happened and the
    /// list is empty. A ball that is not listed changes nothing.
    void ClearBall(BounceBallController* ball);
    /// Counts an extra ball that has rolled in and removes it; the last one starts the move-down.
    /// One that is not listed changes nothing.
    void ClearAddtiveBall(AddtiveBallController* ball);
    /// True when the pointer is over an interface element.
    bool IsPointerOverUIObject();

    /// Fixed steps' time into a shot from which it may be hurried (the shot buttons read it through
    /// `BoardControl`).
    static constexpr float kHurryAfterSeconds = BoardControl::kHurryAfterSeconds;
    /// The fastest a shot can be hurried to, in world steps a frame.
    static constexpr int kMaxShotSpeed = 3;
    /// Fixed steps' time into a shot at which auto-hurry reaches the fastest speed.
    static constexpr float kAutoFastestSeconds = 6.0f;
    /// Fixed steps' time a recalled ball takes to reach the launch point.
    static constexpr float kRecallSeconds = 0.25f;
    /// True from a fire until every ball of the shot is back.
    bool IsShotInFlight() const { return shotInFlight; }
    /// Fixed steps' time since the current shot was fired (0 between shots).
    float ShotTime() const { return shotTime; }
    /// World steps a frame the current shot runs at (1 when not hurried or between shots).
    int ShotSpeed() const { return shotSpeed; }
    /// True when `HurryShot` would speed the shot up.
    bool CanHurry() const;
    /// One step faster (two, then three world steps a frame), when `CanHurry`.
    void HurryShot();
    /// True when every launch of the shot has happened and a ball is still flying.
    bool CanRecall() const;

    // Aiming without a held press (tap aiming, keys, pads; see the header comment). Each acts
    // only while `CanFire`, and every shot goes through `BoardInput::Shot`.
    /// The size of one aim step of `TurnAim`.
    static constexpr float kAimStepDegrees = 0.5f;
    /// The flattest aim `TurnAim` reaches, above the horizontal on either side.
    static constexpr float kFlattestAimDegrees = 5.0f;
    /// True while the board waits for a shot a player may fire: open (not fired, not paused)
    /// and no replay playing.
    bool CanFire() const;
    /// Turns the aim by `steps` steps of `kAimStepDegrees` (positive: anticlockwise, to the
    /// left), never flatter than `kFlattestAimDegrees` (an aim already flatter, which a drag may
    /// set, only turns upwards), and keeps it shown.
    void TurnAim(int steps);
    /// Shows the aim the board keeps (straight up before any) as the dotted line, until a shot.
    void KeepAim();
    /// True while the dotted aim line shows.
    bool AimShown() const { return lineShown; }
    /// Fires along the aim (straight up before any), when `CanFire`.
    void FireAim();
    /// Calls every flying ball back to the launch point, when `CanRecall`.
    void RecallBalls();
    /// Shows the player's stored choices of looks and motion at once: every brick's and ball's
    /// colour in the palette chosen, the circles' pulse, a shake or flash ended under reduced
    /// motion (`BoardControl::ApplyChoices`).
    void ApplyChoices();

    /// True once the aim hint (board/aim_hint.h) has been shown in the game in progress; a new
    /// game (`Init`) clears it. A record of the game, such as a replay, keeps it.
    bool HintUsedThisGame() const { return hintUsed; }
    /// Records that the aim hint was shown in this game.
    void MarkHintUsed() { hintUsed = true; }
    /// Fixed steps from the last fire to the board's opening after it (the round's end).
    long long LastShotSteps() const { return lastShotSteps; }

    void Start() override;
    void Update() override;
    /// Drops lost balls and counts the shot's time, once per fixed step.
    void FixedUpdate() override;
    /// A board that goes gives the world its normal speed back.
    void OnDisable() override;

  private:
    friend class BrickManagerTestPeer;
    friend struct BoardInput;

    static const bool seamsInstalled_;

    int ballSpeed() const;
    void FireBalls(int number, eng::Vector3 spawnPos);
    void FireOnce(eng::Vector3 spawnPos);
    eng::Coroutine CoLaunchAfter(int steps, std::function<void()> launch);
    /// Sets the aim from a pointer at `mousePosition` (screen pixels); false without a camera
    /// or launch point.
    bool AimAt(eng::Vector3 mousePosition);
    void DrawLine(eng::Vector3 mousePosition);
    void ShowAim();
    void HideLine();
    /// Fires along `direction` through the seam and ends the aim.
    void Fire();
    void GenerateNewBricksInRow(int levelId, float animDelayTime);
    void AllBallCleared();
    void CollectAllAddtiveBalls();
    void Go2NextRound();
    eng::Coroutine CoBricksMoveDown(float duration, std::function<void()> postAction);
    eng::Coroutine CoMoveBrickDown(eng::Ref<eng::Transform> transform, float duration,
                                   float ditance);
    void AfterMoveDown();
    void Gameover();
    void PruneAddtiveBalls();
    void DropLostBalls();
    void SetShotSpeed(int speed);
    void AutoHurry();
    eng::Coroutine CoRecallBall(eng::Ref<BounceBallController> ball, eng::Vector3 dst);

    eng::Ref<eng::Camera> mainCam;
    std::optional<eng::Vector3> startLaunchPoint, startCounterPoint;
    bool isFired = false;
    int curLevel = 1;
    int curBallNumber = 1;
    eng::Vector3 direction{};
    std::vector<eng::Ref<BounceBallController>> ballList;
    /// eng::Object::DestroyEpoch() when ballList was last pruned of lost balls (none can have
    /// gone since while it stands still); kNotPruned after a ball joins the list.
    static constexpr uint64_t kNotPruned = ~uint64_t{0};
    uint64_t ballsPrunedAt = kNotPruned;
    bool isGamePause = false;
    // True from a press that began outside interface elements until its release: only such a
    // press aims and only its release fires, so a press on a panel button, or one held while
    // a panel closes under it, never shoots.
    bool pressLive = false;
    // True once the live press has aimed (its line drawn while held).
    bool pressAimed = false;
    // True while the aim is kept on show without a press (tap aiming, keys, pads): the line is
    // drawn from the launch point each open frame.
    bool aimKept = false;
    // True while dots of the aim line are shown.
    bool lineShown = false;
    // Tap aiming was in use in the last update (a change of the setting drops the line).
    bool wasTap = false;
    // Counts pause changes; the start delay lifts only the pause it found.
    unsigned pauseChanges = 0;
    bool shotInFlight = false;
    float shotTime = 0;
    int shotSpeed = 1;
    long long firedAtStep = 0;
    long long lastShotSteps = 0;
    bool recalling = false;
    /// Launches of the current shot that have not happened yet.
    int pendingLaunches = 0;
    /// From the end of a shot with extra balls waiting until the move-down starts.
    bool collecting = false;
    bool hintUsed = false;
};
