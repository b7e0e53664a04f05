// The autoplay bot's choice of aim, shared by the bot (game/autoplay.h) and the board's aim
// hint (board/aim_hint.h), so the hint shows exactly the aim the bot would take.
//
// `ChooseTarget` is a pure function of the board's bricks and circles and of the draws it
// takes from `rng`: near the lowest brick (a brick of the lowest row, picked at random), or,
// with a chance of 0.4 when a bonus circle is on the board, a random circle; then a jitter of
// up to 0.3 units in x and y. With no brick and no circle it aims at (0, 2). It draws only from
// `rng`, never from the engine's streams, so asking it never changes a seeded game; its numbers
// come from the stream's own derivation, the same with every standard library.
//
// `DirectionTowards` is the board's reading of a pointer at a world point: the unit direction
// from the launch point to it, or from it to the launch point when it lies below, so a shot
// always leaves upwards; zero when the point is the launch point itself.
#pragma once

#include "engine/core/math.h"
#include "engine/core/random.h"

class BrickManager;

namespace aim_choice {

/// The world point the bot aims at on `board` (see the header comment).
eng::Vector3 ChooseTarget(const BrickManager& board, eng::RandomStream& rng);

/// The aim that a pointer at `point` gives from the launch point `start` (see the header
/// comment); z is `start`'s.
eng::Vector3 DirectionTowards(eng::Vector3 start, eng::Vector3 point);

}  // namespace aim_choice
