#include "input/input_showcase.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "input/input_handler.h"

void ShowcaseMarker::OnEnable() {
    if (token_) return;
    // The relay is static and outlives the marker: the handler holds a weak handle.
    eng::Ref<ShowcaseMarker> self(this);
    token_ = InputHandler::moveAction.Subscribe([self](eng::Vector2 v) {
        if (ShowcaseMarker* m = self.get()) m->relayed_ = v;
    });
}

void ShowcaseMarker::OnDisable() {
    Unsubscribe();
    relayed_ = {};
}

ShowcaseMarker::~ShowcaseMarker() {
    Unsubscribe();
}

void ShowcaseMarker::Unsubscribe() {
    if (token_) InputHandler::moveAction.Unsubscribe(token_);
    token_ = 0;
}

void ShowcaseMarker::Update() {
    eng::Vector2 v = relayed_;
    if (v == eng::Vector2{})
        if (SimpleJoystickController* s = simpleStick.get()) v = s->GetTouchPosition();
    eng::Vector3 p = transform()->position();
    const float step = speed * eng::Time::deltaTime();
    p.x = std::clamp(p.x + v.x * step, -bounds.x, bounds.x);
    p.y = std::clamp(p.y + v.y * step, -bounds.y, bounds.y);
    transform()->SetPosition(p);
    if (eng::Text* t = readout.get()) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "(%.2f, %.2f)", static_cast<double>(v.x),
                      static_cast<double>(v.y));
        if (t->text != buf) t->text = buf;
    }
}
