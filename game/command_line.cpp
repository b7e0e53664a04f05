/*
 * Turns the argument list into checked run options, or into a message with an exit code, and picks
 * the command to suggest where there is no display. CLI11 splits the line and fills the texts and
 * flags; the numbers stay text until the parse is over. The stages then run in a fixed order:
 * leftovers, single values, combinations of options, and the first failure returns at once. A
 * filled `run` in the result therefore means that every stage passed.
 */
#include "game/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <memory>
#include <system_error>

#include "engine/logfile/log_file.h"
#include "localization/multi_language_manager.h"

#ifndef BB_VERSION
// Has to be a string literal, as it is joined to its neighbours by literal concatenation below.
#define BB_VERSION "unknown"
#endif

namespace game {
namespace {

/// The modes and what each takes, as the help's usage lines show them.
constexpr const char* kModes =
    "usage: brickball [--scene NAME] [--lang L] [--overlays] [--frames N] [--screenshot FILE]\n"
    "       brickball --headless [--scene NAME] [--lang L] [--frames N]\n"
    "       brickball --autoplay [--seed N] [--games N] [--hurry] [--pause-after N]\n"
    "                 [--lang L] [--frames N] [--screenshot FILE] [--record FILE]\n"
    "       brickball --headless --autoplay [--seed N] [--games N] [--pace P] [--record FILE]\n"
    "       brickball [--headless] --replay FILE\n"
    "       every mode takes --data DIR and --verbose; --daily takes the place of --seed\n";

/// The short usage that follows a bad command line.
constexpr const char* kShortUsage =
    "usage: brickball [--headless] [--autoplay] [--scene NAME] [--lang L] [options]; run "
    "brickball --help for more\n";

/// Prints the modes in place of CLI11's one-line usage.
class HelpFormatter : public CLI::Formatter {
  public:
    std::string make_usage(const CLI::App*, std::string) const override { return kModes; }
};

/// A number written as decimal digits only (no sign, space or other character) in [lo, hi], or
/// nullopt. None of the options takes a negative.
std::optional<unsigned long long> WholeNumber(const std::string& text, unsigned long long lo,
                                              unsigned long long hi) {
    // `all_of` is true for an empty text, so emptiness is tested on its own.
    const bool digits = !text.empty() && std::all_of(text.begin(), text.end(),
                                                     [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) return std::nullopt;
    unsigned long long v = 0;
    const char* end = text.data() + text.size();
    // A number too long for 64 bits comes back as an error in `ec` instead of wrapping. With hi =
    // 4294967295, the text "4294967296" parses well and is then refused by the range test; "007"
    // gives 7.
    const auto [ptr, ec] = std::from_chars(text.data(), end, v, 10);
    if (ec != std::errc() || ptr != end || v < lo || v > hi) return std::nullopt;
    return v;
}

// Leaves `run` empty, which tells the caller that there is nothing to start. Mistakes in the
// line's form get the short usage appended by the caller; bad values and combinations go out with
// the message alone.
ParsedCommandLine Fail(std::string message) {
    ParsedCommandLine p;
    p.exitCode = 2;
    p.err = "brickball: " + std::move(message) + "\n";
    return p;
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args,
                                   const std::string& logFile) {
    CommandLine cl;
    // Kept as text so that WholeNumber and ParsePace decide what a number is and the message can
    // quote exactly what was typed.
    std::string frames, seed, games, pace, pauseAfter;

    CLI::App app("Brickball " BB_VERSION ": a portrait brick-and-ball game.", "brickball");
    app.formatter(std::make_shared<HelpFormatter>());
    app.get_formatter()->column_width(22);
    // Repeating an option keeps its last value; anything the options do not name is reported
    // below, with the short usage.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // Without this the parse itself would throw on an unknown argument, and the check of
    // `app.remaining()` below would never see it.
    app.allow_extras();
    app.set_help_flag("-h,--help", "print this help and exit");
    app.set_version_flag("--version", "brickball " BB_VERSION,
                         "print the version (brickball " BB_VERSION ") and exit");
    // CLI11 copies the option defaults into an option when it is added, so the TakeLast policy has
    // to be set before this first one.
    app.add_option("--scene", cl.scene,
                   "a scene of the data folder's scenes/ (default: game); a wrong name lists them")
        ->type_name("NAME");
    app.add_option("--lang", cl.lang,
                   "labels in EN (en) or SC (zh, zh-CN, zh_CN, zh-Hans), any letter case")
        ->type_name("L");
    app.add_option("--system-lang", cl.systemLang,
                   "labels in L where the player chose none (the page passes the "
                   "browser's)")
        ->type_name("L");
    // With the override disabled, `--headless=false` raises ArgumentMismatch, which the handler
    // below words anew. The same holds for the other flags.
    app.add_flag("--headless", cl.headless,
                 "no window, a virtual clock; with --autoplay the board prints every round")
        ->disable_flag_override();
    app.add_option("--frames", frames,
                   "frames to run (headless default: 600; window: until closed)")
        ->type_name("N");
    app.add_option("--screenshot", cl.screenshot,
                   "save the window's last frame as PNG on close (checked before it opens)")
        ->type_name("FILE");
    app.add_flag("--overlays", cl.overlays,
                 "show the frame-rate overlays; key F12 saves a screenshot")
        ->disable_flag_override();
    app.add_option("--data", cl.dataDir,
                   "data folder (default: the installed one, or the checkout's in a build)")
        ->type_name("DIR");
    app.add_flag("--autoplay", cl.autoplay,
                 "a bot plays whole games, its scores kept apart; a key or touch takes over")
        ->disable_flag_override();
    app.add_option("--seed", seed, "seed of the first autoplay game (default: 1); game i: N + i")
        ->type_name("N");
    app.add_option("--games", games,
                   "autoplay games (default: 1 in the terminal, endless in a window)")
        ->type_name("N");
    app.add_option("--pace", pace,
                   "terminal autoplay at P times real time, e.g. 1, 2, 0.5 (default: flat out)")
        ->type_name("P");
    app.add_flag("--hurry", cl.hurry,
                 "window autoplay: the bot hurries every shot with >> (x2, then x3)")
        ->disable_flag_override();
    app.add_option("--pause-after", pauseAfter,
                   "window autoplay: the bot opens the pause panel once, after N shots, for 2 s")
        ->type_name("N");
    app.add_option("--replay", cl.replayFile,
                   "play a recorded game at real time (--headless: check it at full speed)")
        ->type_name("FILE");
    app.add_option("--record", cl.recordFile,
                   "autoplay: write each game to FILE (several games: FILE-1, FILE-2, ...)")
        ->type_name("FILE");
    app.add_flag("--daily", cl.daily, "today's board: the seed comes from the date (UTC)")
        ->disable_flag_override();
    app.add_flag("--verbose", cl.verbose, "every log line on the terminal, not only warnings")
        ->disable_flag_override();
    // Default options, read only for the limits that the help's footer states, so the text follows
    // them when they change.
    const eng::LogFile::Options log;
    app.footer(
        "Playing: drag on the board to aim and release to fire, or, with tap aiming (the\n"
        "settings' Aiming: Tap), tap to set the aim and press Fire.\n"
        "Keys: Left/Right or A/D turn the aim, Space fires (shows the aim first when it is\n"
        "hidden), H hurries (>>), R recalls, Esc or P pauses and resumes, F11 full screen,\n"
        "F12 saves a screenshot (with --overlays).\n"
        "Game pads: the left stick or the d-pad turns the aim, A fires, B recalls, the right\n"
        "shoulder hurries, Start pauses and resumes; pads may be plugged in at any time.\n"
        "Numbers are decimal digits only (P may have one decimal point).\n"
        "Exit codes: 0 done, 1 the run failed, 2 a bad command line.\n"
        "The log file keeps every line (" +
        std::to_string(log.maxFiles) + " files of at most " +
        std::to_string(log.maxFileBytes / 1024) + " KiB):\n  " + logFile);

    // CLI11 takes a vector of arguments last one first and pops them from its back. In the plain
    // order, `--frames 10` would be read as `10 --frames`.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        // The help, version and mismatch exceptions all derive from ParseError, so their handlers
        // have to stand before the general one; otherwise `--help` would end with exit code 2.
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        ParsedCommandLine p;
        p.out = app.help();
        return p;
    } catch (const CLI::CallForVersion& e) {
        ParsedCommandLine p;
        p.out = std::string(e.what()) + "\n";
        return p;
    } catch (const CLI::ArgumentMismatch& e) {
        // An option that takes a value only runs short of one at the end of the line.
        const bool last = !args.empty() && args.back().rfind("--", 0) == 0 &&
                          app.get_option_no_throw(args.back()) != nullptr;
        // For `--autoplay --seed` the last argument is a known option, so the message reads
        // "--seed needs a value". In other cases CLI11's own text stands unless the loop below
        // replaces it.
        std::string why = last ? args.back() + " needs a value" : std::string(e.what());
        for (const std::string& a : args) {
            // Without a '=' the whole argument is the name and the sizes are equal, so only
            // `--flag=value` forms pass the size test. The names compared are the flags added
            // above; a new flag has to be listed here too to get this wording.
            const std::string name = a.substr(0, a.find('='));
            if (name.size() < a.size() &&
                (name == "--headless" || name == "--overlays" || name == "--autoplay" ||
                 name == "--verbose" || name == "--hurry" || name == "--daily"))
                why = name + " takes no value";
        }
        ParsedCommandLine p = Fail(why);
        p.err += kShortUsage;
        return p;
    } catch (const CLI::ParseError& e) {
        ParsedCommandLine p = Fail(e.what());
        p.err += kShortUsage;
        return p;
    }
    // Only the first leftover is named. A lone "-" counts as an argument, not an option, hence the
    // size test.
    if (const std::vector<std::string> extra = app.remaining(); !extra.empty()) {
        const std::string& a = extra.front();
        ParsedCommandLine p =
            Fail((a.size() > 1 && a[0] == '-' ? "unknown option " : "unexpected argument ") + a);
        p.err += kShortUsage;
        return p;
    }

    // The values, checked in the order they were given; the first bad one is named.
    std::vector<std::string> given;
    // An option given twice is in the parse order twice. `--seed 1 --games 2 --seed 3` leaves
    // --seed and --games here, with "3" as the seed's text.
    for (const CLI::Option* o : app.parse_order())
        if (std::find(given.begin(), given.end(), o->get_name()) == given.end())
            given.push_back(o->get_name());
    // The limits passed here have to be those passed to WholeNumber, or the message would state a
    // range that is not the one enforced.
    const auto range = [](const std::string& option, const std::string& text, unsigned long long lo,
                          unsigned long long hi) {
        return Fail(option + " expects a whole number from " + std::to_string(lo) + " to " +
                    std::to_string(hi) + ", got \"" + text + "\"");
    };
    // Only options that were given are checked, so defaults outside the ranges, such as -1 frames,
    // stay as they are.
    for (const std::string& name : given) {
        if (name == "--frames") {
            const auto v = WholeNumber(frames, 0, 100000000);
            if (!v) return range(name, frames, 0, 100000000);
            cl.frames = static_cast<int>(*v);
        } else if (name == "--seed") {
            // The upper limit is the largest 32-bit unsigned value, so the cast below loses
            // nothing.
            const auto v = WholeNumber(seed, 0, 4294967295ULL);
            if (!v) return range(name, seed, 0, 4294967295ULL);
            cl.seed = static_cast<uint32_t>(*v);
        } else if (name == "--games") {
            const auto v = WholeNumber(games, 1, 1000000);
            if (!v) return range(name, games, 1, 1000000);
            cl.games = static_cast<int>(*v);
            // Tells a typed `--games 1` from the default of 1, which matters because a window's
            // autoplay is endless by default.
            cl.gamesGiven = true;
        } else if (name == "--pause-after") {
            const auto v = WholeNumber(pauseAfter, 0, 1000000);
            if (!v) return range(name, pauseAfter, 0, 1000000);
            cl.pauseAfter = static_cast<int>(*v);
        } else if (name == "--pace") {
            const std::optional<double> v = ParsePace(pace);
            if (!v)
                return Fail(
                    "--pace expects a number above 0 and at most 1000, such as 1, 2 or 0.5, "
                    "got \"" +
                    pace + "\"");
            cl.pace = *v;
        } else if (name == "--lang" || name == "--system-lang") {
            // The name is only checked here; `cl` keeps the text as it was typed.
            const std::string& value = name == "--lang" ? cl.lang : cl.systemLang;
            if (!LanguageFromName(value))
                return Fail(name + " expects " + kLanguageNamesAccepted + ", got \"" + value +
                            "\"");
        } else if (name == "--data") {
            // An empty folder name is a slip (an unset shell variable), never the default.
            if (cl.dataDir.empty()) return Fail("--data expects a folder, got \"\"");
        } else if (name == "--replay" || name == "--record") {
            const std::string& file = name == "--replay" ? cl.replayFile : cl.recordFile;
            // An empty name also stands for "no replay" and "no recording", so letting one through
            // would quietly drop the option.
            if (file.empty()) return Fail(name + " expects a file, got \"\"");
        } else if (name == "--scene") {
            cl.sceneGiven = true;
        } else if (name == "--screenshot") {
            // The file name is not checked here, and the flag tells an empty name from an option
            // that was not given.
            cl.screenshotGiven = true;
        }
    }

    // Options that only a mode reads are refused in the others, the first one given named.
    const bool replaying = !cl.replayFile.empty();
    // A second pass, because a mode may be named after the options that need it: `--seed 5
    // --autoplay` is fine. It also means that a bad value is reported before a bad combination.
    for (const std::string& name : given) {
        if ((name == "--seed" || name == "--games" || name == "--record") && !cl.autoplay)
            return Fail(name + " needs --autoplay");
        // --record needs no mention here: it requires --autoplay, which is itself refused beside
        // --replay.
        if (replaying && (name == "--autoplay" || name == "--scene" || name == "--daily"))
            return Fail(name + " cannot go with --replay (the replay names its game)");
        if (name == "--seed" && cl.daily)
            return Fail("--seed cannot go with --daily (the date gives the seed)");
        if ((name == "--hurry" || name == "--pause-after") && !(cl.autoplay && !cl.headless))
            return Fail(name + " needs --autoplay without --headless");
    }
    if (std::find(given.begin(), given.end(), "--pace") != given.end() &&
        !(cl.autoplay && cl.headless))
        return Fail("--pace needs --headless --autoplay");
    ParsedCommandLine p;
    p.run = std::move(cl);
    return p;
}

std::string RecordFileForGame(const std::string& file, int game, int games) {
    // An endless run passes 0 and so gets numbered files, like a run of several games.
    if (games == 1) return file;
    const std::filesystem::path path(file);
    const std::string ext = path.extension().string();
    const std::string suffix = "-" + std::to_string(game);
    if (ext.empty()) return file + suffix;
    // Cuts the extension off the text and puts it back after the number. For game 3,
    // "runs.d/day.bbr" keeps its first 14 - 4 = 10 characters and becomes "runs.d/day-3.bbr". The
    // dot in a folder's name does not count, so "runs.d/day" has no extension and becomes
    // "runs.d/day-3".
    return file.substr(0, file.size() - ext.size()) + suffix + ext;
}

std::string HeadlessCommandHint(const std::filesystem::path& executable, std::string_view argv0,
                                std::string_view pathVariable,
                                const std::filesystem::path& checkout) {
    namespace fs = std::filesystem;
    const std::string installed = "`brickball --headless --autoplay`";
    // A name without a slash was looked up by the shell, so the same short name works again. An
    // empty `argv0` proves nothing and goes on to the checks of the path.
    if (!argv0.empty() && argv0.find('/') == std::string_view::npos) return installed;
    const fs::path exe = executable.lexically_normal();
    const fs::path folder = exe.parent_path();
    const std::string own = "`" + exe.string() + " --headless --autoplay`";
    if (folder.filename() == "bin") {
        // The shell finds the program by its name when its folder is on the PATH.
        for (std::size_t start = 0; start <= pathVariable.size();) {
            std::size_t end = pathVariable.find(':', start);
            if (end == std::string_view::npos) end = pathVariable.size();
            const fs::path entry(std::string(pathVariable.substr(start, end - start)));
            // Appending an empty name gives both sides one trailing slash, so "/usr/bin" and
            // "/usr/bin/" match. Relative and empty entries are skipped, as they depend on the
            // current folder. The comparison is of text only: an entry that reaches the folder
            // through a link does not match, and the program's own path is given instead. The file
            // name must be the one that the hint tells the user to type.
            if (entry.is_absolute() &&
                (entry.lexically_normal() / "").string() == (folder / "").string() &&
                exe.filename() == "brickball")
                return installed;
            start = end + 1;
        }
        return own;
    }
    fs::path root = checkout.lexically_normal();
    // A checkout written as "/src/game/" has an empty file name, and its parent path is
    // "/src/game". The second test leaves a bare "/" alone.
    if (root.filename().empty() && root.has_relative_path()) root = root.parent_path();
    return "`scripts/play --headless --autoplay` in " + root.string() + " (or " + own + ")";
}

}  // namespace game
