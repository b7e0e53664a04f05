/*
 * Moves a marker by whichever input reports movement, and fits four walls round the visible part
 * of its field. The marker's relay handler only stores the latest vector; its Update reads that,
 * falls back to polling the stick, then drives the body or the transform and refreshes the
 * readout. The arena creates its colliders in Start, and its Update compares the screen and camera
 * with the values Place recorded, calling Place again when one differs.
 */
#include "input/input_showcase.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/application.h"
#include "engine/core/camera.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "input/input_handler.h"

void ShowcaseMarker::OnEnable() {
    body_ = GetComponent<eng::Rigidbody2D>();
    // A second subscription would overwrite the token, and the first handler could then no longer
    // be removed.
    if (token_) return;
    // The relay is static and outlives the marker: the handler holds a weak handle.
    eng::Ref<ShowcaseMarker> self(this);
    token_ = InputHandler::moveAction.Subscribe([self](eng::Vector2 v) {
        if (ShowcaseMarker* m = self.get()) m->relayed_ = v;
    });
}

void ShowcaseMarker::OnDisable() {
    Unsubscribe();
    // Forgets the last vector, so a marker enabled again does not move on old input.
    relayed_ = {};
    if (eng::Rigidbody2D* body = body_.get()) body->SetVelocity({0, 0});
}

ShowcaseMarker::~ShowcaseMarker() {
    Unsubscribe();
}

void ShowcaseMarker::Unsubscribe() {
    if (token_) InputHandler::moveAction.Unsubscribe(token_);
    // Zero means not subscribed, so OnDisable and the destructor can both come through here.
    token_ = 0;
}

void ShowcaseMarker::Update() {
    eng::Vector2 v = relayed_;
    // The stick is asked only when the relayed vector is zero, so the relay wins when both report
    // movement.
    if (v == eng::Vector2{})
        if (SimpleJoystickController* s = simpleStick.get()) v = s->GetTouchPosition();
    if (eng::Rigidbody2D* body = body_.get()) {
        body->SetVelocity(v * speed);
    } else {
        eng::Vector3 p = transform()->position();
        const float step = speed * eng::Time::deltaTime();
        // At speed 4 and a frame of 0.02 s, a full push moves 0.08 units; the clamp then holds the
        // position within the bounds.
        p.x = std::clamp(p.x + v.x * step, -bounds.x, bounds.x);
        p.y = std::clamp(p.y + v.y * step, -bounds.y, bounds.y);
        transform()->SetPosition(p);
    }
    if (eng::Text* t = readout.get()) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "(%.2f, %.2f)", static_cast<double>(v.x),
                      static_cast<double>(v.y));
        if (t->text != buf) t->text = buf;
    }
}

// ---- ShowcaseArena --------------------------------------------------------------------------

eng::Rect ShowcaseArena::Area() const {
    float left = -halfExtents.x, right = halfExtents.x, bottom = -halfExtents.y,
          top = halfExtents.y;
    if (const eng::Camera* cam = eng::Camera::main()) {
        const eng::Vector3 c = cam->transform()->position();
        // The orthographic size is half the visible height: a size of 5 at aspect 0.5 shows 2.5
        // units to each side, so with the camera at x = 0 a field of half width 5.2 is cut to
        // -2.5..2.5.
        const float halfH = cam->orthographicSize, halfW = halfH * cam->aspect();
        left = std::max(left, c.x - halfW);
        right = std::min(right, c.x + halfW);
        bottom = std::max(bottom, c.y - halfH);
        top = std::min(top, c.y + halfH);
    }
    // When the camera sees none of the field the edges cross, and the size becomes 0 instead of
    // negative.
    return {left, bottom, std::max(right - left, 0.0f), std::max(top - bottom, 0.0f)};
}

void ShowcaseArena::Start() {
    static const char* const kNames[4] = {"WallLeft", "WallRight", "WallBottom", "WallTop"};
    for (int i = 0; i < 4; ++i) {
        eng::GameObject* go = gameObject()->scene()->CreateGameObject(kNames[i], transform());
        auto* box = go->AddComponent<eng::BoxCollider2D>();
        box->friction = 0;
        box->bounciness = 0;
        walls_[i] = box;
    }
    // Place skips empty handles, so the walls have to exist before it runs.
    Place();
}

void ShowcaseArena::Update() {
    const eng::Camera* cam = eng::Camera::main();
    const float size = cam ? cam->orthographicSize : 0;
    const eng::Vector3 pos = cam ? cam->transform()->position() : eng::Vector3{};
    if (eng::Screen::width() != screenW_ || eng::Screen::height() != screenH_ ||
        size != cameraSize_ || pos != cameraPos_)
        Place();
}

void ShowcaseArena::Place() {
    const eng::Camera* cam = eng::Camera::main();
    screenW_ = eng::Screen::width();
    screenH_ = eng::Screen::height();
    cameraSize_ = cam ? cam->orthographicSize : 0;
    cameraPos_ = cam ? cam->transform()->position() : eng::Vector3{};
    const eng::Rect a = Area();
    // A thickness of 0 or less falls back to 1, which keeps the walls solid.
    const float t = thickness > 0 ? thickness : 1.0f;
    const eng::Vector2 mid = a.center();
    // Centres and sizes of the left, right, bottom and top walls; the side walls reach past
    // the corners so that no gap opens there.
    const eng::Vector2 centres[4] = {{a.x - t / 2, mid.y},
                                     {a.xMax() + t / 2, mid.y},
                                     {mid.x, a.y - t / 2},
                                     {mid.x, a.yMax() + t / 2}};
    const eng::Vector2 sizes[4] = {
        {t, a.height + 2 * t}, {t, a.height + 2 * t}, {a.width + 2 * t, t}, {a.width + 2 * t, t}};
    for (int i = 0; i < 4; ++i) {
        eng::BoxCollider2D* box = walls_[i].get();
        if (!box) continue;
        box->transform()->SetPosition({centres[i].x, centres[i].y, 0});
        box->size = sizes[i];
        box->Rebuild();
    }
}
