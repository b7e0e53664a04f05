// The dotted aiming line.
//
// `DrawBallsInLine` shows `BallMax` dots of its `ballSprite` template along a line. The dots are
// created once, as children of the component's object, on the first draw, and afterwards only
// moved, shown and hidden: drawing never creates or destroys objects again.
#pragma once

#include <vector>

#include "engine/component.h"
#include "engine/data.h"
#include "engine/math.h"
#include "engine/object.h"

class DrawBallsInLine : public eng::Behaviour {
  public:
    // Designer fields.
    eng::TemplateRef ballSprite = nullptr;
    float lineLenght = 10.0f;
    int BallMax = 20;

    /// The dots, created on the first draw.
    std::vector<eng::Ref<eng::GameObject>> ballList;

    /// Shows the dots from `startPoint` along the unit `direction`, `lineLenght` / `BallMax`
    /// apart, the first one step from the start and the last `lineLenght` from it.
    void DrawLineFixed(eng::Vector3 startPoint, eng::Vector3 direction);
    /// Shows the dots spread evenly from `startPoint` to `endPoint`; the last lies on the end.
    void DrawLineDynamic(eng::Vector3 startPoint, eng::Vector3 endPoint);
    /// Hides every dot (nothing before the first draw).
    void Clear();

  private:
    void EnsureDots();
    void Place(int j, eng::Vector3 p);
};
