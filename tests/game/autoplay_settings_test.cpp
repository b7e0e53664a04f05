// The terminal autoplay's own stored settings, run as a child process with TMPDIR in a folder of
// the test: they live in a private folder of the run, which nothing planted in TMPDIR redirects,
// which goes when the run ends, and which the next run removes when the run was killed; no
// folder of a run that may still be alive is ever removed.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "engine/services/prefs.h"
#include "support/engine_fixture.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

class AutoplaySettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(tmp_);
        fs::create_directories(elsewhere_);
    }

    /// Starts the game with `args`, TMPDIR set to `tmp_` and a user folder of its own, no
    /// display. Its standard output goes to a pipe whose reading end is put in `out`, or nowhere.
    /// `beforeExec` runs in this process with the child's pid before the child goes on to run
    /// the game.
    pid_t Start(const std::vector<std::string>& args, int* out = nullptr,
                const std::function<void(pid_t)>& beforeExec = {}) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string var = *e;
            bool replaced = false;
            for (const char* drop : {"TMPDIR=", "XDG_DATA_HOME=", "DISPLAY=", "WAYLAND_DISPLAY="})
                replaced = replaced || var.rfind(drop, 0) == 0;
            if (!replaced) env.push_back(var);
        }
        env.push_back("TMPDIR=" + tmp_.string());
        env.push_back("XDG_DATA_HOME=" + (dir_.path() / "xdg").string());
        env.push_back("SDL_VIDEODRIVER=dummy");
        env.push_back("SDL_AUDIODRIVER=dummy");
        std::vector<char*> envp, argv;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string exe = BB_BRICKBALL_EXE;
        std::vector<std::string> all = args;
        argv.push_back(exe.data());
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        int gate[2], pipeFds[2] = {-1, -1};
        if (pipe(gate) != 0 || (out && pipe(pipeFds) != 0)) return -1;
        const pid_t child = fork();
        if (child == 0) {
            char go = 0;
            if (read(gate[0], &go, 1) != 1) _exit(120);
            const int null = open("/dev/null", O_RDWR);
            dup2(out ? pipeFds[1] : null, 1);
            dup2(null, 2);
            dup2(null, 0);
            execve(argv[0], argv.data(), envp.data());
            _exit(121);
        }
        close(gate[0]);
        if (out) {
            close(pipeFds[1]);
            *out = pipeFds[0];
        }
        if (child > 0 && beforeExec) beforeExec(child);
        if (write(gate[1], "g", 1) != 1) ADD_FAILURE() << "the child did not start";
        close(gate[1]);
        return child;
    }

    /// The exit code of `pid`, or -1 when it did not exit.
    static int Wait(pid_t pid) {
        int status = 0;
        if (waitpid(pid, &status, 0) != pid) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    /// The names in `tmp_`.
    std::set<std::string> Entries() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(tmp_)) names.insert(e.path().filename());
        return names;
    }

    /// A process id that no process has any more.
    static pid_t DeadPid() {
        const pid_t child = fork();
        if (child == 0) _exit(0);
        waitpid(child, nullptr, 0);
        return child;
    }

    testsupport::TempDir dir_;
    fs::path tmp_ = dir_.path() / "tmp";
    fs::path elsewhere_ = dir_.path() / "elsewhere";
};

// A link planted under the name the run's file once had (the pid is known to whoever plants it)
// leads the bot's scores nowhere: the player's file it leads to stays byte for byte as it was,
// and the link, which is not the run's, stays too.
TEST_F(AutoplaySettingsTest, APlantedLinkNeverReceivesTheBotsScores) {
    const fs::path victim = elsewhere_ / "settings.db";
    {
        eng::PrefsStore player(victim.string());
        player.SetInt("BestScore", 7);
    }
    const std::string before = Slurp(victim);
    std::string planted;
    const pid_t run = Start({"--headless", "--autoplay", "--seed", "8"}, nullptr, [&](pid_t pid) {
        planted = "brickball-autoplay-" + std::to_string(pid) + ".db";
        fs::create_symlink(victim, tmp_ / planted);
    });
    ASSERT_GT(run, 0);
    EXPECT_EQ(Wait(run), 0);
    EXPECT_TRUE(Slurp(victim) == before) << "the link's file was written";
    EXPECT_EQ(Entries(), std::set<std::string>{planted});
    EXPECT_FALSE(fs::exists(dir_.path() / "xdg" / "brickball" / "settings.db"));
}

// A run killed while it plays leaves its folder; the next run removes it, with every other
// leftover of the autoplay's naming whose run is gone, and nothing else: not a folder whose run
// is alive (by its pid here, or by the lock it holds, as a run in another pid namespace does), not
// a link or a file of that name, not another user's folder, not other names.
TEST_F(AutoplaySettingsTest, AKilledRunsFolderIsRemovedByTheNextRunAndNoOtherOne) {
    const std::string dead = std::to_string(DeadPid());
    const std::string stale = "brickball-autoplay-" + dead + "-Ab12Cd";
    fs::create_directory(tmp_ / stale);
    std::ofstream(tmp_ / stale / "settings.db") << "left behind";
    std::set<std::string> kept = {
        "brickball-autoplay-" + std::to_string(getpid()) + "-Ef34Gh",  // this process: alive
        "brickball-autoplay-" + dead + "-Ij56Kl",                      // locked below
        "brickball-autoplay-" + dead,
        "other-" + dead + "-Yz34Ab",
    };
    for (const std::string& name : kept) fs::create_directory(tmp_ / name);
    const int lock = open((tmp_ / ("brickball-autoplay-" + dead + "-Ij56Kl")).c_str(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    fs::create_directory(elsewhere_ / "keep");
    std::ofstream(elsewhere_ / "keep" / "file") << "mine";
    const std::string link = "brickball-autoplay-" + dead + "-Mn78Op";
    fs::create_directory_symlink(elsewhere_ / "keep", tmp_ / link);
    const std::string file = "brickball-autoplay-" + dead + "-Qr90St";
    std::ofstream(tmp_ / file) << "a file";
    kept.insert({link, file});
    // What earlier builds left in the temporary folder itself: a gone run's files are removed,
    // a live run's stay, and so does a link of that name and what it leads to.
    std::set<std::string> earlier;
    for (const char* end : {".db", ".db-wal", ".db-shm"})
        earlier.insert("brickball-autoplay-" + dead + end);
    for (const std::string& name : earlier) std::ofstream(tmp_ / name) << "earlier";
    const std::string liveEarlier = "brickball-autoplay-" + std::to_string(getpid()) + ".db";
    std::ofstream(tmp_ / liveEarlier) << "live";
    const std::string earlierLink = "brickball-autoplay-" + dead + ".db-journal";
    fs::create_symlink(elsewhere_ / "keep" / "file", tmp_ / earlierLink);
    kept.insert({liveEarlier, earlierLink});
    if (geteuid() == 0) {
        const std::string foreign = "brickball-autoplay-" + dead + "-Uv12Wx";
        fs::create_directory(tmp_ / foreign);
        ASSERT_EQ(chown((tmp_ / foreign).c_str(), 65534, 65534), 0) << std::strerror(errno);
        kept.insert(foreign);
    }

    // The killed run: killed once it has printed its first board, so its store is open.
    int out = -1;
    const pid_t killed =
        Start({"--headless", "--autoplay", "--seed", "8", "--pace", "1", "--games", "3"}, &out);
    ASSERT_GT(killed, 0);
    char first = 0;
    EXPECT_EQ(read(out, &first, 1), 1);
    close(out);
    ASSERT_EQ(kill(killed, SIGKILL), 0);
    EXPECT_EQ(Wait(killed), -1);
    std::set<std::string> left;
    for (const std::string& name : Entries())
        if (!kept.count(name) && name != stale && !earlier.count(name)) left.insert(name);
    ASSERT_EQ(left.size(), 1u);
    const std::string killedFolder = *left.begin();
    EXPECT_EQ(killedFolder.rfind("brickball-autoplay-" + std::to_string(killed) + "-", 0), 0u)
        << killedFolder;
    ASSERT_TRUE(fs::is_directory(fs::symlink_status(tmp_ / killedFolder)));

    EXPECT_EQ(Wait(Start({"--headless", "--autoplay", "--seed", "8"})), 0);
    EXPECT_EQ(Entries(), kept);
    EXPECT_EQ(Slurp(elsewhere_ / "keep" / "file"), "mine");
    close(lock);
}

}  // namespace
