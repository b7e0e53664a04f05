// The game's short sound effects, synthesised from tones and filtered noise.
//
// Every effect is mono at `kRate`, starts and ends at exactly zero (smooth attack and release, so
// no click), and is deterministic. Levels are raw; the caller normalises them.
#pragma once

#include <string>
#include <vector>

namespace synth {

struct EffectClip {
    std::string name;  ///< file name without extension, e.g. "wall_hit"
    std::vector<float> samples;
};

/// All effects, in a fixed order: wall_hit, brick_hit, brick_break, bonus_pickup, extra_ball,
/// game_over, button_click.
std::vector<EffectClip> RenderEffects();

}  // namespace synth
