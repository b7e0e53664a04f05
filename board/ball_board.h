// The board as the pieces played on it see it.
//
// A fired ball, an extra ball and the aiming line need a few things of the board they belong
// to: its grid, the launch-point marker, the list of waiting extra balls, the ball template, and
// two reports (a ball fixes the launch point, a ball is back). `BallBoard` is that whole seam:
// the pieces include this header, never the board's own, so the board may use them freely
// without a circle. The board type implements it and, at program start, installs the accessor
// that `Current` reads; `Current` is nullptr whenever no live board is registered. Main thread
// only.
#pragma once

#include <vector>

#include "engine/data.h"
#include "engine/object.h"

class AddtiveBallController;
class BounceBallController;

class BallBoard {
  public:
    // The grid: rows and columns of bricks, the top-left cell's position and the line below
    // which a brick ends the game.
    static constexpr int MapRow = 11;
    static constexpr int MapColumn = 7;
    static constexpr int startX = -3;
    static constexpr int startY = 4;
    static constexpr int bottomY = -4;

    /// Extra balls won in the current round, in the order their circles were collected.
    static inline std::vector<eng::Ref<AddtiveBallController>> addtiveBallList;

    /// The registered board, or nullptr.
    static BallBoard* Current() { return current_ ? current_() : nullptr; }
    /// The launch-point marker of the registered board, or nullptr.
    static eng::GameObject* FakeBall() {
        BallBoard* board = Current();
        return board ? board->LaunchMarker() : nullptr;
    }

    /// The launch-point marker object (may be absent).
    virtual eng::GameObject* LaunchMarker() const = 0;
    /// The template every fired ball is built from (may be absent).
    virtual eng::TemplateRef BallTemplate() const = 0;
    /// Moves the marker under `ball` onto the launch line and shows it.
    virtual void SetFakeBallPosition(BounceBallController* ball) = 0;
    /// Takes a returned ball off the board's list (see the board's own contract).
    virtual void ClearBall(BounceBallController* ball) = 0;

  protected:
    ~BallBoard() = default;
    /// Called once by the board type at program start: `current` returns its registered instance.
    static void InstallCurrent(BallBoard* (*current)()) { current_ = current; }

  private:
    static inline BallBoard* (*current_)() = nullptr;
};
