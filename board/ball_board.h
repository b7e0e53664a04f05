// The board as the pieces played on it see it.
//
// A fired ball, an extra ball and the aiming line need a few things of the board they belong
// to: its grid, the launch-point marker, the list of waiting extra balls, the ball template, and
// two reports (a ball fixes the launch point, a ball is back). `BallBoard` is that whole seam, a
// small table of entry points: the pieces include this header, never the board's own, so the
// board may use them freely without a circle. The board type installs the entry points once at
// program start; each one acts on the registered board and, with none (or before the
// installation), answers nullptr or does nothing. Main thread only.
#pragma once

#include <vector>

#include "engine/assets/data.h"
#include "engine/core/object.h"

class AddtiveBallController;
class BounceBallController;

struct BallBoard {
    // The grid: rows and columns of bricks, the top-left cell's position and the line below
    // which a brick ends the game.
    static constexpr int MapRow = 11;
    static constexpr int MapColumn = 7;
    static constexpr int startX = -3;
    static constexpr int startY = 4;
    static constexpr int bottomY = -4;
    /// Game time a roll along the launch line may take, a fired ball's or an extra ball's: a
    /// slower one goes faster so that it still ends then. The longest a valid speed allows is 7 s
    /// (the board's 7 units at 1 unit per second), a usual one well under a second.
    static constexpr float kMaxRollSeconds = 10.0f;

    /// Extra balls won in the current round, in the order their circles were collected.
    static inline std::vector<eng::Ref<AddtiveBallController>> addtiveBallList;

    /// The entry points the board type installs.
    struct EntryPoints {
        eng::GameObject* (*fakeBall)();
        eng::TemplateRef (*ballTemplate)();
        void (*setFakeBallPosition)(BounceBallController* ball);
        void (*clearBall)(BounceBallController* ball);
    };
    static void Install(const EntryPoints& entries) { entries_ = entries; }

    /// The launch-point marker of the registered board, or nullptr.
    static eng::GameObject* FakeBall() { return entries_.fakeBall ? entries_.fakeBall() : nullptr; }
    /// The template the registered board fires its balls from, or nullptr.
    static eng::TemplateRef BallTemplate() {
        return entries_.ballTemplate ? entries_.ballTemplate() : nullptr;
    }
    /// Moves the registered board's marker under `ball` onto the launch line and shows it.
    static void SetFakeBallPosition(BounceBallController* ball) {
        if (entries_.setFakeBallPosition) entries_.setFakeBallPosition(ball);
    }
    /// Reports `ball` back to the registered board (see the board's `ClearBall`).
    static void ClearBall(BounceBallController* ball) {
        if (entries_.clearBall) entries_.clearBall(ball);
    }

  private:
    static inline EntryPoints entries_{};
};
