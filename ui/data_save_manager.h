// The game's only gateway to the stored settings.
//
// `DataSaveManager` owns the stored integers: the current score, the best score, the best score
// of each day's daily board, the two switches (music, sound effects) and the player's choices of
// the settings panel (ui/settings_panel.h). It keeps no copy in memory:
// every read asks the store and every write goes straight into it, so every panel and player sees
// the last written value in the same frame. The keys, defaults and encodings are a fixed external
// interface:
//   "CurScore"  integer, 0 when absent
//   "BestScore" integer, 0 when absent
//   "MusicOn"   flag, 1 when absent
//   "SfxOn"     flag, 1 when absent
//   "AimGuide"  style, 0 (Classic) when absent
//   "AimMode"   way of aiming, 0 (Drag) when absent: only a stored 1 reads as Tap (a tap
//               sets the aim, the Fire button fires); the board reads it every frame, so a
//               change takes effect at once
//   "MusicVolume", "EffectsVolume"  0 to 100, 100 when absent; a stored value outside reads
//               as the nearer end (the switches above still mute)
//   "AutoHurry" flag, 0 when absent: a long shot hurries itself (x2 at 3 s, x3 at 6 s)
//   "ReducedMotion"  flag; when absent, what the system asks for (`InstallSystemDefaults`: in a
//               browser, `prefers-reduced-motion`), else 0
//   "ColourSafe" flag, 0 when absent: the bricks' colour-blind-safe palette
//   "Vibration" flag, 0 when absent: a short vibration on a break, where the device has one
//   "Language"  0 (English) or 1 (Simplified Chinese); when absent, or any other value, the
//               scene's language
//   "DailyBest-yyyymmdd"  integer, 0 when absent: the best score of that day's daily board
//               (ui/daily_board.h); a daily game never reads or raises "BestScore", and a
//               normal game never touches a "DailyBest-" key
// Flags store 1 for true and 0 for false; only a stored 1 reads as true (0, 2, -1 ... read as
// false). The aim guide is encoded the same way: only a stored 1 reads as Bounce, so a fresh
// install and any stray value keep the classic line; so is the way of aiming. The music player
// reads the two switches and the two volumes, and the language manager the stored language,
// through queries installed from here at program start. Main thread only, like the store itself.
#pragma once

#include <optional>
#include <string_view>

#include "core/singleton.h"
#include "localization/localization_ids.h"
#include "ui/daily_board.h"

/// How the aiming line is drawn: `Classic` is the straight line of fixed length; `Bounce`
/// follows the ball's path to its first contact and a short stretch of the bounce.
enum class AimGuideStyle : int { Classic = 0, Bounce = 1 };

/// How a shot is aimed: `Drag` holds a press and fires on its release; `Tap` sets the aim with
/// taps and fires with the Fire button.
enum class AimMode : int { Drag = 0, Tap = 1 };

/// What the system asks for, where the player has stored no choice; nullptr: nothing asked.
struct SystemSettingDefaults {
    bool (*reducedMotion)() = nullptr;
};

class DataSaveManager : public Singleton<DataSaveManager> {
  public:
    static constexpr std::string_view CurScore = "CurScore";
    static constexpr std::string_view BestScore = "BestScore";
    static constexpr std::string_view MusicOn = "MusicOn";
    static constexpr std::string_view SfxOn = "SfxOn";
    static constexpr std::string_view AimGuide = "AimGuide";
    static constexpr std::string_view AimModeKey = "AimMode";
    static constexpr std::string_view MusicVolume = "MusicVolume";
    static constexpr std::string_view EffectsVolume = "EffectsVolume";
    static constexpr std::string_view AutoHurry = "AutoHurry";
    static constexpr std::string_view ReducedMotion = "ReducedMotion";
    static constexpr std::string_view ColourSafe = "ColourSafe";
    static constexpr std::string_view Vibration = "Vibration";
    static constexpr std::string_view Language = "Language";
    /// The loudest volume, and the volume when none is stored.
    static constexpr int kMaxVolume = 100;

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
    /// Way of aiming: Tap only when "AimMode" (default 0) is exactly 1.
    static AimMode GetAimMode();
    /// Stores 1 (Tap) or 0 (Drag) under "AimMode".
    static void SetAimMode(AimMode mode);
    /// `GetAimMode() == AimMode::Tap`.
    static bool IsTapAiming() { return GetAimMode() == AimMode::Tap; }

    /// Music volume, 0 to 100 ("MusicVolume", default 100; a stored value outside reads as the
    /// nearer end).
    static int GetMusicVolume();
    /// Stores `volume`, brought into 0 to 100, under "MusicVolume".
    static void SetMusicVolume(int volume);
    /// Effects volume, as the music's ("EffectsVolume").
    static int GetEffectsVolume();
    static void SetEffectsVolume(int volume);
    /// Auto-hurry: true only when "AutoHurry" (default 0) is exactly 1.
    static bool IsAutoHurry();
    static void SetAutoHurry(bool value);
    /// Reduced motion: the stored "ReducedMotion" when there is one (true only for 1), else the
    /// system's wish (`InstallSystemDefaults`), else false.
    static bool IsReducedMotion();
    static void SetReducedMotion(bool value);
    /// Colour-blind-safe bricks: true only when "ColourSafe" (default 0) is exactly 1.
    static bool IsColourSafe();
    static void SetColourSafe(bool value);
    /// Vibration on breaks: true only when "Vibration" (default 0) is exactly 1.
    static bool IsVibrationOn();
    static void SetVibrationOn(bool value);
    /// The stored language, or nullopt when none (or a value of no language) is stored.
    static std::optional<LanguageType> GetLanguage();
    /// Stores the language under "Language" (0 English, 1 Simplified Chinese).
    static void SetLanguage(LanguageType lang);

    /// What the system asks for where nothing is stored, installed by a host that knows (the
    /// browser's page: `prefers-reduced-motion`).
    static void InstallSystemDefaults(const SystemSettingDefaults& defaults) { system_ = defaults; }

  private:
    static inline SystemSettingDefaults system_{};
};
