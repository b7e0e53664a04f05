/*
 * Picks the data folder from where the running program lies and says why a folder cannot serve.
 * The choice never looks at whether the data exists; that is left to the separate check.
 */
#include "game/data_folder.h"

#include <system_error>

namespace game {

namespace fs = std::filesystem;

fs::path DataFolderFor(const fs::path& executable, const fs::path& buildFolder,
                       const fs::path& buildTreeData) {
    const fs::path folder = executable.parent_path().lexically_normal();
    std::error_code ec;
    // The comparison of text comes first and needs no disk; `equivalent` then sees through links.
    // If it fails, it returns false and the installed path is taken.
    if (folder == buildFolder.lexically_normal() || fs::equivalent(folder, buildFolder, ec))
        return buildTreeData;
    return (folder / ".." / "share" / "brickball" / "data").lexically_normal();
}

std::string DefaultDataFolder(const fs::path& buildFolder) {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return BB_DEFAULT_DATA_DIR;
    return DataFolderFor(self, buildFolder, BB_DEFAULT_DATA_DIR).string();
}

std::string DataFolderProblem(const fs::path& folder) {
    std::error_code ec;
    const fs::file_status status = fs::status(folder, ec);
    if (!fs::exists(status)) {
        if (ec && ec != std::errc::no_such_file_or_directory)
            return "it cannot be read (" + ec.message() + ")";
        return "there is no such folder";
    }
    if (!fs::is_directory(status)) return "it is not a folder";
    // Opened only to learn whether it can be listed; no entry is read.
    const fs::directory_iterator scenes(folder / "scenes", ec);
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory)
        return "it has no scenes/ folder";
    if (ec) return "its scenes/ folder cannot be read (" + ec.message() + ")";
    return "";
}

}  // namespace game
