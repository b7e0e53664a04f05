// What the panels may ask of the board they are laid over.
//
// The pause panel pauses, un-pauses and restarts the board, the game-over panel restarts it,
// and the shot buttons read the shot in flight and hurry or recall it. `BoardControl` is that
// whole seam: the panels include this header, never the board's own, so the board may call the
// panels' statics without a circle. The board type implements it and, at program start,
// installs the accessor that `Current` reads; `Current` is nullptr whenever no live board is
// registered, and every caller then does nothing. Main thread only.
#pragma once

class BoardControl {
  public:
    /// Game time into a shot from which it may be hurried.
    static constexpr float kHurryAfterSeconds = 3.0f;

    /// The registered board, or nullptr.
    static BoardControl* Current() { return current_ ? current_() : nullptr; }

    /// Starts a new game; with `clearAll` every ball and waiting extra ball is removed first.
    virtual void Restart(bool clearAll) = 0;
    /// Locks or unlocks the board's input and pauses or resumes the music.
    virtual void SetIsGamePause(bool value) = 0;
    /// True from a fire until every ball of the shot is back.
    virtual bool IsShotInFlight() const = 0;
    /// Game time since the current shot was fired (0 between shots).
    virtual float ShotTime() const = 0;
    /// World steps a frame the current shot runs at (1 when not hurried or between shots).
    virtual int ShotSpeed() const = 0;
    /// True when `HurryShot` would speed the shot up.
    virtual bool CanHurry() const = 0;
    /// One step faster, when `CanHurry`.
    virtual void HurryShot() = 0;
    /// True when every launch of the shot has happened and a ball is still flying.
    virtual bool CanRecall() const = 0;
    /// Calls every flying ball back to the launch point, when `CanRecall`.
    virtual void RecallBalls() = 0;

  protected:
    ~BoardControl() = default;
    /// Called once by the board type at program start: `current` returns its registered instance.
    static void InstallCurrent(BoardControl* (*current)()) { current_ = current; }

  private:
    static inline BoardControl* (*current_)() = nullptr;
};
