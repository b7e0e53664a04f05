// Where the game's read-only data folder is when the command line names none.
//
// The program run from the build folder it was built into reads the data of the checkout it was
// built from. Any other program, an installed one (`<prefix>/bin/brickball`, from `cmake
// --install` or the Debian package) above all, reads only the data installed beside it,
// `<prefix>/share/brickball/data`, wherever the prefix was moved to: when that folder is missing,
// empty or unreadable the program says so, naming it, and never falls back to a checkout (whose
// path is the build machine's). The per-user folder (settings, logs, screenshots) does not
// depend on this.
#pragma once

#include <filesystem>
#include <string>

namespace game {

/// `buildTreeData` for a program in `buildFolder` (the same folder, however it is written or
/// linked), otherwise `<prefix>/share/brickball/data` for a program at `<prefix>/<dir>/<name>`,
/// whether that folder exists or not.
std::filesystem::path DataFolderFor(const std::filesystem::path& executable,
                                    const std::filesystem::path& buildFolder,
                                    const std::filesystem::path& buildTreeData);

/// `DataFolderFor` the running program (read from /proc/self/exe) with the build folder it was
/// built into and the data folder of the checkout it was built from; that data folder when the
/// program's own path cannot be read (the browser build, whose page carries it).
std::string DefaultDataFolder(const std::filesystem::path& buildFolder);

/// Why `folder` cannot be the game's data folder ("there is no such folder", "it is not a
/// folder", "it has no scenes/ folder" or why it cannot be read), or the empty text when it can.
std::string DataFolderProblem(const std::filesystem::path& folder);

}  // namespace game
