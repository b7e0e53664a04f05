// The fingerprint of the data files that decide play, stored in each replay so a replay of
// other rules is told apart before it is played.
//
// The files that decide play (`DecidesPlay`): `layers.json` (which layers collide), every
// `.json` under `scenes/` and `templates/` (the board's scene, the ball, brick and bonus
// templates with their physics and rules), and the board's data assets `assets/BrickConfig*.json`
// (the brick bands) and `assets/BlockConfig.json` (the palette, drawn from the board's random
// stream). Language tables, pictures, sounds and the other assets change what is shown or heard,
// never what happens, so a translation fix keeps every replay valid.
//
// The fingerprint is the FNV-1a 64 hash (replay/board_hash.h) of, for each such file in byte
// order of its relative path (with `/` between folders): the path, a zero byte, the file's size
// as 8 little-endian bytes, and its bytes. It tells data files apart, it proves nothing: a
// cryptographic digest would bring a large library into the browser build for no gain here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace replay {

/// True when the file at `relativePath` (from the data folder, `/` between folders) decides play.
bool DecidesPlay(std::string_view relativePath);

struct FingerprintResult {
    std::optional<std::uint64_t> value;
    std::string error;  ///< the file that could not be read, and why

    bool ok() const { return value.has_value(); }
    explicit operator bool() const { return ok(); }
};

/// The fingerprint of the files of `dataFolder` that decide play; missing folders add nothing.
FingerprintResult DataFingerprint(const std::filesystem::path& dataFolder);

}  // namespace replay
