#include "ui/data_save_manager.h"

#include <algorithm>

#include "audio/music_player.h"
#include "engine/services/prefs.h"
#include "localization/multi_language_manager.h"

namespace {
// The music player obeys the two stored switches from program start; it asks them through the
// queries it defines, since it sits below the stored settings.
[[maybe_unused]] const bool kSwitchesInstalled = [] {
    MusicPlayer::InstallSwitchQueries(&DataSaveManager::IsMusicOn, &DataSaveManager::IsSfxOn);
    MusicPlayer::InstallVolumeQueries(&DataSaveManager::GetMusicVolume,
                                      &DataSaveManager::GetEffectsVolume);
    // The language manager, below the stored settings too, starts in the stored language.
    MultiLanguageManager::InstallStoredLanguage(&DataSaveManager::GetLanguage);
    return true;
}();

bool Flag(std::string_view key) {
    return eng::PlayerPrefs::GetInt(key, 0) == 1;
}
void SetFlag(std::string_view key, bool value) {
    eng::PlayerPrefs::SetInt(key, value ? 1 : 0);
}
int Volume(std::string_view key) {
    return std::clamp(eng::PlayerPrefs::GetInt(key, DataSaveManager::kMaxVolume), 0,
                      DataSaveManager::kMaxVolume);
}
void SetVolume(std::string_view key, int volume) {
    eng::PlayerPrefs::SetInt(key, std::clamp(volume, 0, DataSaveManager::kMaxVolume));
}
}  // namespace

int DataSaveManager::GetCurScore() {
    return eng::PlayerPrefs::GetInt(CurScore, 0);
}

int DataSaveManager::GetBestScore() {
    return eng::PlayerPrefs::GetInt(BestScore, 0);
}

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

int DataSaveManager::GetRunningBestScore() {
    return DailyBoard::Active() ? GetDailyBestScore(DailyBoard::Date()) : GetBestScore();
}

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

AimMode DataSaveManager::GetAimMode() {
    return Flag(AimModeKey) ? AimMode::Tap : AimMode::Drag;
}

void DataSaveManager::SetAimMode(AimMode mode) {
    SetFlag(AimModeKey, mode == AimMode::Tap);
}

int DataSaveManager::GetMusicVolume() {
    return Volume(MusicVolume);
}

void DataSaveManager::SetMusicVolume(int volume) {
    SetVolume(MusicVolume, volume);
}

int DataSaveManager::GetEffectsVolume() {
    return Volume(EffectsVolume);
}

void DataSaveManager::SetEffectsVolume(int volume) {
    SetVolume(EffectsVolume, volume);
}

bool DataSaveManager::IsAutoHurry() {
    return Flag(AutoHurry);
}

void DataSaveManager::SetAutoHurry(bool value) {
    SetFlag(AutoHurry, value);
}

bool DataSaveManager::IsReducedMotion() {
    if (eng::PlayerPrefs::HasKey(ReducedMotion)) return Flag(ReducedMotion);
    return system_.reducedMotion && system_.reducedMotion();
}

void DataSaveManager::SetReducedMotion(bool value) {
    SetFlag(ReducedMotion, value);
}

bool DataSaveManager::IsColourSafe() {
    return Flag(ColourSafe);
}

void DataSaveManager::SetColourSafe(bool value) {
    SetFlag(ColourSafe, value);
}

bool DataSaveManager::IsVibrationOn() {
    return Flag(Vibration);
}

void DataSaveManager::SetVibrationOn(bool value) {
    SetFlag(Vibration, value);
}

std::optional<LanguageType> DataSaveManager::GetLanguage() {
    switch (eng::PlayerPrefs::GetInt(Language, -1)) {
        case 0:
            return LanguageType::EN;
        case 1:
            return LanguageType::SC;
        default:
            return std::nullopt;
    }
}

void DataSaveManager::SetLanguage(LanguageType lang) {
    eng::PlayerPrefs::SetInt(Language, static_cast<int>(lang));
}
