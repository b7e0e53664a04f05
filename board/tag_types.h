// Tag names of the board's scene objects.
//
// Balls, bricks and bonus circles recognise each other only by these tags, so scene data and
// code must spell them alike: fired balls "Ball" (bricks and circles react only to it), bricks
// "Brick", the bottom boundary "DeadZoon", the catch-all trigger zone "SpawnPoint" and the side
// and top walls "Wall".
#pragma once

#include <string_view>

class TagTypes {
  public:
    static constexpr std::string_view Ball = "Ball";
    static constexpr std::string_view Brick = "Brick";
    static constexpr std::string_view DeadZoon = "DeadZoon";
    static constexpr std::string_view SpawnPoint = "SpawnPoint";
    static constexpr std::string_view Wall = "Wall";
};
