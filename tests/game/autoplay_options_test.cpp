// The executable's autoplay and language options, run as a child process without a display:
// their value errors, what they need, and the language names the command line takes.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/engine_fixture.h"

namespace {

struct Outcome {
    int code = -1;
    std::string out, err;
};

class AutoplayOptionsTest : public ::testing::Test {
  protected:
    /// Runs the game with `args` (each quoted for the shell) in a settings folder of its own,
    /// with SDL's dummy video driver, so no window opens, or under `xvfb-run -a`.
    Outcome Run(const std::vector<std::string>& args, bool underXvfb = false) {
        std::string cmd = std::string("env -u DISPLAY -u WAYLAND_DISPLAY ") +
                          (underXvfb ? "" : "SDL_VIDEODRIVER=dummy ") +
                          "SDL_AUDIODRIVER=dummy XDG_DATA_HOME='" + dir_.str() + "' " +
                          (underXvfb ? "xvfb-run -a '" : "'") + BB_BRICKBALL_EXE + "'";
        for (const std::string& a : args) cmd += " '" + a + "'";
        const std::string out = dir_.str() + "/out", err = dir_.str() + "/err";
        cmd += " </dev/null >'" + out + "' 2>'" + err + "'";
        Outcome o;
        const int status = std::system(cmd.c_str());
        o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        o.out = Slurp(out);
        o.err = Slurp(err);
        return o;
    }
    static std::string Slurp(const std::string& path) {
        std::ifstream f(path);
        std::ostringstream s;
        s << f.rdbuf();
        return s.str();
    }
    testsupport::TempDir dir_;
};

TEST_F(AutoplayOptionsTest, ValueErrorsAndOptionsThatNeedTheAutoplay) {
    const std::string pace =
        "--pace expects a number above 0 and at most 1000, such as 1, 2 or "
        "0.5, got ";
    const std::string lang =
        "--lang expects EN or en (English); SC, zh, zh-CN, zh_CN or zh-Hans "
        "(Simplified Chinese), in any letter case, got ";
    const struct {
        std::vector<std::string> args;
        int code;
        std::string err;
    } cases[] = {
        {{"--headless", "--autoplay", "--pace", "0"}, 2, pace + "\"0\""},
        {{"--headless", "--autoplay", "--pace", "-2"}, 2, pace + "\"-2\""},
        {{"--headless", "--autoplay", "--pace", "fast"}, 2, pace + "\"fast\""},
        {{"--headless", "--autoplay", "--pace", "1e3"}, 2, pace + "\"1e3\""},
        {{"--headless", "--autoplay", "--pace", ""}, 2, pace + "\"\""},
        {{"--headless", "--autoplay", "--pace"}, 2, "--pace needs a value"},
        {{"--autoplay", "--pace", "2"}, 2, "--pace needs --headless --autoplay"},
        {{"--headless", "--pace", "2"}, 2, "--pace needs --headless --autoplay"},
        {{"--seed", "3"}, 2, "--seed needs --autoplay"},
        {{"--headless", "--games", "2"}, 2, "--games needs --autoplay"},
        {{"--headless", "--frames", "1", "--games", "2", "--seed", "1"},
         2,
         "--games needs --autoplay"},
        {{"--lang", "fr"}, 2, lang + "\"fr\""},
        {{"--lang", "zh-TW"}, 2, lang + "\"zh-TW\""},
        {{"--lang", ""}, 2, lang + "\"\""},
        // The window's autoplay without a display says so.
        {{"--autoplay", "--games", "2"}, 1, "no display available"},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += " [" + a + "]";
        SCOPED_TRACE("brickball" + line);
        const Outcome o = Run(c.args);
        EXPECT_EQ(o.code, c.code) << o.err;
        EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
    }
}

TEST_F(AutoplayOptionsTest, LanguageNamesInAnyCaseRunTheGame) {
    for (const char* name : {"sc", "Sc", "EN", "en", "zh", "zh-CN", "zh_CN", "zh-Hans"}) {
        SCOPED_TRACE(name);
        const Outcome o = Run({"--headless", "--frames", "1", "--lang", name});
        EXPECT_EQ(o.code, 0) << o.err;
    }
}

// Paced, the terminal autoplay prints what it prints unpaced (a short game at a high pace).
TEST_F(AutoplayOptionsTest, APacedRunPrintsTheSameGames) {
    const Outcome fast = Run({"--headless", "--autoplay", "--seed", "8"});
    const Outcome paced = Run({"--headless", "--autoplay", "--seed", "8", "--pace", "100"});
    EXPECT_EQ(fast.code, 0) << fast.err;
    EXPECT_EQ(paced.code, 0) << paced.err;
    EXPECT_NE(fast.out.find("game 1 seed 8: score "), std::string::npos) << fast.out;
    EXPECT_EQ(paced.out, fast.out);
}

// Under a display the window's bot plays and the window closes after its frames, with the
// player's stored settings untouched.
TEST_F(AutoplayOptionsTest, TheWindowsAutoplayRunsUnderXvfb) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xvfb-run is not installed";
    const std::string shot = dir_.str() + "/shot.png";
    const Outcome o =
        Run({"--autoplay", "--seed", "3", "--frames", "150", "--screenshot", shot}, true);
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_TRUE(std::ifstream(shot).good());
    std::ifstream settings(dir_.str() + "/brickball/settings.db");
    EXPECT_FALSE(settings.good());
}

}  // namespace
