/*
 * Passes scores and settings straight through to PlayerPrefs as integers. A best score is read
 * first and written only when beaten, and the two running-best methods pick the daily or the
 * normal key by asking DailyBoard at each call. A static initialiser hands the music player the
 * two switch readers.
 */
#include "ui/data_save_manager.h"

#include "audio/music_player.h"
#include "engine/services/prefs.h"

namespace {
// The music player obeys the two stored switches from program start; it asks them through the
// queries it defines, since it sits below the stored settings.
[[maybe_unused]] const bool kSwitchesInstalled = [] {
    MusicPlayer::InstallSwitchQueries(&DataSaveManager::IsMusicOn, &DataSaveManager::IsSfxOn);
    // The value exists only to give the constant an initialiser, which is what makes the lambda
    // run.
    return true;
}();
}  // namespace

int DataSaveManager::GetCurScore() {
    return eng::PlayerPrefs::GetInt(CurScore, 0);
}

int DataSaveManager::GetBestScore() {
    return eng::PlayerPrefs::GetInt(BestScore, 0);
}

// Neither this nor the other setters call PlayerPrefs::Save; the game-over and pause panels do so
// when they open.
void DataSaveManager::SaveCurScore(int curScore) {
    eng::PlayerPrefs::SetInt(CurScore, curScore);
}

void DataSaveManager::UpdateBestScore(int curScore) {
    if (GetBestScore() < curScore) eng::PlayerPrefs::SetInt(BestScore, curScore);
}

int DataSaveManager::GetDailyBestScore(DailyDate date) {
    return eng::PlayerPrefs::GetInt(DailyBoard::BestKey(date), 0);
}

void DataSaveManager::UpdateDailyBestScore(DailyDate date, int curScore) {
    if (GetDailyBestScore(date) < curScore)
        eng::PlayerPrefs::SetInt(DailyBoard::BestKey(date), curScore);
}

// A caller that compares a score with the previous best must read it here before calling
// UpdateRunningBestScore.
int DataSaveManager::GetRunningBestScore() {
    return DailyBoard::Active() ? GetDailyBestScore(DailyBoard::Date()) : GetBestScore();
}

// Call this while DailyBoard still reports the finished game: once the daily game has ended, its
// score would count towards the normal best.
void DataSaveManager::UpdateRunningBestScore(int curScore) {
    if (DailyBoard::Active())
        UpdateDailyBestScore(DailyBoard::Date(), curScore);
    else
        UpdateBestScore(curScore);
}

bool DataSaveManager::IsMusicOn() {
    return eng::PlayerPrefs::GetInt(MusicOn, 1) == 1;
}

void DataSaveManager::SetIsMusicOn(bool value) {
    eng::PlayerPrefs::SetInt(MusicOn, value ? 1 : 0);
}

bool DataSaveManager::IsSfxOn() {
    return eng::PlayerPrefs::GetInt(SfxOn, 1) == 1;
}

void DataSaveManager::SetIsSfxOn(bool value) {
    eng::PlayerPrefs::SetInt(SfxOn, value ? 1 : 0);
}

AimGuideStyle DataSaveManager::GetAimGuide() {
    return eng::PlayerPrefs::GetInt(AimGuide, 0) == 1 ? AimGuideStyle::Bounce
                                                      : AimGuideStyle::Classic;
}

void DataSaveManager::SetAimGuide(AimGuideStyle style) {
    eng::PlayerPrefs::SetInt(AimGuide, style == AimGuideStyle::Bounce ? 1 : 0);
}

int DataSaveManager::GetAimMode() {
    return eng::PlayerPrefs::GetInt(AimModeKey, 0) == 1 ? static_cast<int>(AimMode::Tap)
                                                        : static_cast<int>(AimMode::Drag);
}

void DataSaveManager::SetAimMode(int mode) {
    eng::PlayerPrefs::SetInt(AimModeKey, mode == 1 ? 1 : 0);
}
