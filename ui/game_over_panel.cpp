#include "ui/game_over_panel.h"

#include <functional>
#include <string>

#include "audio/music_player.h"
#include "engine/assets/data.h"
#include "engine/core/application.h"
#include "engine/core/time.h"
#include "engine/services/prefs.h"
#include "ui/board_control.h"
#include "ui/board_panel_hooks.h"
#include "ui/daily_board.h"
#include "ui/data_save_manager.h"
#include "ui/score_panel_controller.h"

namespace {
/// The board's game-over hook while a game-over panel is registered. A distinct type, so the
/// panel can tell its own hook from one installed over it.
struct ShowGameOverHook {
    void operator()() const {
        if (GameOverPanel* panel = GameOverPanel::Instance()) panel->Show();
    }
};
}  // namespace

void GameOverPanel::Init() {
    SingletonMono<GameOverPanel>::Init();
    if (!activating_) gameObject()->SetActive(false);
    // A hook installed by someone else (a test or tool taking over this step) is left alone.
    std::function<void()>& hook = BoardPanelHooks::showGameOverPanel;
    if (Instance() == this && (!hook || hook.target<ShowGameOverHook>())) hook = ShowGameOverHook{};
}

void GameOverPanel::OnDestroy() {
    GameOverPanel* registered = Instance();
    if ((registered == this || !registered) &&
        BoardPanelHooks::showGameOverPanel.target<ShowGameOverHook>())
        BoardPanelHooks::showGameOverPanel = nullptr;
}

void GameOverPanel::SetAlpha(float a) {
    if (eng::CanvasGroup* g = canvasGroup.get()) g->alpha = a;
}

void GameOverPanel::Show() {
    const int cur = ScorePanelController::ShownScore();
    // A daily game's score is measured against the day's best and never reaches the normal one.
    const int best = DataSaveManager::GetRunningBestScore();
    // A replay's score was the player's once already: it sets no record.
    const bool replayed = BoardControl::Watching();
    if (eng::GameObject* badge = newRecord.get()) badge->SetActive(!replayed && cur > best);
    if (!replayed) DataSaveManager::Instance()->UpdateRunningBestScore(cur);
    if (eng::GameObject* label = replayLabel.get()) label->SetActive(replayed);
    if (eng::GameObject* button = watchButton.get()) button->SetActive(BoardControl::HasLastGame());
    // The score bar stays visible behind the panel: it shows the raised best from this frame.
    if (ScorePanelController* bar = ScorePanelController::Instance()) bar->UpdateScores();
    eng::PlayerPrefs::Save();  // the finished game's scores are on the device before anything else
    activating_ = true;
    gameObject()->SetActive(true);
    activating_ = false;
    if (eng::Text* t = text_curScore.get()) t->text = std::to_string(cur);
    if (eng::Text* t = text_bestScore.get())
        t->text = std::to_string(DataSaveManager::GetRunningBestScore());
    StopAllCoroutines();
    StartCoroutine(CoFadeIn());
    if (sfxGameOver) MusicPlayer::PlaySfx(sfxGameOver);
}

eng::Coroutine GameOverPanel::CoFadeIn() {
    float timer = 0;
    while (timer <= duration) {
        // A fade of no length is complete at once.
        float t = duration > 0 ? timer / duration : 1.0f;
        SetAlpha(fadeInCurve.Evaluate(t));
        co_await eng::WaitForNextFrame{};
        timer += eng::Time::deltaTime();
    }
    SetAlpha(1);
}

void GameOverPanel::OnRestartButtonClick() {
    DailyBoard::End();
    BoardControl::Restart(false);
    gameObject()->SetActive(false);
}

void GameOverPanel::OnDailyButtonClick() {
    DailyBoard::StartToday();
    gameObject()->SetActive(false);
}

void GameOverPanel::OnWatchButtonClick() {
    StopAllCoroutines();
    gameObject()->SetActive(false);
    BoardControl::WatchLastGame();
}

void GameOverPanel::OnQuitButtonClick() {
    eng::Application::Quit();
}

BB_REGISTER_TYPES(RegisterGameOverPanel) {
    eng::Registry::Component<GameOverPanel>("GameOverPanel")
        .Field("canvasGroup", &GameOverPanel::canvasGroup)
        .Field("duration", &GameOverPanel::duration, eng::InRange(0, 60))
        .Field("fadeInCurve", &GameOverPanel::fadeInCurve)
        .Field("text_curScore", &GameOverPanel::text_curScore)
        .Field("text_bestScore", &GameOverPanel::text_bestScore)
        .Field("newRecord", &GameOverPanel::newRecord)
        .Field("watchButton", &GameOverPanel::watchButton)
        .Field("replayLabel", &GameOverPanel::replayLabel)
        .Field("sfxGameOver", &GameOverPanel::sfxGameOver)
        .Method("Show", &GameOverPanel::Show)
        .Method("OnRestartButtonClick", &GameOverPanel::OnRestartButtonClick)
        .Method("OnDailyButtonClick", &GameOverPanel::OnDailyButtonClick)
        .Method("OnWatchButtonClick", &GameOverPanel::OnWatchButtonClick)
        .Method("OnQuitButtonClick", &GameOverPanel::OnQuitButtonClick);
}
