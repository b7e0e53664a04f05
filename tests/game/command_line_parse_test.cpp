// The command line read without starting the game: the options each line yields, the exit code
// and message of a bad line, the help and the version, and the command the no-display message
// names for each place the program runs from.
#include "game/command_line.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using game::CommandLine;
using game::ParseCommandLine;

// The tests pass this path as plain text. The help test expects it back unchanged in the footer,
// so changing it here changes both sides of that check.
const std::string kLog = "/home/p/.local/share/brickball/logs/brickball.log";

// Puts each argument in brackets, so an empty argument or a leading space stays visible in a
// failure message: {"--seed", " 5"} becomes "brickball [--seed] [ 5]".
std::string Show(const std::vector<std::string>& args) {
    std::string line = "brickball";
    for (const auto& a : args) line += " [" + a + "]";
    return line;
}

// The newlines are dropped, and one at the very end adds no extra element: "a\nb\n" gives two
// lines and empty text gives none. A blank line in the middle stays as an empty string. The exact
// line counts for bad lines, and the search for the end of the option list in the help, rely on
// this.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Each row pairs a command line with a predicate on the parsed options. A predicate looks only at
// the fields its row is about, so an unexpected change in another field goes unnoticed unless the
// row names it.
TEST(CommandLineParse, ValidLinesGiveTheirOptions) {
    const struct {
        std::vector<std::string> args;
        // Each lambda has a type of its own; std::function gives them a common one, so they can
        // sit in one array.
        std::function<bool(const CommandLine&)> holds;
        const char* what;
    } cases[] = {
        {{},
         [](const CommandLine& c) {
             // The -1 of frames and pauseAfter and the 0.0 of pace lie outside what their options
             // accept, so they can only mean that the option was not given. For frames and
             // pauseAfter, 0 is a real value: the row with --pause-after 0 expects 0, not -1.
             return c.scene == "game" && !c.sceneGiven && !c.headless && !c.autoplay &&
                    c.frames == -1 && c.seed == 1 && c.games == 1 && !c.gamesGiven &&
                    c.pace == 0.0 && c.lang.empty() && c.dataDir.empty() && !c.verbose &&
                    !c.hurry && c.pauseAfter == -1;
         },
         "the defaults"},
        {{"--headless", "--scene", "hello", "--frames", "0002", "--data", "/d", "--verbose"},
         [](const CommandLine& c) {
             // Leading zeros are allowed, so "0002" is read as 2.
             return c.headless && c.scene == "hello" && c.sceneGiven && c.frames == 2 &&
                    c.dataDir == "/d" && c.verbose;
         },
         "a headless scene"},
        {{"--headless", "--autoplay", "--seed", "4294967295", "--games", "1000000", "--pace",
          "0.5"},
         [](const CommandLine& c) {
             // 4294967295 is the largest 32-bit unsigned number and the top of the seed range; the
             // next number up is refused in the table of bad lines. The games count is at its
             // upper limit too. Comparing pace with == is exact because 0.5 has an exact binary
             // form.
             return c.headless && c.autoplay && c.seed == 4294967295u && c.games == 1000000 &&
                    c.gamesGiven && c.pace == 0.5;
         },
         "the terminal autoplay at its limits"},
        {{"--autoplay", "--seed=7", "--games=3", "--lang", "zh-Hans", "--overlays", "--system-lang",
          "en"},
         [](const CommandLine& c) {
             // This line mixes --seed=7 with --lang zh-Hans, so both ways of giving a value must
             // work side by side. The language is kept as it was typed, not turned into the short
             // form SC.
             return c.autoplay && !c.headless && c.seed == 7 && c.games == 3 &&
                    c.lang == "zh-Hans" && c.overlays && c.systemLang == "en";
         },
         "the window's autoplay, values after ="},
        {{"--autoplay", "--hurry", "--pause-after", "0"},
         [](const CommandLine& c) { return c.autoplay && c.hurry && c.pauseAfter == 0; },
         "the window's autoplay hurrying and pausing once"},
        {{"--screenshot", "/tmp/s.png", "--frames", "3", "--frames", "5"},
         [](const CommandLine& c) {
             return c.screenshotGiven && c.screenshot == "/tmp/s.png" && c.frames == 5;
         },
         "a repeated option keeps its last value"},
        {{"--headless", "--replay", "games/r.bbr"},
         [](const CommandLine& c) {
             // A replay must not switch autoplay on by itself; the table of bad lines refuses the
             // two together.
             return c.headless && c.replayFile == "games/r.bbr" && !c.autoplay && !c.daily;
         },
         "a replay checked headless"},
        {{"--autoplay", "--games", "2", "--record", "run.bbr", "--daily"},
         [](const CommandLine& c) {
             return c.autoplay && c.recordFile == "run.bbr" && c.daily && c.replayFile.empty();
         },
         "the autoplay recording today's board"},
        {{"--daily"},
         [](const CommandLine& c) { return c.daily && !c.autoplay; },
         "the player on today's board"},
        {{"--scene", "--headless"},
         [](const CommandLine& c) { return c.scene == "--headless" && !c.headless; },
         "a value is the next argument, whatever it looks like"},
    };
    for (const auto& c : cases) {
        // A predicate returns only true or false, so this trace is what tells which row failed.
        SCOPED_TRACE(Show(c.args) + ": " + c.what);
        const game::ParsedCommandLine p = ParseCommandLine(c.args, kLog);
        // This has to be an ASSERT, since the next check dereferences p.run. A failure here ends
        // the whole test, so the rows after it are not tried.
        ASSERT_TRUE(p.run.has_value()) << p.err;
        EXPECT_TRUE(c.holds(*p.run));
        EXPECT_EQ(p.err, "");
        EXPECT_EQ(p.out, "");
    }
}

// Rows marked with usage have a badly formed line: an unknown option, a stray argument, or a value
// that is missing or not wanted. Values out of range and options that do not go together get the
// message alone. The two rows that give both --frames and --seed a bad value, in opposite orders,
// require the message to be about whichever comes first on the line.
TEST(CommandLineParse, BadLinesExitWithCode2AndSayWhy) {
    const std::string usage = "run brickball --help for more";
    // A row that leaves out the last field gets usage = false and so expects exactly one line on
    // stderr.
    const struct {
        std::vector<std::string> args;
        std::string err;     // a fragment of the first line
        bool usage = false;  // the short usage follows
    } cases[] = {
        {{"--nosuch"}, "brickball: unknown option --nosuch", true},
        {{"--headless", "-x"}, "brickball: unknown option -x", true},
        {{"game"}, "brickball: unexpected argument game", true},
        {{"--headless=1"}, "brickball: --headless takes no value", true},
        {{"--autoplay", "--seed"}, "brickball: --seed needs a value", true},
        {{"--headless", "--autoplay", "--pace"}, "brickball: --pace needs a value", true},
        {{"--autoplay", "--seed", "-1"},
         R"(brickball: --seed expects a whole number from 0 to 4294967295, got "-1")"},
        {{"--autoplay", "--seed", " 5"},
         R"(--seed expects a whole number from 0 to 4294967295, got " 5")"},
        {{"--autoplay", "--seed", "4294967296"},
         "--seed expects a whole number from 0 to 4294967295"},
        {{"--autoplay", "--games", "0"},
         R"(--games expects a whole number from 1 to 1000000, got "0")"},
        {{"--frames", "3.0"}, R"(--frames expects a whole number from 0 to 100000000, got "3.0")"},
        {{"--frames", "x", "--seed", "y"}, "--frames expects"},
        {{"--seed", "y", "--frames", "x"}, "--seed expects"},
        {{"--headless", "--autoplay", "--pace", "-2"},
         R"(--pace expects a number above 0 and at most 1000, such as 1, 2 or 0.5, got "-2")"},
        {{"--lang", "fr"},
         "--lang expects EN or en (English); SC, zh, zh-CN, zh_CN or zh-Hans (Simplified "
         "Chinese), in any letter case, got \"fr\""},
        {{"--lang", ""}, R"(, got "")"},
        {{"--system-lang", "de"}, R"(--system-lang expects EN or en (English); SC, zh)"},
        {{"--headless", "--data", ""}, R"(brickball: --data expects a folder, got "")"},
        {{"--seed", "3"}, "brickball: --seed needs --autoplay"},
        {{"--headless", "--frames", "1", "--games", "2", "--seed", "1"},
         "--games needs --autoplay"},
        {{"--autoplay", "--pace", "2"}, "--pace needs --headless --autoplay"},
        {{"--headless", "--pace", "2"}, "--pace needs --headless --autoplay"},
        {{"--hurry=1"}, "brickball: --hurry takes no value", true},
        {{"--autoplay", "--pause-after", "-1"},
         R"(--pause-after expects a whole number from 0 to 1000000, got "-1")"},
        {{"--hurry"}, "brickball: --hurry needs --autoplay without --headless"},
        {{"--headless", "--autoplay", "--pause-after", "3"},
         "--pause-after needs --autoplay without --headless"},
        {{"--headless", "--autoplay", "--hurry"}, "--hurry needs --autoplay without --headless"},
        {{"--daily=1"}, "brickball: --daily takes no value", true},
        {{"--replay"}, "brickball: --replay needs a value", true},
        {{"--replay", ""}, R"(brickball: --replay expects a file, got "")"},
        {{"--autoplay", "--record", ""}, R"(brickball: --record expects a file, got "")"},
        {{"--headless", "--record", "r.bbr"}, "brickball: --record needs --autoplay"},
        {{"--replay", "r.bbr", "--autoplay"}, "--autoplay cannot go with --replay"},
        {{"--scene", "hello", "--replay", "r.bbr"}, "--scene cannot go with --replay"},
        {{"--replay", "r.bbr", "--daily"}, "--daily cannot go with --replay"},
        {{"--autoplay", "--daily", "--seed", "4"},
         "brickball: --seed cannot go with --daily (the date gives the seed)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c.args));
        const game::ParsedCommandLine p = ParseCommandLine(c.args, kLog);
        EXPECT_FALSE(p.run.has_value());
        EXPECT_EQ(p.exitCode, 2);
        EXPECT_EQ(p.out, "");
        const std::vector<std::string> lines = Lines(p.err);
        // The next check reads lines[0], so an empty message has to stop the test here.
        ASSERT_FALSE(lines.empty());
        // The fragment may stand anywhere in the line, which is why some rows leave out the
        // "brickball: " prefix or give only the end, such as the quoted value.
        EXPECT_NE(lines[0].find(c.err), std::string::npos) << p.err;
        if (c.usage) {
            // The short usage: one line after the message, never the whole help.
            ASSERT_EQ(lines.size(), 2u) << p.err;
            // rfind with position 0 can match only at the start of the string, so this is a prefix
            // test. The help test uses the same form.
            EXPECT_EQ(lines[1].rfind("usage: brickball ", 0), 0u) << p.err;
            EXPECT_NE(lines[1].find(usage), std::string::npos) << p.err;
        } else {
            // An exact count, so a line with two faults must not print two messages.
            EXPECT_EQ(lines.size(), 1u) << p.err;
        }
    }
}

TEST(CommandLineParse, HelpGivesEveryOptionOneLine) {
    for (const char* flag : {"--help", "-h"}) {
        // The flag stands between a valid option and an unknown one: help must win, with exit code
        // 0 and no complaint about --nosuch.
        const game::ParsedCommandLine p = ParseCommandLine({"--headless", flag, "--nosuch"}, kLog);
        EXPECT_FALSE(p.run.has_value());
        EXPECT_EQ(p.exitCode, 0);
        EXPECT_EQ(p.err, "");
        const std::vector<std::string> lines = Lines(p.out);
        // The entries include the value's placeholder as the help prints it. A new option is not
        // checked until it is added here.
        for (const char* option :
             {"--help",          "--version",     "--scene NAME",  "--lang L",
              "--system-lang L", "--headless",    "--frames N",    "--screenshot FILE",
              "--overlays",      "--data DIR",    "--autoplay",    "--seed N",
              "--games N",       "--pace P",      "--hurry",       "--pause-after N",
              "--verbose",       "--replay FILE", "--record FILE", "--daily"}) {
            SCOPED_TRACE(option);
            int found = 0;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const std::string& l = lines[i];
                const std::size_t at = l.find(option);
                // Keeps only the line that introduces the option: indented by two spaces, with
                // nothing before the option but characters from " -h,". In "  -h, --help" the
                // first other character is the e at index 9, after the option at 6, so the line
                // counts. In "  --hurry ... --autoplay" the u at index 5 comes before --autoplay,
                // so that mention is skipped.
                if (l.rfind("  ", 0) != 0 || at == std::string::npos ||
                    l.find_first_not_of(" -h,") < at)
                    continue;
                ++found;
                // The option's description is on its own line, and the next line is another
                // option or the end of the list.
                EXPECT_GT(l.size(), at + std::string(option).size() + 10) << l;
                // The check below reads the next line, so an option on the very last line of the
                // help fails here instead of reading past the end.
                ASSERT_LT(i + 1, lines.size());
                EXPECT_TRUE(lines[i + 1].empty() || lines[i + 1].rfind("  -", 0) == 0)
                    << lines[i + 1];
            }
            // Zero means the option is missing from the list, and two or more that it is listed
            // twice.
            EXPECT_EQ(found, 1) << p.out;
        }
        // size() counts bytes, so a character outside ASCII uses up more than one of the 100. The
        // log path in the footer counts as well.
        for (const std::string& l : lines) EXPECT_LE(l.size(), 100u) << l;
        // What the options leave to the footer: the log file, the exit codes.
        EXPECT_NE(
            p.out.find("The log file keeps every line (3 files of at most 1024 KiB):\n  " + kLog),
            std::string::npos)
            << p.out;
        EXPECT_NE(p.out.find("2 a bad command line"), std::string::npos) << p.out;
        EXPECT_NE(p.out.find("EN (en) or SC (zh, zh-CN, zh_CN, zh-Hans)"), std::string::npos);
        // The keys and pads, in the footer.
        for (const char* keys :
             {"Left/Right or A/D turn the aim, Space fires", "H hurries (>>), R recalls, Esc or P",
              "F11 full screen", "F12 saves a screenshot",
              "the left stick or the d-pad turns the aim, A fires, B recalls",
              "shoulder hurries, Start pauses"})
            EXPECT_NE(p.out.find(keys), std::string::npos) << keys;
    }
}

// The number goes before the last extension, so "/tmp/a.b.bbr" becomes "/tmp/a.b-2.bbr". A dot in
// a folder name is no extension, as in "d.x/run", and neither is the dot that starts a name, so
// ".bbr" becomes ".bbr-1".
TEST(CommandLineParse, RecordFilesOfSeveralGamesGetTheGameNumber) {
    const struct {
        const char* file;
        // The game number counts from 1. A games count of 1 keeps the name as given, while a count
        // of 0 adds the number just as several games do.
        int game, games;
        const char* expected;
    } cases[] = {
        {"run.bbr", 1, 1, "run.bbr"},     {"run.bbr", 1, 3, "run-1.bbr"},
        {"run.bbr", 3, 3, "run-3.bbr"},   {"run", 2, 2, "run-2"},
        {"d.x/run", 12, 0, "d.x/run-12"}, {"/tmp/a.b.bbr", 2, 0, "/tmp/a.b-2.bbr"},
        {".bbr", 1, 2, ".bbr-1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(game::RecordFileForGame(c.file, c.game, c.games), c.expected)
            << c.file << " " << c.game << "/" << c.games;
}

TEST(CommandLineParse, VersionIsTheProjectVersion) {
    const game::ParsedCommandLine p = ParseCommandLine({"--version"}, kLog);
    EXPECT_FALSE(p.run.has_value());
    EXPECT_EQ(p.exitCode, 0);
    EXPECT_EQ(p.out, std::string("brickball ") + BB_VERSION + "\n");
    EXPECT_EQ(p.err, "");
    // Without this, an empty BB_VERSION could still pass the comparison above, as both sides would
    // be empty after the program's name.
    EXPECT_STRNE(BB_VERSION, "");
}

// The short command is expected when the program was started by bare name or its folder is on the
// PATH, even with a trailing slash there. Otherwise a program in the project's build folder gets
// scripts/play plus its full path, and one elsewhere its full path alone. The relative PATH entry
// "bin" must not count as /opt/bb/bin.
TEST(CommandLineParse, TheNoDisplayHintNamesACommandThatWorksFromWhereTheProgramIs) {
    const std::string installed = "`brickball --headless --autoplay`";
    const struct {
        const char* exe;
        const char* argv0;
        const char* path;
        std::string hint;
    } cases[] = {
        {"/work/c/build/release/game/brickball", "build/release/game/brickball", "/usr/bin:/bin",
         "`scripts/play --headless --autoplay` in /work/c (or "
         "`/work/c/build/release/game/brickball --headless --autoplay`)"},
        // scripts/play starts the build folder's program by its path.
        {"/work/c/build/release/game/brickball", "/work/c/build/release/game/brickball", "",
         "`scripts/play --headless --autoplay` in /work/c (or "
         "`/work/c/build/release/game/brickball --headless --autoplay`)"},
        {"/usr/bin/brickball", "brickball", "/usr/local/bin:/usr/bin:/bin", installed},
        {"/usr/local/bin/brickball", "/usr/local/bin/brickball", "/usr/bin:/usr/local/bin/",
         installed},
        {"/home/p/.local/bin/brickball", "/home/p/.local/bin/brickball", "/usr/bin:/bin",
         "`/home/p/.local/bin/brickball --headless --autoplay`"},
        {"/opt/bb/bin/brickball", "./brickball", "bin:/usr/bin",
         "`/opt/bb/bin/brickball --headless --autoplay`"},
        // Found on the PATH by name, wherever it lives.
        {"/work/c/build/release/game/brickball", "brickball", "/home/p/bin", installed},
    };
    for (const auto& c : cases) {
        // Some rows differ only in how the program was started or in the PATH, so the trace shows
        // all three inputs.
        SCOPED_TRACE(std::string(c.exe) + " as " + c.argv0 + " with PATH=" + c.path);
        // The project folder is passed with a trailing slash, yet the expected hints name it as
        // /work/c without one.
        EXPECT_EQ(game::HeadlessCommandHint(c.exe, c.argv0, c.path, "/work/c/"), c.hint);
    }
}

}  // namespace
