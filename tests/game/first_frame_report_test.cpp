// The first-frame report of the window: with BB_REPORT_FIRST_FRAME set, the real executable under
// Xvfb prints once on the terminal how long it took to show its first frame, in the form that
// bench/first_frame.sh reads, and keeps the line in its log file too; unset, neither has it.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "support/engine_fixture.h"

namespace {

std::string Slurp(const std::string& path) {
    std::ifstream f(path);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

int Count(const std::string& text, const std::string& fragment) {
    int n = 0;
    for (auto at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1))
        ++n;
    return n;
}

TEST(FirstFrameReportTest, ReachesTheTerminalAndTheLogFileOnlyWhenAsked) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xvfb-run is not installed";
    const std::string report = "first frame presented after ";
    // As bench/first_frame.sh reads it: the time from launch, then from main with each step.
    const std::regex form(
        R"(first frame presented after [0-9]+\.[0-9] ms \([0-9]+\.[0-9] ms from main:( [a-z_-]+ [0-9]+\.[0-9])+\))");
    for (const bool asked : {true, false}) {
        SCOPED_TRACE(asked ? "BB_REPORT_FIRST_FRAME=1" : "BB_REPORT_FIRST_FRAME unset");
        const testsupport::TempDir dir;
        const std::string out = dir.str() + "/out", err = dir.str() + "/err";
        const std::string cmd =
            std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u BB_REPORT_FIRST_FRAME ") +
            (asked ? "BB_REPORT_FIRST_FRAME=1 " : "") + "SDL_AUDIODRIVER=dummy XDG_DATA_HOME='" +
            dir.str() + "' xvfb-run -a '" + BB_BRICKBALL_EXE + "' --frames 2 </dev/null >'" + out +
            "' 2>'" + err + "'";
        const int status = std::system(cmd.c_str());
        const std::string terminal = Slurp(err);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << terminal;
        const std::string logFile = Slurp(dir.str() + "/brickball/logs/brickball.log");
        ASSERT_NE(logFile, "") << "the log file is written";
        EXPECT_EQ(Count(terminal, report), asked ? 1 : 0) << terminal;
        EXPECT_EQ(Count(logFile, report), asked ? 1 : 0) << logFile;
        EXPECT_EQ(Count(Slurp(out), report), 0);
        if (asked) {
            std::smatch m;
            EXPECT_TRUE(std::regex_search(terminal, m, form)) << terminal;
        }
    }
}

}  // namespace
