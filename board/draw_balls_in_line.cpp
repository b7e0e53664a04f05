/*
 * Draws the aim guide as a row of dots, either straight or bent once where the ball would first
 * touch something. The stored setting picks the style on each `DrawLine`, and the bent style falls
 * back to the straight one when it has no usable shape, direction or hit. Dots are made on demand,
 * kept in `ballList` and reused: a draw places the first ones and hides the rest.
 */
#include "board/draw_balls_in_line.h"

#include <algorithm>
#include <cmath>

#include "board/ball_board.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/physics/physics2d.h"
#include "engine/physics/physics2d_cast.h"
#include "ui/data_save_manager.h"

// Only ever grows the pool. It can stay shorter than `count` when a dot fails to build, which is
// why `Place` ignores indexes past the end.
void DrawBallsInLine::EnsureDots(int count) {
    if (!ballSprite) return;
    for (int j = static_cast<int>(ballList.size()); j < count; ++j) {
        eng::GameObject* dot = eng::Instantiate(ballSprite, transform());
        if (dot) ballList.emplace_back(dot);
    }
}

void DrawBallsInLine::Place(int j, eng::Vector3 p) {
    if (j < 0 || j >= static_cast<int>(ballList.size())) return;
    if (eng::GameObject* dot = ballList[static_cast<size_t>(j)].get()) {
        dot->transform()->SetPosition(p);
        dot->SetActive(true);
    }
}

void DrawBallsInLine::HideFrom(int j) {
    for (size_t i = static_cast<size_t>(std::max(j, 0)); i < ballList.size(); ++i)
        if (eng::GameObject* dot = ballList[i].get()) dot->SetActive(false);
}

void DrawBallsInLine::DrawLine(eng::Vector3 startPoint, eng::Vector3 direction) {
    if (DataSaveManager::GetAimGuide() == AimGuideStyle::Bounce)
        DrawLineBounce(startPoint, direction);
    else
        DrawLineFixed(startPoint, direction);
}

void DrawBallsInLine::DrawLineFixed(eng::Vector3 startPoint, eng::Vector3 direction) {
    EnsureDots(BallMax);
    if (BallMax <= 0) return;
    // A length of 10 with 20 dots gives a step of 0.5: the first dot sits 0.5 from the start, the
    // last at 10. This spacing needs a `direction` of length 1.
    float step = lineLenght / static_cast<float>(BallMax);
    for (int j = 0; j < BallMax; ++j)
        Place(j, startPoint + direction * (static_cast<float>(j + 1) * step));
    // Dots a Bounce draw used beyond the classic count.
    HideFrom(BallMax);
}

bool DrawBallsInLine::EnsureBallShape() {
    if (shapeRead) return castRadius > 0;
    // Set before the attempt, so the template is probed once and a failed result is kept too.
    shapeRead = true;
    eng::TemplateRef ballTemplate = BallBoard::BallTemplate();
    if (!ballTemplate) return false;
    // A copy built under an inactive holder runs no creation callbacks, so it makes no body and
    // no contact; it is only read and then removed.
    eng::GameObject* holder = eng::CreateGameObject("AimShapeProbe", transform());
    holder->SetActive(false);
    eng::GameObject* probe = eng::Instantiate(ballTemplate, holder->transform());
    if (probe)
        if (auto* c = probe->GetComponentInChildren<eng::CircleCollider2D>(true)) {
            eng::Vector3 s = c->transform()->lossyScale();
            // The larger axis scale counts, without its sign: radius 0.5 at scale (2, -3) gives
            // 1.5.
            castRadius = c->radius * std::max(std::fabs(s.x), std::fabs(s.y));
            castLayer = c->gameObject()->layer();
        }
    eng::Destroy(holder);
    return castRadius > 0;
}

void DrawBallsInLine::DrawLineBounce(eng::Vector3 startPoint, eng::Vector3 direction) {
    EnsureDots(std::max(BallMax, bounceDotMax));
    // Reset before the early returns, so a fallback leaves no bend from an earlier draw.
    lastPath = {};
    eng::Vector2 d0 = eng::Vector2(direction.x, direction.y).normalized();
    // The shape check stands last, so the probe is built only when the other conditions hold.
    if (BallMax <= 0 || !(lineLenght > 0) || d0 == eng::Vector2{} || !EnsureBallShape()) {
        DrawLineFixed(startPoint, direction);
        return;
    }
    float step = lineLenght / static_cast<float>(BallMax);
    int maxDots = std::min(bounceDotMax, static_cast<int>(ballList.size()));
    // The cast goes no farther than the dots can: 40 dots at step 0.5 reach 20 units, and a hit
    // beyond that draws the straight line.
    float reach = step * static_cast<float>(maxDots);
    int mask = eng::Physics2D::CollisionMask(castLayer);
    eng::Vector2 p0(startPoint.x, startPoint.y);
    eng::CircleCastHit2D first = eng::Physics2D::CircleCast(p0, castRadius, d0, reach, mask);
    if (!first) {
        DrawLineFixed(startPoint, direction);
        return;
    }
    float z = startPoint.z;
    auto at = [z](eng::Vector2 p) { return eng::Vector3(p.x, p.y, z); };
    eng::Vector2 n = first.normal;
    // Mirrors the direction at the surface: (0.6, 0.8) against normal (0, -1) has dot product -0.8
    // and becomes (0.6, -0.8).
    eng::Vector2 d1 = (d0 - n * (2.0f * eng::Vector2::Dot(d0, n))).normalized();
    float second = bounceLength;
    if (second > 0)
        if (auto next = eng::Physics2D::CircleCast(first.centroid, castRadius, d1, second, mask))
            second = next.distance;

    // With step 0.5 and a contact at 2.1, dots go to 0.5, 1.0 and 1.5; 2.0 is past the 1.85 limit,
    // and the next dot is the contact itself.
    int j = 0;
    // Up to the contact, then a dot on it, then along the bounce from it.
    // Dots keep at least half a step clear of the one on the contact.
    for (float s = step; s < first.distance - step * 0.5f && j < maxDots; s += step)
        Place(j++, at(p0 + d0 * s));
    if (j < maxDots) Place(j++, at(first.centroid));
    eng::Vector2 end = first.centroid;
    // The small tolerance keeps the last dot when summed steps overshoot `second` by rounding.
    // `end` follows the last placed dot and stays on the contact when none fits.
    for (float s = step; s <= second + 1e-4f && j < maxDots; s += step) {
        end = first.centroid + d1 * s;
        Place(j++, at(end));
    }
    HideFrom(j);

    lastPath.hit = true;
    lastPath.bend = at(first.centroid);
    lastPath.contactPoint = at(first.point);
    lastPath.normal = eng::Vector3(n.x, n.y, 0);
    lastPath.bounceDirection = eng::Vector3(d1.x, d1.y, 0);
    lastPath.end = at(end);
    lastPath.dots = j;
}

void DrawBallsInLine::DrawLineDynamic(eng::Vector3 startPoint, eng::Vector3 endPoint) {
    EnsureDots(BallMax);
    if (BallMax <= 0) return;
    // The factor runs from 1/`BallMax` to 1, so four dots sit at 0.25, 0.5, 0.75 and on
    // `endPoint`.
    for (int j = 0; j < BallMax; ++j)
        Place(j, eng::Vector3::LerpUnclamped(startPoint, endPoint,
                                             static_cast<float>(j + 1) / BallMax));
    HideFrom(BallMax);
}

// Dots are hidden, not destroyed, so the next draw reuses them; `lastPath` keeps its value.
void DrawBallsInLine::Clear() {
    for (auto& r : ballList)
        if (eng::GameObject* dot = r.get()) dot->SetActive(false);
}
