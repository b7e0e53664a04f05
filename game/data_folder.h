// Where the game's read-only data folder is when the command line names none.
//
// An installed program (`<prefix>/bin/brickball`, from `cmake --install` or the Debian package)
// reads the data installed beside it, `<prefix>/share/brickball/data`, wherever the prefix was
// moved to; a program run from its build folder reads the data of the checkout it was built from.
// The per-user folder (settings, logs, screenshots) does not depend on this.
#pragma once

#include <filesystem>
#include <string>

namespace game {

/// `<prefix>/share/brickball/data` for a program at `<prefix>/bin/<name>` when that folder holds
/// the scenes, otherwise `buildTreeData`.
std::filesystem::path DataFolderFor(const std::filesystem::path& executable,
                                    const std::filesystem::path& buildTreeData);

/// `DataFolderFor` the running program (read from /proc/self/exe), with the data folder of the
/// checkout this program was built from as the fallback.
std::string DefaultDataFolder();

}  // namespace game
