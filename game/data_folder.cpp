/*
 * Locates the game's data by testing a path relative to the program's own location, with a
 * compiled-in folder as the fallback.
 */
#include "game/data_folder.h"

#include <system_error>

namespace game {

std::filesystem::path DataFolderFor(const std::filesystem::path& executable,
                                    const std::filesystem::path& buildTreeData) {
    namespace fs = std::filesystem;
    // For /opt/x/bin/brickball this gives /opt/x/share/brickball/data; the ".." is folded as text,
    // without reading the disk.
    const fs::path installed =
        (executable.parent_path() / ".." / "share" / "brickball" / "data").lexically_normal();
    std::error_code ec;
    // With an error_code a missing folder yields false instead of throwing.
    if (fs::is_directory(installed / "scenes", ec)) return installed;
    return buildTreeData;
}

std::string DefaultDataFolder() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return BB_DEFAULT_DATA_DIR;
    return DataFolderFor(self, BB_DEFAULT_DATA_DIR).string();
}

}  // namespace game
