// The game's background music: calm, loopable tracks composed by a seeded algorithm.
//
// Each track is a 16-bar form (A A' B A'') over a diatonic chord progression in a major or modal
// key: a soft pad holds the chords, a bass follows the roots, an electric-piano arpeggio breaks
// the chords, a melody moves mostly by step through the scale and lands on chord tones on strong
// beats, and a soft kick, hat and brush snare keep time. Rendering is circular, so the last bar's
// tails continue into the first and the track loops without a seam. The same seed always gives
// the same track.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace synth {

struct MusicTrack {
    std::string name;  ///< file name without extension, e.g. "music_1"
    int channels = 2;
    std::vector<float> samples;  ///< interleaved, raw level (the caller normalises)
};

/// Number of tracks (music_1, music_2, music_3).
std::size_t MusicTrackCount();

/// Renders track `index` (0-based, below `MusicTrackCount()`). Tracks are independent and the
/// function keeps no state, so tracks may be rendered on different threads at once.
MusicTrack RenderMusicTrack(std::size_t index);

}  // namespace synth
