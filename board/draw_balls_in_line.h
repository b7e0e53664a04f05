// The dotted aiming line.
//
// `DrawBallsInLine` shows dots of its `ballSprite` template along the aim. The dots are created
// as children of the component's object: `BallMax` on the first draw, and up to `bounceDotMax`
// on the first Bounce draw. Afterwards they are only moved, shown and hidden: drawing never
// creates or destroys objects again.
//
// The board draws through `DrawLine`, which follows the player's stored aim-guide choice:
//  - Classic: `DrawLineFixed`, `BallMax` dots on a straight line of `lineLenght`, whatever lies
//    in the way.
//  - Bounce: `DrawLineBounce`, the path a fired ball takes. The ball's own shape (the circle
//    collider of the board's ball template, at the template's scale and layer) is cast through
//    the physics world with the ball's collision layers, so the dots stop where the ball first
//    touches a wall, a brick or the top, with one dot on that point, and then follow the
//    reflected direction for `bounceLength`, cut short where the bounce meets something else.
//    Triggers (bonus circles) are passed through, as the ball does. Every dot is a point the
//    ball's centre passes, so no dot lies outside the walls. A path that touches nothing within
//    the reach of the dots (a scene without walls) is drawn as the classic line. The dots keep
//    the classic spacing, `lineLenght` / `BallMax`; at most `bounceDotMax` are shown.
// The Bounce guide ignores the ball's own correction of a nearly flat bounce (a vertical speed
// under 0.2 units per second), which changes the drawn direction by about a hundredth of a
// radian at most.
#pragma once

#include <vector>

#include "engine/assets/data.h"
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

class DrawBallsInLine : public eng::Behaviour {
  public:
    // Designer fields.
    eng::TemplateRef ballSprite = nullptr;
    float lineLenght = 10.0f;
    int BallMax = 20;
    /// Length of the bounce stretch the Bounce guide shows after the first contact.
    float bounceLength = 2.0f;
    /// Most dots the Bounce guide shows; its first draw tops the pool up to this many.
    int bounceDotMax = 40;

    /// The dots, created on the first draw.
    std::vector<eng::Ref<eng::GameObject>> ballList;

    /// What the last Bounce draw found (all zero before it, or when nothing was touched).
    struct BouncePath {
        bool hit = false;
        eng::Vector3 bend{};             // the ball's centre when it first touches
        eng::Vector3 contactPoint{};     // the touching point on the obstacle's surface
        eng::Vector3 normal{};           // unit surface normal there, facing the ball
        eng::Vector3 bounceDirection{};  // unit direction after the bounce
        eng::Vector3 end{};              // the last point of the drawn path
        int dots = 0;                    // dots shown
    };

    /// Draws the aim in the stored aim-guide style (see the header comment).
    void DrawLine(eng::Vector3 startPoint, eng::Vector3 direction);
    /// Shows the dots from `startPoint` along the unit `direction`, `lineLenght` / `BallMax`
    /// apart, the first one step from the start and the last `lineLenght` from it.
    void DrawLineFixed(eng::Vector3 startPoint, eng::Vector3 direction);
    /// Shows the ball's path from `startPoint` along the unit `direction` to its first contact
    /// and a stretch of the bounce; hides the dots it does not need.
    void DrawLineBounce(eng::Vector3 startPoint, eng::Vector3 direction);
    /// Shows the dots spread evenly from `startPoint` to `endPoint`; the last lies on the end.
    void DrawLineDynamic(eng::Vector3 startPoint, eng::Vector3 endPoint);
    /// Hides every dot (nothing before the first draw).
    void Clear();

    const BouncePath& LastBouncePath() const { return lastPath; }

  private:
    /// Creates dots until the pool holds `count`.
    void EnsureDots(int count);
    void Place(int j, eng::Vector3 p);
    void HideFrom(int j);
    /// Reads the radius and layer of the board's ball template once; false without one.
    bool EnsureBallShape();

    BouncePath lastPath;
    bool shapeRead = false;
    float castRadius = 0;
    int castLayer = -1;
};
