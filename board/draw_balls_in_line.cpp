#include "board/draw_balls_in_line.h"

#include "engine/game_object.h"
#include "engine/transform.h"

void DrawBallsInLine::EnsureDots() {
    if (!ballList.empty() || !ballSprite) return;
    for (int j = 0; j < BallMax; ++j) {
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

void DrawBallsInLine::DrawLineFixed(eng::Vector3 startPoint, eng::Vector3 direction) {
    EnsureDots();
    if (BallMax <= 0) return;
    float step = lineLenght / static_cast<float>(BallMax);
    for (int j = 0; j < BallMax; ++j)
        Place(j, startPoint + direction * (static_cast<float>(j + 1) * step));
}

void DrawBallsInLine::DrawLineDynamic(eng::Vector3 startPoint, eng::Vector3 endPoint) {
    EnsureDots();
    if (BallMax <= 0) return;
    for (int j = 0; j < BallMax; ++j)
        Place(j, eng::Vector3::LerpUnclamped(startPoint, endPoint,
                                             static_cast<float>(j + 1) / BallMax));
}

void DrawBallsInLine::Clear() {
    for (auto& r : ballList)
        if (eng::GameObject* dot = r.get()) dot->SetActive(false);
}
