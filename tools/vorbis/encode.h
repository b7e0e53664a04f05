// Ogg Vorbis encoding with libvorbisenc: the build's encoder of the music (tools/vorbis) and the
// maker of the tests' Ogg files. Not part of the game, which only decodes (engine/assets/ogg.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/assets/wav.h"

namespace tools {

/// Encodes `wav` (mono or stereo) at libvorbisenc's variable-bitrate `quality` (-0.1 .. 1, oggenc's
/// -q divided by 10) into `out`, replacing its contents. The same input gives the same bytes: the
/// stream's serial number is fixed. Returns an empty string, or what failed.
[[nodiscard]] std::string EncodeVorbis(const eng::WavData& wav, float quality,
                                       std::vector<std::uint8_t>& out);

}  // namespace tools
