// Which data folder the game reads when no --data is given: an installed program reads the data
// installed beside it (`<prefix>/share/brickball/data`), a program in its build folder the
// checkout's data, and --data overrides both. The runs start a copy of the real executable placed
// in a prefix of its own, from a working folder outside the checkout.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "game/data_folder.h"
#include "support/engine_fixture.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int code = -1;
    std::string out;  // stdout and stderr
};

class DataFolderTest : public ::testing::Test {
  protected:
    DataFolderTest() {
        // A prefix like the one `cmake --install` makes: the program in bin/, the data in
        // share/brickball/data with one scene that the checkout's data does not have.
        fs::create_directories(prefix() / "bin");
        fs::copy_file(BB_BRICKBALL_EXE, program());
        fs::create_directories(prefix() / "share" / "brickball");
        fs::copy(BB_DEFAULT_DATA_DIR, installedData(), fs::copy_options::recursive);
        fs::copy_file(installedData() / "scenes" / "hello.json",
                      installedData() / "scenes" / "installed_only.json");
        fs::create_directories(dir_.path() / "elsewhere");
    }

    fs::path prefix() const { return dir_.path() / "prefix"; }
    fs::path program() const { return prefix() / "bin" / "brickball"; }
    fs::path installedData() const { return prefix() / "share" / "brickball" / "data"; }

    /// Runs `exe` with `args` from a folder outside the checkout, with a user folder of its own.
    Outcome Run(const fs::path& exe, const std::string& args) const {
        const fs::path log = dir_.path() / "run.log";
        const fs::path supp =
            fs::path(BB_DEFAULT_DATA_DIR).parent_path() / "scripts" / "sanitizer" / "lsan.supp";
        std::string env = "XDG_DATA_HOME='" + (dir_.path() / "user").string() + "' ";
        if (!std::getenv("LSAN_OPTIONS") && fs::exists(supp))
            env += "LSAN_OPTIONS=suppressions='" + supp.string() + "' ";
        const std::string cmd = "cd '" + (dir_.path() / "elsewhere").string() + "' && " + env +
                                "timeout -k 5 120 '" + exe.string() + "' " + args + " > '" +
                                log.string() + "' 2>&1";
        const int status = std::system(cmd.c_str());
        Outcome o;
        o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream in(log);
        std::ostringstream s;
        s << in.rdbuf();
        o.out = s.str();
        return o;
    }

    testsupport::TempDir dir_;
};

TEST_F(DataFolderTest, TheProgramReadsTheDataOfWhereItRuns) {
    struct Case {
        std::string what;
        fs::path exe;
        std::string args;
        int code;
        std::string said;
    };
    const std::string scene = " --headless --frames 3 --scene installed_only";
    const std::vector<Case> cases{
        {"installed: the data beside it", program(), scene, 0,
         "ran 3 frames of scene \"installed_only\""},
        {"build folder: the checkout's data", BB_BRICKBALL_EXE, scene, 2,
         "unknown scene \"installed_only\""},
        {"--data overrides the installed data", program(),
         scene + " --data '" + std::string(BB_DEFAULT_DATA_DIR) + "'", 2,
         "unknown scene \"installed_only\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = Run(c.exe, c.args);
        EXPECT_EQ(o.code, c.code) << o.out;
        EXPECT_NE(o.out.find(c.said), std::string::npos) << o.out;
    }
}

TEST_F(DataFolderTest, OnlyTheProgramInItsBuildFolderReadsTheCheckout) {
    const fs::path build = dir_.path() / "build" / "game";
    fs::create_directories(build);
    const fs::path checkout = "/checkout/data";
    EXPECT_EQ(game::DataFolderFor(build / "brickball", build, checkout), checkout);
    EXPECT_EQ(game::DataFolderFor(build / "." / "brickball", build, checkout), checkout);
    // The build folder reached through a link is the same folder.
    fs::create_symlink(dir_.path() / "build", dir_.path() / "link");
    EXPECT_EQ(game::DataFolderFor(dir_.path() / "link" / "game" / "brickball", build, checkout),
              checkout);
    // Installed: its own data, whatever state that is in; never the checkout's.
    EXPECT_EQ(game::DataFolderFor(program(), build, checkout), installedData());
    fs::remove_all(installedData() / "scenes");
    EXPECT_EQ(game::DataFolderFor(program(), build, checkout), installedData());
    fs::remove_all(installedData());
    EXPECT_EQ(game::DataFolderFor(program(), build, checkout), installedData());
    EXPECT_EQ(game::DataFolderFor(dir_.path() / "elsewhere" / "brickball", build, checkout),
              dir_.path() / "share" / "brickball" / "data");
}

TEST_F(DataFolderTest, AFolderWithoutScenesIsNoDataFolder) {
    const fs::path file = dir_.path() / "a-file";
    std::ofstream(file) << "x";
    fs::create_directories(dir_.path() / "empty");
    const struct {
        fs::path folder;
        std::string why;  // empty: a data folder
    } cases[] = {
        {installedData(), ""},
        {dir_.path() / "nothing-here", "there is no such folder"},
        {file, "it is not a folder"},
        {dir_.path() / "empty", "it has no scenes/ folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.string());
        EXPECT_EQ(game::DataFolderProblem(c.folder), c.why);
    }
}

TEST_F(DataFolderTest, AnInstalledProgramWithoutItsDataSaysWhereItLooked) {
    const std::string checkout = fs::path(BB_DEFAULT_DATA_DIR).lexically_normal().string();
    const struct {
        const char* what;
        std::function<void()> harm;
        std::string said;
    } cases[] = {
        {"emptied", [&] { fs::remove_all(installedData() / "scenes"); }, "no scenes/ folder"},
        {"removed", [&] { fs::remove_all(installedData()); }, "no such folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.harm();
        const Outcome o = Run(program(), "--headless --frames 3");
        EXPECT_EQ(o.code, 1) << o.out;
        EXPECT_NE(o.out.find("brickball: no game data in " + installedData().string() + ": "),
                  std::string::npos)
            << o.out;
        EXPECT_NE(o.out.find(c.said), std::string::npos) << o.out;
        EXPECT_EQ(o.out.find(checkout), std::string::npos) << "the checkout was read:\n" << o.out;
    }
}

}  // namespace
