// Stored settings under what a phone or desktop does to the file: two copies of the game starting
// together, a file or folder that cannot be written, a full disk, a file of zero bytes. Every
// case uses a real SQLite file in a temporary folder; faults the operating system will not make
// on demand (root ignores permissions) are injected through a file layer under SQLite.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/services/prefs.h"
#include "engine/services/prefs_fault_vfs.h"

namespace fs = std::filesystem;

namespace {

class PrefsFaultsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "prefs_faults_XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = fs::canonical(tmpl);
        path_ = (dir_ / "settings.db").string();
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }

    // Writes `values` through a store of its own, which is closed again.
    void Prepare(const std::vector<std::pair<std::string, int>>& values) {
        eng::PrefsStore store(path_);
        ASSERT_TRUE(store.IsPersistent());
        for (const auto& [k, v] : values) store.SetInt(k, v);
    }

    // The files that were moved aside in `folder`.
    static std::vector<std::string> MovedAside(const fs::path& folder) {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec))
            if (e.path().filename().string().find(".damaged-") != std::string::npos)
                out.push_back(e.path().filename().string());
        return out;
    }

    // The value under `key` read with a plain connection, or `fallback`.
    int RawGet(const std::string& key, int fallback) {
        sqlite3* db = nullptr;
        int result = fallback;
        if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = ?1", -1, &stmt,
                                   nullptr) == SQLITE_OK) {
                sqlite3_bind_text(stmt, 1, key.c_str(), -1, SQLITE_TRANSIENT);
                if (sqlite3_step(stmt) == SQLITE_ROW) result = sqlite3_column_int(stmt, 0);
            }
            sqlite3_finalize(stmt);
        }
        sqlite3_close(db);
        return result;
    }

    fs::path dir_;
    std::string path_;
};

// ---- two copies at once ----

// Each round starts two processes on a fresh file (absent, or present with zero bytes) at the
// same moment; each opens its own store and writes its own keys. Every write of both must be in
// the file afterwards, neither may report a problem, and nothing may be moved aside.
TEST_F(PrefsFaultsTest, TwoCopiesStartingTogetherOnAFreshFileKeepEveryWrite) {
    constexpr int kRounds = 30;
    constexpr int kKeys = 20;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path(), ec);
        if (round % 2 == 1) std::ofstream(path_, std::ios::binary);  // zero bytes
        int gate[2];
        ASSERT_EQ(pipe(gate), 0);
        pid_t children[2];
        for (int c = 0; c < 2; ++c) {
            children[c] = fork();
            ASSERT_GE(children[c], 0);
            if (children[c] == 0) {
                close(gate[1]);
                char go = 0;
                if (read(gate[0], &go, 1) != 1) _exit(10);
                int code = 0;
                {
                    eng::LogCapture log;
                    eng::PrefsStore store(path_);
                    for (int i = 0; i < kKeys; ++i)
                        store.SetInt("copy" + std::to_string(c) + "-" + std::to_string(i), i);
                    if (!store.IsPersistent()) code |= 1;
                    if (!log.entries().empty()) code |= 2;
                }
                _exit(code);
            }
        }
        close(gate[0]);
        ASSERT_EQ(write(gate[1], "gg", 2), 2);  // both start now
        close(gate[1]);
        for (pid_t child : children) {
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0) << "1: fell back to memory, 2: logged a problem";
        }
        EXPECT_TRUE(MovedAside(dir_).empty());
        eng::LogCapture log;
        eng::PrefsStore store(path_);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kKeys; ++i) {
                std::string key = "copy" + std::to_string(c) + "-" + std::to_string(i);
                ASSERT_EQ(store.GetInt(key, -1), i) << key;
            }
        EXPECT_TRUE(log.entries().empty());
        if (HasFailure()) break;
    }
}

// ---- a file that cannot be written ----

// The file keeps being read (the best score still shows), the game's writes are seen for the
// rest of the run but not saved, that is said once, and the file is never moved aside.
TEST_F(PrefsFaultsTest, ReadOnlyFileIsReadNotSavedAndNeverMovedAside) {
    struct Case {
        const char* name;
        std::function<void()> make;
        int best;  // the stored best score, -1 when none
    };
    const std::vector<Case> cases = {
        {"closed file",
         [&] {
             Prepare({{"BestScore", 77}, {"CurScore", 3}});
         },
         77},
        {"zero bytes", [&] { std::ofstream(path_, std::ios::binary); }, -1},
        {"writer killed with its log unfolded",
         [&] {
             pid_t child = fork();
             ASSERT_GE(child, 0);
             if (child == 0) {
                 eng::PrefsStore store(path_);
                 store.SetInt("BestScore", 41);
                 store.Flush();
                 raise(SIGKILL);
                 _exit(0);
             }
             int status = 0;
             ASSERT_EQ(waitpid(child, &status, 0), child);
             ASSERT_TRUE(fs::exists(path_ + "-wal"));
         },
         41},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path(), ec);
        c.make();
        {
            test::FaultVfs vfs(dir_.string());
            vfs.readOnlyMain = true;
            eng::LogCapture log;
            eng::PrefsStore store(path_);
            EXPECT_FALSE(store.IsPersistent());
            EXPECT_EQ(store.GetInt("BestScore", -1), c.best);
            store.SetInt("CurScore", 5);
            store.SetInt("BestScore", 90);
            store.DeleteKey("MusicOn");
            EXPECT_EQ(store.GetInt("CurScore", 0), 5);
            EXPECT_EQ(store.GetInt("BestScore", 0), 90);
            store.DeleteAll();
            EXPECT_FALSE(store.HasKey("BestScore"));
            store.SetInt("SfxOn", 0);
            EXPECT_EQ(store.GetInt("SfxOn", 1), 0);
            ASSERT_EQ(log.entries().size(), 1u);
            EXPECT_EQ(log.entries()[0].level, eng::LogLevel::Warning);
            EXPECT_TRUE(log.Contains("Stored settings file " + path_ + " is read-only"));
            EXPECT_TRUE(log.Contains("changes are not saved"));
            EXPECT_FALSE(log.Contains("damaged"));
        }
        EXPECT_TRUE(MovedAside(dir_).empty());
        EXPECT_EQ(RawGet("BestScore", -1), c.best);  // nothing written
        EXPECT_EQ(RawGet("SfxOn", -1), -1);
    }
}

// ---- errors that are not damage ----

// A file that cannot be opened, read or written at the moment is left exactly where it is: only
// a file that is not a settings database is moved aside.
TEST_F(PrefsFaultsTest, OnlyDamageMovesAFileAside) {
    struct Case {
        const char* name;
        std::function<void(test::FaultVfs&)> inject;
        bool readable;  // whether the stored value can still be read
    };
    sqlite3* locker = nullptr;
    const std::vector<Case> cases = {
        {"open refused", [](test::FaultVfs& v) { v.openMainFails = SQLITE_CANTOPEN; }, false},
        {"open fails with an I/O error", [](test::FaultVfs& v) { v.openMainFails = SQLITE_IOERR; },
         false},
        {"reads fail", [](test::FaultVfs& v) { v.readsFail = SQLITE_IOERR_READ; }, false},
        {"disk full", [](test::FaultVfs& v) { v.writesFail = SQLITE_FULL; }, true},
        {"writes fail", [](test::FaultVfs& v) { v.writesFail = SQLITE_IOERR_WRITE; }, true},
        {"locked by another process",
         [&](test::FaultVfs&) {
             ASSERT_EQ(sqlite3_open(path_.c_str(), &locker), SQLITE_OK);
             ASSERT_EQ(sqlite3_exec(locker,
                                    "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; "
                                    "UPDATE prefs SET value = value",
                                    nullptr, nullptr, nullptr),
                       SQLITE_OK);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path(), ec);
        Prepare({{"BestScore", 12}});
        {
            test::FaultVfs vfs(dir_.string());
            c.inject(vfs);
            eng::LogCapture log;
            {
                eng::PrefsStore store(path_);
                EXPECT_EQ(store.GetInt("BestScore", -1), c.readable ? 12 : -1);
                store.SetInt("CurScore", 4);
                store.Flush();
                EXPECT_EQ(store.GetInt("CurScore", 0), 4);
            }
            EXPECT_FALSE(log.Contains("damaged"));
            EXPECT_FALSE(log.Contains("moved aside"));
            EXPECT_EQ(log.entries().size(), 1u);
            if (locker) {  // opened through the fault layer: closed while it lives
                sqlite3_exec(locker, "ROLLBACK", nullptr, nullptr, nullptr);
                sqlite3_close(locker);
                locker = nullptr;
            }
        }
        EXPECT_TRUE(MovedAside(dir_).empty());
        EXPECT_EQ(RawGet("BestScore", -1), 12);
    }
}

// ---- a full disk ----

// A write that fails is logged once, kept in memory (reads see it) and written with the next
// write that succeeds, in the order the game made them; one more attempt is made at closing.
TEST_F(PrefsFaultsTest, FailedWritesAreKeptAndWrittenOnceWritingWorksAgain) {
    for (int code : {SQLITE_FULL, SQLITE_IOERR_WRITE, SQLITE_READONLY, SQLITE_CANTOPEN}) {
        SCOPED_TRACE(sqlite3_errstr(code));
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path(), ec);
        Prepare({{"BestScore", 12}, {"MusicOn", 1}, {"SfxOn", 1}});
        test::FaultVfs vfs(dir_.string());
        eng::LogCapture log;
        {
            eng::PrefsStore store(path_);
            ASSERT_TRUE(store.IsPersistent());
            vfs.writesFail = code;
            for (int score = 1; score <= 50; ++score) {
                store.SetInt("CurScore", score);
                ASSERT_EQ(store.GetInt("CurScore", 0), score);
            }
            store.DeleteKey("MusicOn");
            store.DeleteAll();
            store.SetInt("BestScore", 50);
            store.Flush();
            EXPECT_GT(vfs.refusedWrites.load(), 0);
            EXPECT_TRUE(store.IsPersistent());
            EXPECT_EQ(store.GetInt("BestScore", 0), 50);
            EXPECT_FALSE(store.HasKey("MusicOn"));
            EXPECT_FALSE(store.HasKey("SfxOn"));
            EXPECT_FALSE(store.HasKey("CurScore"));
            ASSERT_EQ(log.entries().size(), 1u);
            EXPECT_EQ(log.entries()[0].level, eng::LogLevel::Error);
            EXPECT_TRUE(log.Contains("Stored settings file " + path_));
            EXPECT_EQ(RawGet("BestScore", -1), 12);  // not on the device yet

            vfs.writesFail = 0;  // space again
            store.SetInt("CurScore", 51);
            store.Flush();
            EXPECT_EQ(RawGet("BestScore", -1), 50);
            EXPECT_EQ(RawGet("CurScore", -1), 51);
            EXPECT_EQ(RawGet("MusicOn", -1), -1);
            EXPECT_EQ(RawGet("SfxOn", -1), -1);
            EXPECT_EQ(log.CountContaining("writing works again"), 1);

            vfs.writesFail = code;  // full once more: a new failure is logged again, once
            store.SetInt("SfxOn", 0);
            store.Flush();
            store.SetInt("SfxOn", 1);
            store.Flush();
            vfs.writesFail = 0;
        }
        // Nothing was written since; closing made the last attempt.
        EXPECT_EQ(RawGet("SfxOn", -1), 1);
        EXPECT_EQ(log.CountContaining("writing works again"), 1);
        EXPECT_EQ(log.entries().size(), 3u);
        EXPECT_TRUE(MovedAside(dir_).empty());
    }
}

// A commit that fails announces nothing to the engine's stored hook (a copy of the file taken
// then would lack the changes); the first one that works announces the file with all of them.
TEST_F(PrefsFaultsTest, OnlyCommitsThatWorkAnnounceTheFile) {
    static std::vector<std::string> stored;
    stored.clear();
    eng::Engine::SetStoredHook([](const std::string& path) { stored.push_back(path); });
    test::FaultVfs vfs(dir_.string());
    eng::LogCapture log;
    {
        eng::PrefsStore store(path_);
        vfs.writesFail = SQLITE_FULL;
        store.SetInt("BestScore", 7);
        store.Flush();
        EXPECT_TRUE(stored.empty());
        vfs.writesFail = 0;
        store.Flush();
        EXPECT_EQ(stored, std::vector<std::string>{path_});
        EXPECT_EQ(RawGet("BestScore", -1), 7);
    }
    EXPECT_EQ(stored.size(), 1u);
    eng::Engine::SetStoredHook(nullptr);
}

// A fresh file on a full disk cannot get its table yet: it reads as empty, keeps the changes,
// and gets the table together with them at the first write that works.
TEST_F(PrefsFaultsTest, FreshFileOnAFullDiskIsMadeByTheFirstWriteThatWorks) {
    for (bool zeroBytes : {false, true}) {
        SCOPED_TRACE(zeroBytes ? "zero-byte file" : "no file");
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path(), ec);
        if (zeroBytes) std::ofstream(path_, std::ios::binary);
        test::FaultVfs vfs(dir_.string());
        vfs.writesFail = SQLITE_FULL;
        eng::LogCapture log;
        {
            eng::PrefsStore store(path_);
            EXPECT_TRUE(store.IsPersistent());
            EXPECT_EQ(store.GetInt("MusicOn", 1), 1);
            store.SetInt("MusicOn", 0);
            store.SetInt("CurScore", 8);
            store.Flush();
            EXPECT_EQ(store.GetInt("MusicOn", 1), 0);
            ASSERT_EQ(log.entries().size(), 1u);
            EXPECT_EQ(log.entries()[0].level, eng::LogLevel::Error);
            EXPECT_TRUE(log.Contains("database or disk is full"));
            vfs.writesFail = 0;
            store.SetInt("CurScore", 9);
            store.Flush();
            EXPECT_EQ(RawGet("MusicOn", -1), 0);
            EXPECT_EQ(RawGet("CurScore", -1), 9);
            EXPECT_EQ(log.CountContaining("writing works again"), 1);
        }
        EXPECT_EQ(log.entries().size(), 2u);
        EXPECT_TRUE(MovedAside(dir_).empty());
        eng::PrefsStore reopened(path_);
        EXPECT_EQ(reopened.GetInt("CurScore", -1), 9);
    }
}

// ---- the operating system's own refusals ----

// A real full disk and a real read-only file system, on a small memory file system. Needs the
// right to mount, which CI machines may not give.
class PrefsOnTmpfsTest : public PrefsFaultsTest {
  protected:
    void SetUp() override {
        PrefsFaultsTest::SetUp();
        mount_ = dir_ / "mnt";
        fs::create_directory(mount_);
        if (mount("bb-prefs-test", mount_.c_str(), "tmpfs", 0, "size=256k") != 0)
            GTEST_SKIP() << "cannot mount a small file system here (" << std::strerror(errno)
                         << "); the injected faults above cover the same paths";
        mounted_ = true;
        path_ = (mount_ / "settings.db").string();
    }
    void TearDown() override {
        if (mounted_) umount2(mount_.c_str(), MNT_DETACH);
        PrefsFaultsTest::TearDown();
    }
    void Remount(unsigned long flags) {
        ASSERT_EQ(mount("bb-prefs-test", mount_.c_str(), "tmpfs", MS_REMOUNT | flags, "size=256k"),
                  0)
            << std::strerror(errno);
    }
    fs::path mount_;
    bool mounted_ = false;
};

TEST_F(PrefsOnTmpfsTest, FullDiskKeepsWritesUntilSpaceReturns) {
    eng::LogCapture log;
    eng::PrefsStore store(path_);
    ASSERT_TRUE(store.IsPersistent());
    store.SetInt("BestScore", 1);
    store.Flush();
    std::string filler = (mount_ / "filler").string();
    {
        std::ofstream f(filler, std::ios::binary);
        std::string block(4096, 'x');
        while (f.write(block.data(), static_cast<std::streamsize>(block.size()))) {
        }
    }
    // Each commit adds a key too, so the file itself needs more room: a log folded back into
    // it cannot give that room (a commit of changed values only goes on: see below).
    int score = 0;
    while (log.entries().empty() && score < 5000) {
        store.SetInt("CurScore", ++score);
        store.SetInt("Key" + std::to_string(score), score);
        store.Flush();
    }
    ASSERT_EQ(log.entries().size(), 1u) << "the disk never filled";
    const int lastKey = score;
    for (int i = 0; i < 100; ++i) {
        store.SetInt("CurScore", ++score);
        store.Flush();
    }
    EXPECT_EQ(store.GetInt("CurScore", 0), score);
    EXPECT_EQ(log.entries().size(), 1u);
    fs::remove(filler);
    store.SetInt("BestScore", score);
    store.Flush();
    EXPECT_EQ(RawGet("CurScore", -1), score);
    EXPECT_EQ(RawGet("BestScore", -1), score);
    EXPECT_EQ(RawGet("Key" + std::to_string(lastKey), -1), lastKey);
    EXPECT_TRUE(MovedAside(mount_).empty());
}

// With less room left than the write-ahead log takes before its checkpoint (the whole file
// system here is 256 KiB), the log cannot grow to that size: a commit that finds the disk full
// folds the log back and starts it over, so commits go on for as long as the game writes, and
// none is lost or logged.
TEST_F(PrefsOnTmpfsTest, ANearlyFullDiskKeepsTakingCommits) {
    eng::LogCapture log;
    {
        eng::PrefsStore store(path_);
        ASSERT_TRUE(store.IsPersistent());
        for (int score = 1; score <= 2000; ++score) {
            store.SetInt("CurScore", score);
            store.Flush();
            if (!log.entries().empty()) {
                ADD_FAILURE() << "commit " << score << " failed";
                break;
            }
            if (score % 500 == 0) {
                EXPECT_EQ(RawGet("CurScore", -1), score);
            }
        }
    }
    EXPECT_TRUE(log.entries().empty());
    EXPECT_EQ(RawGet("CurScore", -1), 2000);
}

// On a read-only file system a file in WAL mode is read as it stands; the name it is opened by
// then is a URI, which must still lead to this file whatever its name holds.
TEST_F(PrefsOnTmpfsTest, ReadOnlyFileSystemIsReadNotMovedAside) {
    for (const char* name : {"settings.db", "odd ?#%&=+ name%41.db"}) {
        SCOPED_TRACE(name);
        path_ = (mount_ / name).string();
        Prepare({{"BestScore", 33}});
        Remount(MS_RDONLY);
        eng::LogCapture log;
        {
            eng::PrefsStore store(path_);
            EXPECT_FALSE(store.IsPersistent());
            EXPECT_EQ(store.GetInt("BestScore", 0), 33);
            store.SetInt("BestScore", 40);
            EXPECT_EQ(store.GetInt("BestScore", 0), 40);
        }
        EXPECT_EQ(log.entries().size(), 1u);
        EXPECT_TRUE(log.Contains(path_ + " is read-only"));
        Remount(0);
        EXPECT_TRUE(MovedAside(mount_).empty());
        EXPECT_EQ(RawGet("BestScore", -1), 33);
    }
}

// File permissions, which only stop a user other than root.
TEST_F(PrefsFaultsTest, ReadOnlyPermissionsAreReadNotMovedAside) {
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root, which file permissions do not stop; the injected "
                        "read-only file above covers the same path";
    for (bool folderOnly : {false, true}) {
        SCOPED_TRACE(folderOnly ? "read-only folder" : "read-only file");
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path(), ec);
        Prepare({{"BestScore", 21}});
        if (folderOnly)
            fs::permissions(
                dir_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                fs::perm_options::remove);
        else
            fs::permissions(path_, fs::perms::owner_read);
        eng::LogCapture log;
        {
            eng::PrefsStore store(path_);
            EXPECT_FALSE(store.IsPersistent());
            EXPECT_EQ(store.GetInt("BestScore", 0), 21);
            store.SetInt("BestScore", 25);
            EXPECT_EQ(store.GetInt("BestScore", 0), 25);
        }
        EXPECT_EQ(log.entries().size(), 1u);
        EXPECT_FALSE(log.Contains("damaged"));
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        EXPECT_TRUE(MovedAside(dir_).empty());
        EXPECT_EQ(RawGet("BestScore", -1), 21);
    }
}

}  // namespace
