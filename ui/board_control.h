// What the panels may ask of the board they are laid over.
//
// The pause panel pauses, un-pauses and restarts the board, the game-over panel restarts it,
// the shot buttons read the shot in flight and hurry or recall it, or fire the aim that taps
// have set (the Fire button of tap aiming), and the settings panel has the board show a
// changed choice of looks or motion at once. `BoardControl` is that
// whole seam, a small table of entry points: the panels include this header, never the board's
// own, so the board may call the panels' statics without a circle. The board type installs the
// entry points once at program start; each one acts on the registered board and, with none (or
// before the installation), does nothing and reads as "no shot": not in flight, time 0, speed
// 1, nothing to hurry, recall or fire. The program installs a second table, for watching recorded
// games from the panels (`InstallWatch`); without it nothing reads as watchable. Main thread
// only.
#pragma once

struct BoardControl {
    /// Game time into a shot from which it may be hurried.
    static constexpr float kHurryAfterSeconds = 3.0f;

    /// The entry points the board type installs.
    struct EntryPoints {
        void (*restart)(bool clearAll);
        void (*setIsGamePause)(bool value);
        bool (*isShotInFlight)();
        float (*shotTime)();
        int (*shotSpeed)();
        bool (*canHurry)();
        void (*hurryShot)();
        bool (*canRecall)();
        void (*recallBalls)();
        void (*applyChoices)();
        bool (*canFire)();
        void (*fire)();
    };
    static void Install(const EntryPoints& entries) { entries_ = entries; }

    /// Starts a new game; with `clearAll` every ball and waiting extra ball is removed first.
    static void Restart(bool clearAll) {
        if (entries_.restart) entries_.restart(clearAll);
    }
    /// Locks or unlocks the board's input and pauses or resumes the music.
    static void SetIsGamePause(bool value) {
        if (entries_.setIsGamePause) entries_.setIsGamePause(value);
    }
    /// True from a fire until every ball of the shot is back.
    static bool IsShotInFlight() { return entries_.isShotInFlight && entries_.isShotInFlight(); }
    /// Game time since the current shot was fired (0 between shots).
    static float ShotTime() { return entries_.shotTime ? entries_.shotTime() : 0.0f; }
    /// World steps a frame the current shot runs at (1 when not hurried or between shots).
    static int ShotSpeed() { return entries_.shotSpeed ? entries_.shotSpeed() : 1; }
    /// True when `HurryShot` would speed the shot up.
    static bool CanHurry() { return entries_.canHurry && entries_.canHurry(); }
    /// One step faster, when `CanHurry`.
    static void HurryShot() {
        if (entries_.hurryShot) entries_.hurryShot();
    }
    /// True when every launch of the shot has happened and a ball is still flying.
    static bool CanRecall() { return entries_.canRecall && entries_.canRecall(); }
    /// Calls every flying ball back to the launch point, when `CanRecall`.
    static void RecallBalls() {
        if (entries_.recallBalls) entries_.recallBalls();
    }
    /// The player's stored choices of looks or motion changed (colour-safe bricks, reduced
    /// motion): the board shows them at once, on the bricks, balls and circles it holds.
    static void ApplyChoices() {
        if (entries_.applyChoices) entries_.applyChoices();
    }

    /// True while the board waits for a shot that the Fire button may fire: open (not fired,
    /// not paused) and no replay playing.
    static bool CanFire() { return entries_.canFire && entries_.canFire(); }
    /// Fires along the board's aim (the dotted line), when `CanFire`.
    static void Fire() {
        if (entries_.fire) entries_.fire();
    }

    /// Watching recorded games, installed by the program (game/game_watch.h), which owns the
    /// replay player; with none installed nothing can be watched and nothing is being watched.
    struct WatchEntryPoints {
        /// A replay is on the board: playing, or ended and not yet left by a restart.
        bool (*watching)();
        /// The game that just ended is kept and can be watched.
        bool (*hasLastGame)();
        void (*watchLastGame)();
        /// The best normal game's file is there and can be read.
        bool (*hasBestGame)();
        void (*watchBestGame)();
        /// A replay is playing and not yet running to its end.
        bool (*canSkip)();
        void (*skipToEnd)();
    };
    static void InstallWatch(const WatchEntryPoints& entries) { watch_ = entries; }

    static bool Watching() { return watch_.watching && watch_.watching(); }
    static bool HasLastGame() { return watch_.hasLastGame && watch_.hasLastGame(); }
    /// Plays the game that just ended again from its start.
    static void WatchLastGame() {
        if (watch_.watchLastGame) watch_.watchLastGame();
    }
    static bool HasBestGame() { return watch_.hasBestGame && watch_.hasBestGame(); }
    /// Plays the best normal game from its start.
    static void WatchBestGame() {
        if (watch_.watchBestGame) watch_.watchBestGame();
    }
    static bool CanSkip() { return watch_.canSkip && watch_.canSkip(); }
    /// Runs the rest of the replay at full speed up to its game over.
    static void SkipToEnd() {
        if (watch_.skipToEnd) watch_.skipToEnd();
    }

  private:
    static inline EntryPoints entries_{};
    static inline WatchEntryPoints watch_{};
};
