// The autoplay's own stored settings, so a bot's scores never reach a player's.
//
// Each run keeps them in `settings.db` of a private folder made for it in the system's temporary
// folder (TMPDIR): `brickball-autoplay-<pid>-XXXXXX`, made by mkdtemp (a new folder of a name no
// one can guess, which only this user can enter), with no link on the way to the file (the
// store refuses one, SQLite's SQLITE_OPEN_NOFOLLOW). Nothing planted in the temporary folder can
// therefore lead the bot's writes into another file. The run holds a lock on its folder for as
// long as it lives and removes the folder when it ends.
//
// A run that was killed leaves its folder behind; the next run removes it. A folder is removed
// only when everything says its run is gone: its name is of the pattern above, it is a folder
// (not a link) owned by this user, no process has its pid, and its lock can be taken (the kernel
// drops a lock when its process dies; a live run in another pid namespace, whose pid means
// nothing here, still holds its own).
#pragma once

#include <filesystem>

namespace game {

class AutoplaySettings {
  public:
    /// Removes the stale folders of earlier runs in `tempRoot`, makes this run's folder there
    /// and opens its settings as the process-wide ones (`eng::PlayerPrefs`). When no folder can
    /// be made, that is logged and the settings are kept in memory.
    explicit AutoplaySettings(const std::filesystem::path& tempRoot);
    /// The same in the system's temporary folder.
    AutoplaySettings();
    /// Closes the settings and removes this run's folder.
    ~AutoplaySettings();
    AutoplaySettings(const AutoplaySettings&) = delete;
    AutoplaySettings& operator=(const AutoplaySettings&) = delete;

    /// This run's folder (empty when none could be made).
    const std::filesystem::path& folder() const { return folder_; }

  private:
    std::filesystem::path folder_;
    int lock_ = -1;
};

/// Removes the folders of runs that are gone in `tempRoot` (see above), and the store files
/// that earlier builds left there for a run that is gone (`brickball-autoplay-<pid>.db` and its
/// SQLite companions, plain files of this user's only); returns how many.
int RemoveStaleAutoplayFolders(const std::filesystem::path& tempRoot);

}  // namespace game
