#include "ui/shot_controls.h"

#include "board/brick_manager.h"
#include "engine/data.h"
#include "engine/game_object.h"

namespace {
void Show(eng::Component* c, bool shown) {
    if (c && c->gameObject()->activeSelf() != shown) c->gameObject()->SetActive(shown);
}
}  // namespace

const char* ShotControls::HurryLabel(int speed) {
    switch (speed) {
        case 1:
            return ">>";
        case 2:
            return "x2";
        default:
            return "x3";
    }
}

void ShotControls::OnHurryButtonClick() {
    if (BrickManager* board = BrickManager::Instance()) board->HurryShot();
    Refresh();
}

void ShotControls::OnRecallButtonClick() {
    if (BrickManager* board = BrickManager::Instance()) board->RecallBalls();
    Refresh();
}

void ShotControls::Awake() {
    Refresh();
}

void ShotControls::LateUpdate() {
    Refresh();
}

void ShotControls::Refresh() {
    BrickManager* board = BrickManager::Instance();
    bool flying = board && board->IsShotInFlight();
    bool hurry = flying && board->ShotTime() >= BrickManager::kHurryAfterSeconds;
    Show(hurryButton.get(), hurry);
    if (hurry) {
        if (eng::Button* b = hurryButton.get()) b->interactable = board->CanHurry();
        if (eng::Text* t = hurryLabel.get()) {
            const char* label = HurryLabel(board->ShotSpeed());
            if (t->text != label) t->text = label;
        }
    }
    Show(recallButton.get(), flying && board->CanRecall());
}

BB_REGISTER_TYPES(RegisterShotControls) {
    eng::Registry::Component<ShotControls>("ShotControls")
        .Field("hurryButton", &ShotControls::hurryButton)
        .Field("hurryLabel", &ShotControls::hurryLabel)
        .Field("recallButton", &ShotControls::recallButton)
        .Method("OnHurryButtonClick", &ShotControls::OnHurryButtonClick)
        .Method("OnRecallButtonClick", &ShotControls::OnRecallButtonClick);
}
