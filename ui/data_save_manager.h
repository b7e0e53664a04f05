// The game's only gateway to the stored settings.
//
// `DataSaveManager` owns the stored integers: the current score, the best score, the best score
// of each day's daily board, the two switches (music, sound effects) and the player's choices of
// aim guide and of aiming. It keeps no copy in memory:
// every read asks the store and every write goes straight into it, so every panel and player sees
// the last written value in the same frame. The keys, defaults and encodings are a fixed external
// interface:
//   "CurScore"  integer, 0 when absent
//   "BestScore" integer, 0 when absent
//   "MusicOn"   flag, 1 when absent
//   "SfxOn"     flag, 1 when absent
//   "AimGuide"  style, 0 (Classic) when absent
//   "AimMode"   how a shot is aimed, 0 (Drag) when absent: 0 Drag (press, drag, release to
//               fire), 1 Tap (a tap sets the aim, the Fire button fires); the board reads it
//               every frame, so a change takes effect at once
//   "DailyBest-yyyymmdd"  integer, 0 when absent: the best score of that day's daily board
//               (ui/daily_board.h); a daily game never reads or raises "BestScore", and a
//               normal game never touches a "DailyBest-" key
// Flags store 1 for true and 0 for false; only a stored 1 reads as true (0, 2, -1 ... read as
// false). The aim guide is encoded the same way: only a stored 1 reads as Bounce, so a fresh
// install and any stray value keep the classic line. The music player reads the two switches
// through queries installed from here at program start. Main thread only, like the store itself.
#pragma once

#include <string_view>

#include "core/singleton.h"
#include "ui/daily_board.h"

/// How the aiming line is drawn: `Classic` is the straight line of fixed length; `Bounce`
/// follows the ball's path to its first contact and a short stretch of the bounce.
enum class AimGuideStyle : int { Classic = 0, Bounce = 1 };

/// How the player aims (the "AimMode" setting): `Drag` holds a press, drags the aim and fires on
/// release; `Tap` sets and adjusts the aim with taps and fires with the Fire button.
enum class AimMode : int { Drag = 0, Tap = 1 };

class DataSaveManager : public Singleton<DataSaveManager> {
  public:
    static constexpr std::string_view CurScore = "CurScore";
    static constexpr std::string_view BestScore = "BestScore";
    static constexpr std::string_view MusicOn = "MusicOn";
    static constexpr std::string_view SfxOn = "SfxOn";
    static constexpr std::string_view AimGuide = "AimGuide";
    static constexpr std::string_view AimModeKey = "AimMode";

    /// Stored current score; 0 when absent.
    static int GetCurScore();
    /// Stored best score; 0 when absent.
    static int GetBestScore();

    /// Writes "CurScore" unconditionally.
    void SaveCurScore(int curScore);
    /// Writes "BestScore" = `curScore` only when the stored best (0 when absent) is strictly
    /// less; an equal or lower score writes nothing (so 0 on a fresh store leaves it absent).
    void UpdateBestScore(int curScore);

    /// Stored best score of the daily board of `date`; 0 when absent.
    static int GetDailyBestScore(DailyDate date);
    /// Writes the date's "DailyBest-yyyymmdd" = `curScore` only when it is strictly higher than
    /// the stored one, as `UpdateBestScore` does for "BestScore".
    void UpdateDailyBestScore(DailyDate date, int curScore);
    /// The best score of the kind of game in progress: the day's daily best during a daily
    /// game (`DailyBoard::Active`), else the normal best.
    static int GetRunningBestScore();
    /// Raises the best of the kind of game in progress (see `GetRunningBestScore`).
    void UpdateRunningBestScore(int curScore);

    /// Music switch: true only when "MusicOn" (default 1) is exactly 1.
    static bool IsMusicOn();
    /// Stores 1 or 0 under "MusicOn".
    static void SetIsMusicOn(bool value);
    /// Sound-effects switch: true only when "SfxOn" (default 1) is exactly 1.
    static bool IsSfxOn();
    /// Stores 1 or 0 under "SfxOn".
    static void SetIsSfxOn(bool value);
    /// Aim-guide style: Bounce only when "AimGuide" (default 0) is exactly 1.
    static AimGuideStyle GetAimGuide();
    /// Stores 1 (Bounce) or 0 (Classic) under "AimGuide".
    static void SetAimGuide(AimGuideStyle style);
    /// Aiming: 1 (Tap) only when "AimMode" (default 0) is exactly 1, else 0 (Drag).
    static int GetAimMode();
    /// Stores 1 (Tap) when `mode` is 1, else 0 (Drag), under "AimMode".
    static void SetAimMode(int mode);
    /// `GetAimMode() == 1`.
    static bool IsTapAiming() { return GetAimMode() == static_cast<int>(AimMode::Tap); }
};
