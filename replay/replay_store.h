// Where finished games are kept: the "replays" folder of the per-user data folder
// (`eng::Application::persistentDataPath()`, beside "logs" and "ScreenShots").
//
// Each finished game is written as `game-NNNNNN.bbr` (NNNNNN counting up from 000001, one past
// the highest number in the folder). The folder keeps the last `kKeptGames` of them, the best
// normal game as `best.bbr` and the best daily game of each day as `daily-YYYY-MM-DD.bbr` (the
// last `kKeptDays` days that have one); a game replaces a best only with a higher score. Other
// files in the folder are never touched.
//
// Every file is written whole or not at all: into a temporary file of the folder, flushed to
// the disk, then renamed over its name, so a crash or a full disk leaves the previous file. A
// link at a file's name is replaced by the new file, never written through, and a folder that
// is a link is refused. A folder that cannot be made or written costs one warning in the log
// per store, and the game goes on. Each file written, and each file the rule removes, is
// announced through core's stored hook (`eng::Engine::Stored`) in the call that writes or
// removes it, so a host whose folder is a copy of storage kept elsewhere (the browser's page,
// web/index.js) keeps the folder as the settings file is kept.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "replay/replay.h"

namespace replay {

/// The "replays" folder of `eng::Application::persistentDataPath()`.
std::filesystem::path DefaultReplayFolder();

/// Writes `bytes` as the file `name` of `folder` atomically (see the file comment); `name` is a
/// plain file name. Returns the empty text, or why it failed.
std::string WriteFileAtomically(const std::filesystem::path& folder, const std::string& name,
                                std::span<const std::uint8_t> bytes);

class ReplayStore {
  public:
    static constexpr int kKeptGames = 20;
    static constexpr int kKeptDays = 31;

    explicit ReplayStore(std::filesystem::path folder = DefaultReplayFolder());

    /// Keeps a finished game and applies the retention rule. Returns false when the game could
    /// not be kept (the first failure of this store logs one warning naming the folder).
    bool Save(const Replay& replay);

    const std::filesystem::path& folder() const { return folder_; }
    /// The file `Save` last wrote for the game itself (empty before the first success).
    const std::filesystem::path& lastGameFile() const { return lastGame_; }

  private:
    bool Fail(const std::string& why);

    std::filesystem::path folder_;
    std::filesystem::path lastGame_;
    bool warned_ = false;
};

}  // namespace replay
