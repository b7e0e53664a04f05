// The executable's command line: what a run is asked to do, read from its arguments without
// starting anything, and the one-line hint that names the command that runs without a display.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/autoplay.h"

namespace game {

/// What the command line asks for. Every value has passed its check; the scene name is checked
/// against the data folder later, once the data folder is known.
struct CommandLine {
    std::string scene = "game";
    bool sceneGiven = false;
    std::string dataDir;     ///< empty: the default data folder
    std::string lang;        ///< empty: the stored or the system language
    std::string systemLang;  ///< the system's language, taken where none is stored; empty: none
    std::string screenshot;
    bool screenshotGiven = false;
    int frames = -1;  ///< -1: the mode's default
    bool headless = false, overlays = false, autoplay = false, verbose = false;
    uint32_t seed = 1;
    int games = 1;
    bool gamesGiven = false;
    double pace = 0.0;  ///< 0: as fast as it can (terminal autoplay only)
    // The window's autoplay only (see game::WindowAutoplay::Options).
    bool hurry = false;
    int pauseAfter = -1;  ///< -1: the bot never opens the pause panel
    // Recorded games (replay/replay.h).
    std::string replayFile;  ///< empty: no replay; checked to exist and decode by the caller
    std::string recordFile;  ///< empty: the autoplay's games are not written
    bool daily = false;      ///< today's board: the seed comes from the UTC date
};

/// The file that `--record FILE` writes game `game` (1 = the first) of a run of `games` games
/// into (0: endless): FILE itself for a run of one game, and otherwise FILE with "-<game>"
/// before its extension (`run.bbr`: `run-1.bbr`, `run-2.bbr`, ...; `run`: `run-1`, ...).
std::string RecordFileForGame(const std::string& file, int game, int games);

/// The outcome of reading a command line: the run's options, or the text to print and the exit
/// code when the line asks for none (0 after --help or --version, 2 for a bad line).
struct ParsedCommandLine {
    std::optional<CommandLine> run;
    int exitCode = 0;
    std::string out;  ///< for stdout (help, version)
    std::string err;  ///< for stderr (what is wrong, and the short usage)
};

/// Reads `args` (argv without the program name). `logFile` is the log file's path, which the
/// help names. Writes nothing and never exits.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args,
                                   const std::string& logFile);

/// The command that plays in the terminal, for the message that says there is no display:
/// `brickball --headless --autoplay` when the shell finds the program by that name (`argv0`
/// without a slash, or `executable` in a bin/ folder listed in `pathVariable`); for a program
/// in another bin/ folder (an installed one off the PATH), its own path; for a program in a
/// build folder, `scripts/play --headless --autoplay` in `checkout`, or the program's path.
std::string HeadlessCommandHint(const std::filesystem::path& executable, std::string_view argv0,
                                std::string_view pathVariable,
                                const std::filesystem::path& checkout);

}  // namespace game
