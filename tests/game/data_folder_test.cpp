// Which data folder the game reads when no --data is given: an installed program reads the data
// installed beside it (`<prefix>/share/brickball/data`), a program in its build folder the
// checkout's data, and --data overrides both. The runs start a copy of the real executable placed
// in a prefix of its own, from a working folder outside the checkout.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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

TEST_F(DataFolderTest, APrefixWithoutScenesFallsBackToTheCheckout) {
    EXPECT_EQ(game::DataFolderFor(program(), "/checkout/data"), installedData());
    fs::remove_all(installedData() / "scenes");
    EXPECT_EQ(game::DataFolderFor(program(), "/checkout/data"), fs::path("/checkout/data"));
    EXPECT_EQ(game::DataFolderFor(dir_.path() / "elsewhere" / "brickball", "/checkout/data"),
              fs::path("/checkout/data"));
}

}  // namespace
