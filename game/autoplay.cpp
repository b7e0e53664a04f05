#include "game/autoplay.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "board/aim_choice.h"
#include "board/board_input.h"
#include "board/bounce_ball_controller.h"
#include "board/brick_controller.h"
#include "board/brick_manager.h"
#include "board/circle_bonus_controller.h"
#include "board/hit_feedback.h"
#include "engine/assets/data.h"
#include "engine/core/camera.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/physics/physics2d.h"
#include "engine/ui/ui.h"
#include "ui/board_control.h"
#include "ui/board_panel_hooks.h"
#include "ui/game_over_panel.h"
#include "ui/game_pause_panel.h"
#include "ui/score_panel_controller.h"
#include "ui/shot_controls.h"

namespace game {

namespace {

constexpr int kDefaultRoundCap = 1000;

/// The inside of the walls, from the scene's wall and bottom colliders.
struct Arena {
    // Stays false unless all four colliders are found; the escape check is skipped then, because
    // the bounds would be partly zero.
    bool known = false;
    float left = 0, right = 0, bottom = 0, top = 0;

    // Takes the faces that look into the field: the right face of the left wall, the left face of
    // the right wall, the underside of the top. For the bottom it takes the lower edge, so a ball
    // overlapping the bottom collider still counts as inside.
    static Arena FromScene(eng::Scene& scene) {
        Arena a;
        // Gives the collider's world corners, treating it as axis-aligned. The absolute scale
        // keeps the half extents positive for a mirrored object: a wall at x = -4 with size 1,
        // scale -1 and no offset still spans -4.5 to -3.5.
        auto box = [&](const char* name, eng::Vector2& lo, eng::Vector2& hi) {
            eng::GameObject* go = scene.Find(name);
            if (!go) return false;
            auto* c = go->GetComponent<eng::BoxCollider2D>();
            if (!c) return false;
            eng::Vector3 p = go->transform()->position();
            eng::Vector3 s = go->transform()->lossyScale();
            eng::Vector2 half(c->size.x * std::fabs(s.x) / 2, c->size.y * std::fabs(s.y) / 2);
            lo = eng::Vector2(p.x + c->offset.x - half.x, p.y + c->offset.y - half.y);
            hi = eng::Vector2(p.x + c->offset.x + half.x, p.y + c->offset.y + half.y);
            return true;
        };
        eng::Vector2 lo, hi;
        if (!box("WallLeft", lo, hi)) return a;
        a.left = hi.x;
        if (!box("WallRight", lo, hi)) return a;
        a.right = lo.x;
        if (!box("WallTop", lo, hi)) return a;
        a.top = lo.y;
        if (!box("Bottom", lo, hi)) return a;
        a.bottom = lo.y;
        a.known = true;
        return a;
    }
    // The margin widens the field on every side, so a ball pressed slightly into a wall by the
    // physics step is not reported as escaped.
    bool Contains(eng::Vector3 p, float margin) const {
        return p.x >= left - margin && p.x <= right + margin && p.y >= bottom - margin &&
               p.y <= top + margin;
    }
};

/// Installs a game-over hook for the life of the guard, chaining to one already installed.
class GameOverWatch {
  public:
    // The earlier hook is saved in the initializer, before the body replaces it. The new hook
    // captures this, so the guard must stay at one address, hence no copies.
    GameOverWatch() : previous_(BoardPanelHooks::showGameOverPanel) {
        BoardPanelHooks::showGameOverPanel = [this] {
            over = true;
            if (previous_) previous_();
        };
    }
    // Puts back what was found at construction. Guards must therefore end in the reverse order of
    // their creation; otherwise a hook pointing at a dead guard could be reinstalled.
    ~GameOverWatch() { BoardPanelHooks::showGameOverPanel = previous_; }
    GameOverWatch(const GameOverWatch&) = delete;
    GameOverWatch& operator=(const GameOverWatch&) = delete;
    bool over = false;

  private:
    std::function<void()> previous_;
};

/// Keeps the board's recording of the game at its game over for the life of the guard.
class RecordingWatch {
  public:
    explicit RecordingWatch(std::optional<replay::Replay>& into)
        : previous_(std::move(BoardInput::onGameOver)) {
        BoardInput::onGameOver = [&into](const replay::Replay& r) { into = r; };
    }
    ~RecordingWatch() { BoardInput::onGameOver = std::move(previous_); }
    RecordingWatch(const RecordingWatch&) = delete;
    RecordingWatch& operator=(const RecordingWatch&) = delete;

  private:
    std::function<void(const replay::Replay&)> previous_;
};

// Counts balls that are still in play; one whose destruction is already requested can still be
// listed as a child and is left out. A null parent counts as no balls.
int LiveBallsUnder(const eng::Transform* parent) {
    int n = 0;
    if (!parent) return 0;
    for (eng::Transform* child : parent->children()) {
        eng::GameObject* go = child->gameObject();
        if (!go->IsDestroyRequested() && go->GetComponent<BounceBallController>()) ++n;
    }
    return n;
}

void Print(std::FILE* out, const std::string& s) {
    if (out) std::fputs(s.c_str(), out);
    // A paced run is watched as it goes: each board shows when it is printed.
    if (out) std::fflush(out);
}

/// Holds frames to the wall-clock pace of `AutoplayOptions::pace`: each frame is due one period
/// after the one before, and the pacer waits out what is left of the period. A run that falls
/// more than a quarter of a second behind (a stalled terminal) starts counting again from now
/// instead of rushing through the backlog.
class Pacer {
  public:
    // A frame step of 0.02 s at pace 2 gives a period of 0.01 s; a pace of 0 or less gives period
    // 0, which turns waiting off. Empty clock or sleep functions are replaced by the real ones, so
    // a caller can supply its own time.
    Pacer(const AutoplayOptions& o, float frameStep)
        : period_(o.pace > 0 ? frameStep / o.pace : 0), clock_(o.wallClock), sleep_(o.sleepFor) {
        if (!clock_)
            clock_ = [] {
                // The steady clock never goes backwards, so a change of the system time cannot
                // stall or rush a run.
                return std::chrono::duration<double>(
                           std::chrono::steady_clock::now().time_since_epoch())
                    .count();
            };
        if (!sleep_)
            sleep_ = [](double s) {
                std::this_thread::sleep_for(std::chrono::duration<double>(s));
            };
    }

    void AfterFrame() {
        if (period_ <= 0) return;
        const double now = clock_();
        if (!started_) {
            due_ = now;
            started_ = true;
        }
        // The due time advances by whole periods rather than from the moment of waking, so a late
        // frame is made up by shorter waits. With period 0.02 and a first call at 10.00, the wait
        // is 0.02; if the next call comes at 10.025, the due time is 10.04 and the wait only
        // 0.015.
        due_ += period_;
        const double wait = due_ - now;
        if (wait > 0)
            sleep_(wait);
        else if (wait < -0.25)
            due_ = now;
    }

  private:
    double period_;
    std::function<double()> clock_;
    std::function<void(double)> sleep_;
    bool started_ = false;
    double due_ = 0;
};

}  // namespace

// Accepts plain decimals above 0 and up to 1000, such as "2", ".5" or "1.25". The scan comes first
// so that forms a number parser might take, such as "1e3", "-1", "inf" or leading spaces, are
// refused whichever branch below is built.
std::optional<double> ParsePace(const std::string& text) {
    int points = 0, digits = 0;
    for (char c : text) {
        if (c == '.')
            ++points;
        else if (c >= '0' && c <= '9')
            ++digits;
        else
            return std::nullopt;
    }
    if (digits == 0 || points > 1) return std::nullopt;
    double v = 0;
    const char* end = text.data() + text.size();
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    // The whole text must be consumed, and a number too large for a double is refused through ec.
    const auto [ptr, ec] = std::from_chars(text.data(), end, v, std::chars_format::fixed);
    if (ec != std::errc() || ptr != end || !(v > 0) || v > 1000) return std::nullopt;
#else
    // Standard libraries without floating-point `from_chars` (older libc++): the text is digits
    // with at most one point, which strtod reads the same way.
    char* stop = nullptr;
    v = std::strtod(text.c_str(), &stop);
    if (stop != end || !(v > 0) || v > 1000) return std::nullopt;
#endif
    return v;
}

// Draws the board as text, with four characters per cell and the highest row first. Objects are
// placed by their rounded world position, so one that is between cells shows in the nearest.
std::string RenderBoard(const BrickManager& board) {
    constexpr int kCols = BrickManager::MapColumn;
    // Rows y = 4 .. -4, and the row under the bottom line when a brick has reached it.
    int kRows = BrickManager::startY - BrickManager::bottomY + 1;
    if (const eng::Transform* parent = board.brickParent.get())
        for (eng::Transform* child : parent->children())
            if (!child->gameObject()->IsDestroyRequested() &&
                std::lround(child->position().y) < BrickManager::bottomY)
                kRows = BrickManager::startY - BrickManager::bottomY + 2;
    // Cells are stored row by row: the cell at row r and column c is r * kCols + c.
    std::vector<std::string> cells(static_cast<size_t>(kRows * kCols), "   .");
    if (const eng::Transform* parent = board.brickParent.get()) {
        for (eng::Transform* child : parent->children()) {
            eng::GameObject* go = child->gameObject();
            if (go->IsDestroyRequested()) continue;
            eng::Vector3 p = child->position();
            int col = static_cast<int>(std::lround(p.x)) - BrickManager::startX;
            int row = BrickManager::startY - static_cast<int>(std::lround(p.y));
            // Must come before the indexing below: an object outside the drawn grid would
            // otherwise address a wrong cell or run past the vector.
            if (col < 0 || col >= kCols || row < 0 || row >= kRows) continue;
            std::string& cell = cells[static_cast<size_t>(row * kCols + col)];
            if (auto* brick = go->GetComponent<BrickController>()) {
                char buf[16];
                // Shows the hits a brick has left, its maximum less those already taken: 12 and 5
                // give "   7".
                std::snprintf(buf, sizeof buf, "%4d",
                              brick->CollisionMax() - brick->CollisionCounter());
                cell = buf;
            } else if (go->GetComponent<CircleBonusController>()) {
                // A circle only fills an empty cell while a brick overwrites, so a brick wins a
                // shared cell in whichever order the children come.
                if (cell == "   .") cell = "  ()";
            }
        }
    }
    std::string s;
    char line[160];
    std::snprintf(line, sizeof line, "level %d  balls %d  score %d\n", board.CurLevel(),
                  board.CurBallNumber(), ScorePanelController::CurScore());
    s += line;
    // One dash more than the cells need, because each row ends with a space before its right
    // border.
    s += " +" + std::string(kCols * 4 + 1, '-') + "+\n";
    for (int r = 0; r < kRows; ++r) {
        s += " |";
        for (int c = 0; c < kCols; ++c) s += cells[static_cast<size_t>(r * kCols + c)];
        int y = BrickManager::startY - r;
        std::snprintf(line, sizeof line,
                      y < BrickManager::bottomY ? " | y=%d below the line\n" : " | y=%d\n", y);
        s += line;
    }
    std::string launch(kCols * 4 + 1, ' ');
    // The cast only serves to reach the marker through a const board; the marker is read, not
    // changed.
    if (eng::GameObject* marker = const_cast<BrickManager&>(board).endPointBall.get()) {
        float x = marker->transform()->position().x;
        // Cell c spans characters 4c+1 .. 4c+4 around x = c + startX; map x linearly.
        int at = static_cast<int>(std::lround((x - BrickManager::startX + 0.5f) * 4.0f));
        // Keeps the mark inside the line when the launch point lies beyond the grid; kCols * 4 is
        // the last index of launch. A marker at x = startX + 1 gives (1 + 0.5) * 4 = 6, inside the
        // second cell.
        at = std::clamp(at, 0, kCols * 4);
        launch[static_cast<size_t>(at)] = '^';
    }
    s += " |" + launch + "| launch\n";
    s += " +" + std::string(kCols * 4 + 1, '-') + "+\n";
    return s;
}

GameResult PlayGame(uint32_t seed, const AutoplayOptions& options) {
    GameResult r;
    r.seed = seed;
    eng::Engine::Options eo;
    eo.headless = true;
    eo.seed = seed;
    eo.dataPath = options.dataPath;
    eng::Engine engine(eo);
    GameOverWatch watch;
    // The board's input seam records the game; the recording is kept once the game is over.
    RecordingWatch recorded(r.recording);
    if (options.daily && seed == options.seed)
        BoardInput::SetNextGame(seed, replay::GameKind::Daily, *options.daily);
    engine.LoadSceneNow("game");
    // What the bot needs of the scene is data too: its absence names the scene file.
    const std::string sceneFile = eng::DataLibrary::LoadSceneFile("game").file;
    BrickManager* board = BrickManager::Instance();
    if (!board) throw eng::DataError(sceneFile, "objects", "no object has a BrickManager");
    eng::Camera* cam = eng::Camera::main();
    if (!cam) throw eng::DataError(sceneFile, "objects", "no object has a main Camera");
    Arena arena = Arena::FromScene(engine.scene());
    if (options.onGameStart) options.onGameStart(engine);
    // The bot's own stream: its choices never move the game's draws, and every build makes
    // the same ones.
    eng::RandomStream rng(seed);
    std::set<uint64_t> escaped;
    const float dt = options.frameStep > 0 ? options.frameStep : 1.0f / 60.0f;
    Pacer pacer(options, dt);

    auto tick = [&] {
        engine.Tick(dt);
        ++r.frames;
        pacer.AfterFrame();
        if (!arena.known) return;
        if (const eng::Transform* parent = board->ballParent.get()) {
            for (eng::Transform* child : parent->children()) {
                if (!child->gameObject()->GetComponent<BounceBallController>()) continue;
                if (!arena.Contains(child->position(), 0.05f))
                    escaped.insert(child->gameObject()->GetInstanceID());
            }
        }
    };

    tick();
    int refusals = 0;
    // Designer data can make a game that never ends (rows without bricks): a cap keeps a run
    // finite when the caller set none.
    const int maxRounds = options.maxRounds > 0 ? options.maxRounds : kDefaultRoundCap;
    while (!watch.over) {
        // The board takes aim again once the last shot and any pause are over; a board that
        // never does is reported like a shot that never ends.
        const double waitStart = eng::Time::realtimeSinceStartupAsDouble();
        while (!watch.over && (board->IsFired() || board->IsGamePause())) {
            tick();
            if (eng::Time::realtimeSinceStartupAsDouble() - waitStart >
                options.shotWatchdogSeconds) {
                r.watchdogTripped = true;
                break;
            }
        }
        if (watch.over || r.watchdogTripped) break;
        if (r.rounds >= maxRounds) {
            r.roundLimitReached = true;
            break;
        }
        if (options.printBoard) Print(options.out, RenderBoard(*board));

        eng::Vector3 target = aim_choice::ChooseTarget(*board, rng);
        // Through the camera at rest: the bot's press does not depend on a shake's frame.
        eng::Vector3 screen = cam->WorldToScreenPoint(target, HitFeedback::CameraAtRest(*cam));
        eng::Vector2 press(screen.x, screen.y), drag(screen.x + 3, screen.y + 2);
        engine.input().PointerDown(press);
        tick();
        engine.input().PointerMove(drag);
        tick();
        engine.input().PointerUp(drag);
        tick();
        if (!board->IsFired()) {
            // The press did not reach the board (an interface element under it): try again,
            // but never for ever.
            if (++refusals > 100) throw std::runtime_error("the board never took the bot's shot");
            continue;
        }
        refusals = 0;
        ++r.rounds;
        // Real time: a shot frozen at time scale 0 still trips the watchdog.
        double shotStart = eng::Time::realtimeSinceStartupAsDouble();
        while (!watch.over && board->IsFired()) {
            tick();
            if (eng::Time::realtimeSinceStartupAsDouble() - shotStart >
                options.shotWatchdogSeconds) {
                r.watchdogTripped = true;
                break;
            }
        }
        if (r.watchdogTripped) break;
        r.unreturnedBalls += LiveBallsUnder(board->ballParent.get());
        if (!watch.over) r.shots.push_back({board->LastShotSteps(), RenderBoard(*board)});
    }
    r.gameOver = watch.over;
    r.score = ScorePanelController::CurScore();
    r.level = board->CurLevel();
    r.balls = board->CurBallNumber();
    r.escapedBalls = static_cast<int>(escaped.size());
    r.gameSeconds = eng::Time::timeAsDouble();
    r.finalBoard = RenderBoard(*board);
    return r;
}

std::string GameLine(int game, const GameResult& r) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "game %d seed %u: score %d, %d rounds, level %d, %d balls, %.1f s of game "
                  "time, %s%s%s\n",
                  game, r.seed, r.score, r.rounds, r.level, r.balls, r.gameSeconds,
                  r.gameOver ? "game over" : (r.roundLimitReached ? "round limit" : "stopped"),
                  r.watchdogTripped ? ", WATCHDOG: a shot did not end" : "",
                  r.escapedBalls || r.unreturnedBalls ? ", LOST BALLS" : "");
    return line;
}

int RunAutoplay(const AutoplayOptions& options, std::vector<GameResult>* results) {
    int sound = 0, games = options.games > 0 ? options.games : 1;
    long long scoreSum = 0, roundSum = 0;
    int best = 0, worst = 0, maxLevel = 0, watchdogs = 0, escapes = 0, unreturned = 0;
    double gameSeconds = 0;
    char line[256];
    for (int g = 0; g < games; ++g) {
        uint32_t seed = options.seed + static_cast<uint32_t>(g);
        GameResult r = PlayGame(seed, options);
        bool ok = r.gameOver && !r.watchdogTripped && r.escapedBalls == 0 && r.unreturnedBalls == 0;
        if (ok) ++sound;
        if (options.printBoard) Print(options.out, r.finalBoard);
        if (options.onRecorded && r.recording) options.onRecorded(g + 1, *r.recording);
        Print(options.out, GameLine(g + 1, r));
        scoreSum += r.score;
        roundSum += r.rounds;
        best = g == 0 ? r.score : std::max(best, r.score);
        worst = g == 0 ? r.score : std::min(worst, r.score);
        maxLevel = std::max(maxLevel, r.level);
        watchdogs += r.watchdogTripped ? 1 : 0;
        escapes += r.escapedBalls;
        unreturned += r.unreturnedBalls;
        gameSeconds += r.gameSeconds;
        if (results) results->push_back(std::move(r));
    }
    std::snprintf(line, sizeof line,
                  "autoplay: %d games from seed %u, %d ended soundly; score min %d mean %.1f max "
                  "%d; mean %.1f rounds; highest level %d; %d watchdog trips, %d escaped and %d "
                  "unreturned balls; %.0f s of game time\n",
                  games, options.seed, sound, worst, static_cast<double>(scoreSum) / games, best,
                  static_cast<double>(roundSum) / games, maxLevel, watchdogs, escapes, unreturned,
                  gameSeconds);
    Print(options.out, line);
    return sound == games ? 0 : 1;
}

namespace {
/// Where the bot lets its aim start: beside the target, so the line visibly swings onto it.
eng::Vector3 AimStart(const eng::Vector3& target, eng::RandomStream& rng) {
    const float side = rng.Range(0, 2) ? 1.5f : -1.5f;
    const float x =
        std::clamp(target.x + side, static_cast<float>(BrickManager::startX),
                   static_cast<float>(BrickManager::startX + BrickManager::MapColumn - 1));
    return eng::Vector3(x, target.y, 0);
}

eng::Vector2 ToScreen(eng::Camera& cam, const eng::Vector3& world) {
    const eng::Vector3 s = cam.WorldToScreenPoint(world);
    return eng::Vector2(s.x, s.y);
}

/// Presses the >> button of the scene's shot controls, when a player could: it is shown and
/// takes presses.
void PressHurryButton(eng::Scene& scene) {
    ShotControls* controls = scene.FindObjectOfType<ShotControls>();
    const eng::Button* button = controls ? controls->hurryButton.get() : nullptr;
    if (button && button->gameObject()->activeInHierarchy() && button->interactable)
        controls->OnHurryButtonClick();
}
}  // namespace

// Keeps the game-over hook installed for as long as the bot exists, along with the input counts at
// its start, against which later presses are measured.
struct WindowAutoplay::Watch {
    GameOverWatch over;
    uint64_t pressBase = 0, keyBase = 0;
};

WindowAutoplay::WindowAutoplay(eng::Engine& engine, Options options)
    : engine_(engine), options_(options), rng_(options.seed), watch_(std::make_unique<Watch>()) {
    watch_->pressBase = engine_.input().pressesSampled(0);
    watch_->keyBase = engine_.input().keyPressesSampled();
    engine_.AddModule(this);
    eng::Debug::Log("autoplay: game 1 begins (seed " + std::to_string(options_.seed) + ")");
}

// Runs before the members are destroyed, so the engine has let go of this module while watch_
// still exists. The engine must outlive the bot.
WindowAutoplay::~WindowAutoplay() {
    engine_.RemoveModule(this);
}

// The bot sends no keys, so any new key is the player's, while pointer presses are compared after
// allowing for its own. With a base of 5 and two own presses, a count of 7 is the bot alone and 8
// means the player pressed.
bool WindowAutoplay::PlayerPressed() const {
    const eng::InputSystem& in = engine_.input();
    return in.keyPressesSampled() > watch_->keyBase ||
           in.pressesSampled(0) > watch_->pressBase + ownPresses_;
}

void WindowAutoplay::EndFrame() {
    if (!playing()) return;
    eng::InputSystem& in = engine_.input();
    if (PlayerPressed()) {
        // A key during the aim: the bot's press goes where it is (the board fires it), so the
        // player never finds the pointer held by nobody.
        if (state_ == State::Aiming && engine_.input().keyPressesSampled() > watch_->keyBase &&
            in.pressesSampled(0) == watch_->pressBase + ownPresses_)
            in.PointerUp(last_);
        state_ = State::HandedOver;
        return;
    }
    BrickManager* board = BrickManager::Instance();
    eng::Camera* cam = eng::Camera::main();
    if (!board || !cam) return;
    const float dt = eng::Time::unscaledDeltaTime();
    if (watch_->over.over && state_ != State::GameOver) {
        state_ = State::GameOver;
        timer_ = 0;
        eng::Debug::Log("autoplay: game " + std::to_string(gamesStarted_) + " is over (score " +
                        std::to_string(ScorePanelController::CurScore()) + ")");
    }
    switch (state_) {
        case State::Waiting: {
            if (board->IsFired() || board->IsGamePause()) {
                timer_ = 0;
                return;
            }
            if (options_.pauseAfterShots >= 0 && !pausedOnce_ &&
                shots_ >= options_.pauseAfterShots) {
                pausedOnce_ = true;
                if (ScorePanelController* score = ScorePanelController::Instance())
                    score->OnPauseButtonClick();
                if (board->IsGamePause()) {
                    eng::Debug::Log("autoplay: opened the pause panel after " +
                                    std::to_string(shots_) + (shots_ == 1 ? " shot" : " shots"));
                    timer_ = 0;
                    state_ = State::Paused;
                    return;
                }
            }
            timer_ += dt;
            if (timer_ < options_.thinkSeconds) return;
            const eng::Vector3 target = aim_choice::ChooseTarget(*board, rng_);
            from_ = ToScreen(*cam, AimStart(target, rng_));
            to_ = ToScreen(*cam, target);
            last_ = from_;
            in.PointerDown(from_);
            ++ownPresses_;
            timer_ = 0;
            state_ = State::Aiming;
            return;
        }
        case State::Aiming: {
            timer_ += dt;
            const float t =
                options_.aimSeconds > 0 ? std::min(1.0f, timer_ / options_.aimSeconds) : 1.0f;
            const eng::Vector2 at(from_.x + (to_.x - from_.x) * t, from_.y + (to_.y - from_.y) * t);
            // The release waits for a frame whose pointer is the bot's own: a player's mouse
            // motion would otherwise choose the shot.
            const eng::Vector2 seen = in.pointer();
            const bool own =
                std::fabs(seen.x - last_.x) < 0.5f && std::fabs(seen.y - last_.y) < 0.5f;
            if (t >= 1 && own && std::fabs(at.x - last_.x) < 0.5f &&
                std::fabs(at.y - last_.y) < 0.5f) {
                in.PointerUp(last_);
                state_ = State::Released;
                return;
            }
            last_ = at;
            in.PointerMove(at);
            return;
        }
        case State::Released:
            // The release was sampled in this frame: the board took the shot or an interface
            // element under the pointer did.
            if (board->IsFired()) {
                ++shots_;
                refusals_ = 0;
                state_ = State::InShot;
            } else {
                ++refusals_;
                state_ = State::Waiting;
            }
            timer_ = 0;
            return;
        case State::InShot:
            if (!board->IsFired()) {
                timer_ = 0;
                state_ = State::Waiting;
            } else if (options_.hurry && BoardControl::CanHurry()) {
                // A player's look at the button before each press.
                timer_ += dt;
                if (timer_ >= options_.thinkSeconds) {
                    PressHurryButton(engine_.scene());
                    timer_ = 0;
                }
            }
            return;
        case State::Paused:
            timer_ += dt;
            if (timer_ < options_.pauseSeconds) return;
            if (GamePausePanel* panel = GamePausePanel::Instance()) panel->OnContinueButtonClick();
            eng::Debug::Log("autoplay: closed the pause panel with Resume");
            timer_ = 0;
            state_ = State::Waiting;
            return;
        case State::GameOver: {
            timer_ += dt;
            if (timer_ < options_.gameOverSeconds) return;
            if (options_.games > 0 && gamesStarted_ >= options_.games) {
                state_ = State::Finished;
                return;
            }
            const uint32_t seed = options_.seed + static_cast<uint32_t>(gamesStarted_);
            ++gamesStarted_;
            eng::Debug::Log("autoplay: game " + std::to_string(gamesStarted_) + " begins (seed " +
                            std::to_string(seed) + ")");
            // The restart seeds the game with it (and records it so).
            BoardInput::SetNextGame(seed);
            eng::Random::InitState(seed);
            rng_.Seed(seed);
            watch_->over.over = false;
            if (GameOverPanel* panel = engine_.scene().FindObjectOfType<GameOverPanel>(true))
                panel->OnRestartButtonClick();
            else
                BoardControl::Restart(false);
            timer_ = 0;
            state_ = State::Waiting;
            return;
        }
        case State::HandedOver:
        case State::Finished:
            return;
    }
}

}  // namespace game
