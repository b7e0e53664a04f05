// What the panels may ask of the board they are laid over.
//
// The pause panel pauses, un-pauses and restarts the board, the game-over panel restarts it,
// and the shot buttons read the shot in flight and hurry or recall it. `BoardControl` is that
// whole seam, a small table of entry points: the panels include this header, never the board's
// own, so the board may call the panels' statics without a circle. The board type installs the
// entry points once at program start; each one acts on the registered board and, with none (or
// before the installation), does nothing and reads as "no shot": not in flight, time 0, speed
// 1, nothing to hurry or recall. Main thread only.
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

  private:
    static inline EntryPoints entries_{};
};
