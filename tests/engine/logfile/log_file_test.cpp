// The log file: lines driven through the engine log reach the real file in a temporary folder
// and a captured terminal sink as the routing says; the files rotate within their bounds; a
// folder or file that cannot be written costs one warning on the terminal and nothing else.
#include "engine/logfile/log_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "support/engine_fixture.h"

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

/// While it lives (when `on`), every write of this process to a file fails as on a full disk
/// (EFBIG), instead of raising SIGXFSZ.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(bool on) : on_(on) {
        if (!on_) return;
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit none = previous_;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
    }
    ~FileSizeLimit() {
        if (!on_) return;
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    bool on_;
    rlimit previous_{};
    void (*previousHandler_)(int) = SIG_DFL;
};

class LogFileTest : public ::testing::Test {
  protected:
    /// Options whose terminal is `terminal_` and whose folder is `folder_`.
    eng::LogFile::Options Options(bool verbose = false) {
        eng::LogFile::Options o;
        o.folder = folder_.string();
        o.verbose = verbose;
        o.terminal = [this](eng::LogLevel level, std::string_view line) {
            terminal_.push_back({level, std::string(line)});
        };
        return o;
    }
    bool OnTerminal(std::string_view line) const {
        for (const auto& e : terminal_)
            if (e.line == line) return true;
        return false;
    }
    int TerminalWarningsAboutTheFile() const {
        int n = 0;
        for (const auto& e : terminal_)
            if (e.level == eng::LogLevel::Warning && e.line.rfind("The log file ", 0) == 0) ++n;
        return n;
    }
    std::string File() const { return Slurp(folder_ / "brickball.log"); }

    testsupport::TempDir dir_;
    fs::path folder_ = dir_.path() / "user" / "logs";
    std::vector<eng::LogCapture::Entry> terminal_;
};

TEST_F(LogFileTest, EveryLineReachesTheFileAndTheTerminalShowsWarningsAndNoticesUnlessVerbose) {
    struct Case {
        bool verbose;
        eng::LogLevel level;
        const char* tag;  // the level as the file writes it
        bool onTerminal;
    } cases[] = {
        {false, eng::LogLevel::Info, "[info]", false},
        {false, eng::LogLevel::Notice, "[info]", true},
        {false, eng::LogLevel::Warning, "[warning]", true},
        {false, eng::LogLevel::Error, "[error]", true},
        {true, eng::LogLevel::Info, "[info]", true},
        {true, eng::LogLevel::Notice, "[info]", true},
        {true, eng::LogLevel::Warning, "[warning]", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string line = "line " + std::to_string(++n) + " of the routing";
        SCOPED_TRACE(line);
        terminal_.clear();
        {
            eng::LogFile log(Options(c.verbose));
            ASSERT_TRUE(log.writing());
            EXPECT_EQ(log.path(), (folder_ / "brickball.log").string());
            if (c.level == eng::LogLevel::Info) eng::Debug::Log(line);
            if (c.level == eng::LogLevel::Notice) eng::Debug::LogNotice(line);
            if (c.level == eng::LogLevel::Warning) eng::Debug::LogWarning(line);
            if (c.level == eng::LogLevel::Error) eng::Debug::LogError(line);
            // Flushed as it is written: the file has the line while the log is still open.
            EXPECT_NE(File().find(std::string(c.tag) + " " + line + "\n"), std::string::npos)
                << File();
        }
        EXPECT_EQ(OnTerminal(line), c.onTerminal);
        EXPECT_EQ(terminal_.size(), c.onTerminal ? 1u : 0u);
    }
    // Each run appended to the same file.
    EXPECT_NE(File().find("line 1 of the routing"), std::string::npos);
}

TEST_F(LogFileTest, ACaptureTakesEveryLineAndHandsTheRoutingBackWhenItEnds) {
    {
        eng::LogCapture outer;
        {
            eng::LogFile log(Options());
            {
                eng::LogCapture capture;
                eng::Debug::Log("captured");
                EXPECT_EQ(capture.Count(eng::LogLevel::Info, "captured"), 1);
            }
            eng::Debug::Log("routed");
        }
        // The sink from before the log file is back.
        eng::Debug::Log("after");
        EXPECT_EQ(outer.Count(eng::LogLevel::Info, "after"), 1);
        EXPECT_EQ(outer.entries().size(), 1u);
    }
    EXPECT_EQ(File().find("captured"), std::string::npos);
    EXPECT_NE(File().find("[info] routed\n"), std::string::npos);
    EXPECT_EQ(File().find("after"), std::string::npos);
}

TEST_F(LogFileTest, FilesRotateWithinTheirBoundAndTheNewestLinesAreKept) {
    struct Case {
        std::size_t maxFiles;
        std::vector<std::string> names;  // every file left, newest first
    } cases[] = {
        {1, {"brickball.log"}},
        {3, {"brickball.log", "brickball.1.log", "brickball.2.log"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxFiles);
        fs::remove_all(folder_);
        const std::size_t bound = 1000;
        int written = 0;
        // Two openings, as two runs of the game: the second one counts the bytes already there.
        for (int run = 0; run < 2; ++run) {
            eng::LogFile::Options o = Options();
            o.maxFileBytes = bound;
            o.maxFiles = c.maxFiles;
            eng::LogFile log(std::move(o));
            for (int i = 0; i < 100; ++i) eng::Debug::Log("line " + std::to_string(written++));
        }
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder_)) {
            names.push_back(e.path().filename().string());
            EXPECT_LE(fs::file_size(e.path()), bound) << names.back();
            EXPECT_GT(fs::file_size(e.path()), 0u) << names.back();
        }
        std::sort(names.begin(), names.end());
        std::vector<std::string> expected = c.names;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected);
        // Newest last in the newest file; each older file ends where the next one starts.
        EXPECT_NE(File().find("] line 199\n"), std::string::npos);
        for (std::size_t i = 1; i < c.names.size(); ++i) {
            const std::string newer = Slurp(folder_ / c.names[i - 1]);
            const std::string older = Slurp(folder_ / c.names[i]);
            const std::size_t at = newer.find("] line ") + 7;
            const int first = std::stoi(newer.substr(at));
            EXPECT_NE(older.find("] line " + std::to_string(first - 1) + "\n"), std::string::npos)
                << older;
        }
    }
    EXPECT_EQ(terminal_.size(), 0u);
}

TEST_F(LogFileTest, AFileThatCannotBeWrittenCostsOneWarningAndTheLogGoesOn) {
    struct Case {
        const char* name;
        void (*prepare)(const fs::path& folder);
        const char* what;  // the part of the warning that tells opening from writing
        bool sizeLimit = false;
    } cases[] = {
        {"the folder's place is a file",
         [](const fs::path& folder) {
             fs::create_directories(folder.parent_path());
             std::ofstream(folder) << "x";
         },
         "cannot be opened ("},
        {"the folder is under a file",
         [](const fs::path& folder) {
             fs::create_directories(folder.parent_path().parent_path());
             std::ofstream(folder.parent_path()) << "x";
         },
         "cannot be opened ("},
        {"the file's place is a folder",
         [](const fs::path& folder) { fs::create_directories(folder / "brickball.log"); },
         "cannot be opened ("},
        // Writes refused as on a full disk, by a limit on the size of the files this process
        // writes (a link to /dev/full would be replaced: see below).
        {"the disk is full", [](const fs::path& folder) { fs::create_directories(folder); },
         "cannot be written (", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_.path() / "user");
        terminal_.clear();
        c.prepare(folder_);
        bool writing = true;
        {
            FileSizeLimit limit(c.sizeLimit);
            eng::LogFile log(Options());
            for (int i = 0; i < 3; ++i) {
                eng::Debug::Log("info " + std::to_string(i));
                eng::Debug::LogWarning("warning " + std::to_string(i));
                eng::Debug::LogError("error " + std::to_string(i));
            }
            writing = log.writing();
        }
        EXPECT_FALSE(writing);
        ASSERT_EQ(TerminalWarningsAboutTheFile(), 1);
        std::string warning;
        for (const auto& e : terminal_)
            if (e.line.rfind("The log file ", 0) == 0) warning = e.line;
        EXPECT_EQ(
            warning.rfind("The log file " + (folder_ / "brickball.log").string() + " " + c.what, 0),
            0u)
            << warning;
        // The warnings and errors still reach the terminal, every one of them.
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(OnTerminal("warning " + std::to_string(i)));
            EXPECT_TRUE(OnTerminal("error " + std::to_string(i)));
            EXPECT_FALSE(OnTerminal("info " + std::to_string(i)));
        }
        EXPECT_EQ(terminal_.size(), 7u);
    }
}

// A file of the set over the bound (one left by another program, or by a build with a larger
// bound) is cut to its newest whole lines at opening, so the set keeps to its files and bound
// from the first line on.
TEST_F(LogFileTest, AnOversizedFileIsCutToItsNewestLinesAtOpening) {
    const std::size_t bound = 1000;
    struct Case {
        const char* name;  // the oversized file
        std::size_t bytes;
    } cases[] = {
        {"brickball.log", 10 * bound},
        {"brickball.1.log", 3 * bound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        std::string old;
        for (int i = 0; old.size() < c.bytes; ++i) old += "old line " + std::to_string(i) + "\n";
        const std::string lastOld = old.substr(old.rfind("old line", old.size() - 2));
        std::ofstream(folder_ / c.name, std::ios::binary) << old;
        {
            eng::LogFile::Options o = Options();
            o.maxFileBytes = bound;
            eng::LogFile log(std::move(o));
            for (int i = 0; i < 3; ++i) eng::Debug::Log("new line " + std::to_string(i));
        }
        std::string all;
        int files = 0;
        for (const auto& e : fs::directory_iterator(folder_)) {
            ++files;
            EXPECT_LE(fs::file_size(e.path()), bound) << e.path();
            all += Slurp(e.path());
        }
        EXPECT_LE(files, 3);
        EXPECT_NE(all.find(lastOld), std::string::npos);  // the newest old lines are kept
        EXPECT_EQ(all.find("old line 0\n"), std::string::npos);
        EXPECT_NE(File().find("] new line 2\n"), std::string::npos);
        EXPECT_EQ(all.find("\nld line"), std::string::npos);  // whole lines only
        EXPECT_EQ(TerminalWarningsAboutTheFile(), 0);
    }
}

// A link at a name of the set is never written through, nor followed when the files rotate: it
// is removed at opening (the link, never what it leads to), which one warning says, and the log
// goes on in files of its own.
TEST_F(LogFileTest, ALinkAtALogNameIsReplacedAndNeverWrittenThrough) {
    const fs::path elsewhere = dir_.path() / "elsewhere";
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> links;  // name, file in `elsewhere`
    } cases[] = {
        {"the newest file", {{"brickball.log", "victim"}}},
        {"the older files", {{"brickball.1.log", "victim"}, {"brickball.2.log", "victim2"}}},
        {"a link that leads nowhere", {{"brickball.log", "nothing"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_.path() / "user");
        fs::remove_all(elsewhere);
        fs::create_directories(folder_);
        fs::create_directories(elsewhere);
        for (const char* victim : {"victim", "victim2"})
            std::ofstream(elsewhere / victim) << "not a log\n";
        for (const auto& [name, target] : c.links)
            fs::create_symlink(elsewhere / target, folder_ / name);
        terminal_.clear();
        bool writing = false;
        {
            eng::LogFile::Options o = Options();
            o.maxFileBytes = 200;  // rotates every few lines
            eng::LogFile log(std::move(o));
            for (int i = 0; i < 30; ++i) eng::Debug::Log("line " + std::to_string(i));
            writing = log.writing();
        }
        EXPECT_TRUE(writing);
        for (const char* victim : {"victim", "victim2"})
            EXPECT_EQ(Slurp(elsewhere / victim), "not a log\n") << victim;
        EXPECT_FALSE(fs::exists(fs::symlink_status(elsewhere / "nothing")));
        for (const auto& e : fs::directory_iterator(folder_))
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(e.path()))) << e.path();
        EXPECT_NE(File().find("] line 29\n"), std::string::npos);
        ASSERT_EQ(TerminalWarningsAboutTheFile(), 1);
        for (const auto& [name, target] : c.links) {
            bool named = false;
            for (const auto& e : terminal_) named = named || e.line.find(name) != std::string::npos;
            EXPECT_TRUE(named) << name;
        }
    }
}

}  // namespace
