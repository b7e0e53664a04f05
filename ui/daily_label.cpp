/*
 * Keeps the label in step by polling the daily board and touches the scene objects only where what
 * they show differs.
 */
#include "ui/daily_label.h"

#include <string>

#include "engine/assets/data.h"
#include "engine/core/game_object.h"
#include "ui/daily_board.h"

void DailyLabel::Refresh() {
    const bool daily = DailyBoard::Active();
    if (eng::GameObject* c = content.get())
        if (c->activeSelf() != daily) c->SetActive(daily);
    // The hidden text keeps its last date; the next refresh during a daily game corrects it.
    if (!daily) return;
    if (eng::Text* t = dateText.get()) {
        std::string date = DailyBoard::DateText(DailyBoard::Date());
        if (t->text != date) t->text = std::move(date);
    }
}

void DailyLabel::OnEnable() {
    Refresh();
}

void DailyLabel::LateUpdate() {
    Refresh();
}

BB_REGISTER_TYPES(RegisterDailyLabel) {
    eng::Registry::Component<DailyLabel>("DailyLabel")
        .Field("content", &DailyLabel::content)
        .Field("dateText", &DailyLabel::dateText)
        .Method("Refresh", &DailyLabel::Refresh);
}
