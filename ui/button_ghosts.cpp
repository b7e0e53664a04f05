#include "ui/button_ghosts.h"

#include <array>

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/ui/ui.h"

namespace {

struct Ghost {
    eng::Rect rect{};
    double at = -1;  // real time it hid at; < 0: free
};

struct State {
    // A handful of shot buttons hide at most a few times a second: a small ring is enough,
    // and no hide makes a heap call.
    std::array<Ghost, 8> ghosts{};
    int next = 0;
    bool lastPressGhost = false;
};

State& S() {
    static State s;
    return s;
}

bool Live(const Ghost& g, double now) {
    const double age = now - g.at;
    return g.at >= 0 && age >= 0 && age < ButtonGhosts::kSeconds;
}

}  // namespace

void ButtonGhosts::Show(eng::Component* button, bool shown) {
    if (!button) return;
    eng::GameObject* go = button->gameObject();
    if (go->activeSelf() == shown) return;
    // The rectangle is read while the button still stands where it was shown.
    if (!shown && go->activeInHierarchy()) Hidden(*button);
    go->SetActive(shown);
}

void ButtonGhosts::Hidden(const eng::Component& button) {
    const eng::RectTransform* rect = button.gameObject()->rectTransform();
    if (!rect) return;
    const eng::Rect r = eng::RectTransformUtility::ScreenRect(rect);
    if (r.width <= 0 || r.height <= 0) return;
    State& s = S();
    s.ghosts[static_cast<size_t>(s.next)] = Ghost{r, eng::Time::realtimeSinceStartupAsDouble()};
    s.next = (s.next + 1) % static_cast<int>(s.ghosts.size());
}

bool ButtonGhosts::Covers(eng::Vector2 screen) {
    const double now = eng::Time::realtimeSinceStartupAsDouble();
    for (const Ghost& g : S().ghosts)
        if (Live(g, now) && screen.x >= g.rect.x && screen.x <= g.rect.x + g.rect.width &&
            screen.y >= g.rect.y && screen.y <= g.rect.y + g.rect.height)
            return true;
    return false;
}

void ButtonGhosts::PressBegan(bool onGhost) {
    S().lastPressGhost = onGhost;
}

bool ButtonGhosts::LastPressWasGhost() {
    return S().lastPressGhost;
}

void ButtonGhosts::Clear() {
    S() = State{};
}
