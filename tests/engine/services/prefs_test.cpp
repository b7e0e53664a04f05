#include "engine/services/prefs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "support/engine_fixture.h"

namespace fs = std::filesystem;

namespace {

class PrefsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "prefs_test_XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        path_ = (dir_ / "settings.db").string();
    }
    void TearDown() override {
        eng::PlayerPrefs::Close();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Runs SQL on the file directly, bypassing the store.
    void RawSql(const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
        char* err = nullptr;
        int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
        std::string message = err ? err : "";
        sqlite3_free(err);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << message;
    }

    // The first column of the first row of `sql` on the file, as text ("" when none).
    std::string RawQuery(const std::string& sql, const std::string& file = "") {
        sqlite3* db = nullptr;
        std::string out;
        const std::string& name = file.empty() ? path_ : file;
        if (sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
                sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0))
                out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            sqlite3_finalize(stmt);
        }
        sqlite3_close(db);
        return out;
    }

    fs::path dir_;
    std::string path_;
};

TEST_F(PrefsTest, MissingKeysReadTheirDefaults) {
    eng::LogCapture log;
    eng::PrefsStore store(path_);
    EXPECT_TRUE(store.IsPersistent());
    EXPECT_EQ(store.GetInt("CurScore", 0), 0);
    EXPECT_EQ(store.GetInt("MusicOn", 1), 1);
    EXPECT_EQ(store.GetInt("Other", -17), -17);
    EXPECT_FALSE(store.HasKey("CurScore"));
    EXPECT_TRUE(log.entries().empty());
    EXPECT_TRUE(fs::is_regular_file(path_));
}

TEST_F(PrefsTest, SetHasDeleteAndDeleteAll) {
    eng::PrefsStore store(path_);
    store.SetInt("a", 5);
    store.SetInt("b", 6);
    EXPECT_TRUE(store.HasKey("a"));
    EXPECT_EQ(store.GetInt("a", 0), 5);
    store.SetInt("a", 7);  // overwrite
    EXPECT_EQ(store.GetInt("a", 0), 7);
    store.DeleteKey("a");
    store.DeleteKey("never-set");  // not an error
    EXPECT_FALSE(store.HasKey("a"));
    EXPECT_EQ(store.GetInt("a", 3), 3);
    EXPECT_EQ(store.GetInt("b", 0), 6);
    store.DeleteAll();
    EXPECT_FALSE(store.HasKey("b"));
}

TEST_F(PrefsTest, ValuesSurviveReopen) {
    const std::vector<std::pair<std::string, int>> values = {
        {"CurScore", 123}, {"BestScore", 456}, {"MusicOn", 0}, {"Min", INT_MIN}, {"Max", INT_MAX}};
    {
        eng::PrefsStore store(path_);
        for (const auto& [k, v] : values) store.SetInt(k, v);
        store.DeleteKey("MusicOn");
        store.SetInt("MusicOn", 2);
    }
    eng::PrefsStore store(path_);
    for (const auto& [k, v] : values) EXPECT_EQ(store.GetInt(k, -1), k == "MusicOn" ? 2 : v) << k;
}

TEST_F(PrefsTest, KeysAreStoredLiterally) {
    using namespace std::string_literals;
    const std::vector<std::string> keys = {"CurScore",
                                           "curscore",
                                           "CurScore ",
                                           "'",
                                           "\"",
                                           "''",
                                           "a'); DROP TABLE prefs; --",
                                           "%",
                                           "_",
                                           "*",
                                           "?1",
                                           "",
                                           "\\",
                                           "key\0with nul"s,
                                           "key\0other"s,
                                           "\xe5\x88\x86\xe6\x95\xb0"};
    {
        eng::PrefsStore store(path_);
        for (size_t i = 0; i < keys.size(); ++i) store.SetInt(keys[i], static_cast<int>(i) + 100);
    }
    eng::PrefsStore store(path_);
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(store.GetInt(keys[i], -1), static_cast<int>(i) + 100) << "key #" << i;
    EXPECT_FALSE(store.HasKey("key"));  // a prefix is not a match
    EXPECT_FALSE(store.HasKey("Cur%"));
    store.DeleteKey("%");
    EXPECT_TRUE(store.HasKey("CurScore"));
}

TEST_F(PrefsTest, OutOfRangeStoredValueReadsDefaultAndWarnsOnce) {
    { eng::PrefsStore store(path_); }
    RawSql("INSERT INTO prefs VALUES('Big', 1099511627776)");
    eng::LogCapture log;
    eng::PrefsStore store(path_);
    EXPECT_TRUE(store.HasKey("Big"));
    EXPECT_EQ(store.GetInt("Big", 4), 4);
    EXPECT_EQ(store.GetInt("Big", 4), 4);
    EXPECT_EQ(log.CountContaining("\"Big\""), 1);
}

// A later version's file that still holds prefs(key, value) is read and kept: its values, its
// schema version and its other columns survive this version's writes. A file whose table has a
// column this version cannot fill is read and left as it is.
TEST_F(PrefsTest, ALaterVersionsFileIsReadAndKept) {
    struct Case {
        const char* name;
        const char* sql;  // makes the file; BestScore holds 250
        bool writable;
    };
    const std::vector<Case> cases = {
        {"a column with a default",
         "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL, changed "
         "INTEGER NOT NULL DEFAULT 0) STRICT, WITHOUT ROWID; INSERT INTO prefs VALUES('BestScore', "
         "250, 9); PRAGMA user_version = 2",
         true},
        {"REAL values",
         "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, value REAL NOT NULL); INSERT INTO "
         "prefs VALUES('BestScore', 250.0); PRAGMA user_version = 2",
         true},
        {"a table and an index beside it",
         "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL) STRICT, "
         "WITHOUT ROWID; CREATE TABLE history(at INTEGER, score INTEGER); CREATE INDEX "
         "by_value ON prefs(value); INSERT INTO prefs VALUES('BestScore', 250); PRAGMA "
         "user_version = 2",
         true},
        {"a column without a default",
         "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL, owner TEXT "
         "NOT NULL); INSERT INTO prefs VALUES('BestScore', 250, 'me'); PRAGMA user_version = 2",
         false},
        {"a key that is not unique",
         "CREATE TABLE prefs(key TEXT, value INTEGER); INSERT INTO prefs VALUES('BestScore', "
         "250); PRAGMA user_version = 2",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path(), ec);
        RawSql(c.sql);
        eng::LogCapture log;
        {
            eng::PrefsStore store(path_);
            EXPECT_EQ(store.IsPersistent(), c.writable);
            EXPECT_EQ(store.GetInt("BestScore", -1), 250);
            store.SetInt("BestScore", 260);
            store.SetInt("CurScore", 7);
            EXPECT_EQ(store.GetInt("BestScore", -1), 260);
        }
        EXPECT_FALSE(log.Contains("damaged"));
        EXPECT_FALSE(fs::exists(path_ + ".damaged-1"));
        EXPECT_EQ(RawQuery("PRAGMA user_version"), "2");
        if (c.writable) {
            EXPECT_TRUE(log.entries().empty());
            // Stored as the column takes them (a REAL column holds 260.0).
            EXPECT_EQ(RawQuery("SELECT CAST(value AS INTEGER) FROM prefs WHERE key = 'BestScore'"),
                      "260");
            EXPECT_EQ(RawQuery("SELECT CAST(value AS INTEGER) FROM prefs WHERE key = 'CurScore'"),
                      "7");
            if (std::string(c.name) == "a column with a default") {
                EXPECT_EQ(RawQuery("SELECT changed FROM prefs WHERE key = 'BestScore'"), "9");
                EXPECT_EQ(RawQuery("SELECT changed FROM prefs WHERE key = 'CurScore'"), "0");
            }
        } else {
            ASSERT_EQ(log.entries().size(), 1u);
            EXPECT_EQ(log.entries()[0].level, eng::LogLevel::Warning);
            EXPECT_TRUE(log.Contains("Stored settings file " + path_ + " cannot be written ("));
            EXPECT_TRUE(log.Contains("changes are not saved this run"));
            EXPECT_EQ(RawQuery("SELECT value FROM prefs WHERE key = 'BestScore'"), "250");
            EXPECT_EQ(RawQuery("SELECT count(*) FROM prefs"), "1");
        }
        eng::PrefsStore reopened(path_);
        EXPECT_EQ(reopened.GetInt("BestScore", -1), c.writable ? 260 : 250);
    }
}

// A value that is not an integer: a whole REAL in the range of int, or a text of a whole decimal
// number, reads as that integer; anything else reads the default (with one warning per key). The
// file keeps every such value until the game writes the key.
TEST_F(PrefsTest, ValuesThatAreNotIntegersReadSensibly) {
    struct Case {
        const char* key;
        const char* literal;  // as SQL writes it
        int expected;         // with a default of -1
    };
    const std::vector<Case> cases = {
        {"whole", "250.0", 250},
        {"negative", "-3.0", -3},
        {"largest", "2147483647.0", INT_MAX},
        {"smallest", "-2147483648.0", INT_MIN},
        {"fraction", "2.5", -1},
        {"past int", "2147483648.0", -1},
        {"huge", "1e300", -1},
        {"digits", "'12'", 12},
        {"signed digits", "'-40'", -40},
        {"word", "'abc'", -1},
        {"spaced digits", "' 12'", -1},
        {"digits with a point", "'12.0'", -1},
        {"digits past int", "'99999999999'", -1},
        {"blob", "X'01'", -1},
        {"null", "NULL", -1},
    };
    std::string sql = "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, value)";
    for (const Case& c : cases)
        sql += std::string("; INSERT INTO prefs VALUES('") + c.key + "', " + c.literal + ")";
    RawSql(sql);
    eng::LogCapture log;
    {
        eng::PrefsStore store(path_);
        EXPECT_TRUE(store.IsPersistent());
        int defaults = 0;
        for (const Case& c : cases) {
            EXPECT_TRUE(store.HasKey(c.key)) << c.key;
            EXPECT_EQ(store.GetInt(c.key, -1), c.expected) << c.key;
            EXPECT_EQ(store.GetInt(c.key, -1), c.expected) << c.key;
            if (c.expected == -1) {
                ++defaults;
                EXPECT_EQ(log.CountContaining("\"" + std::string(c.key) + "\""), 1) << c.key;
            }
        }
        EXPECT_EQ(static_cast<int>(log.entries().size()), defaults);
        store.SetInt("fraction", 4);
    }
    EXPECT_FALSE(fs::exists(path_ + ".damaged-1"));
    EXPECT_EQ(RawQuery("SELECT value FROM prefs WHERE key = 'fraction'"), "4");
    EXPECT_EQ(RawQuery("SELECT value FROM prefs WHERE key = 'word'"), "abc");
    EXPECT_EQ(RawQuery("SELECT typeof(value) FROM prefs WHERE key = 'huge'"), "real");
    EXPECT_EQ(RawQuery("SELECT count(*) FROM prefs"), std::to_string(cases.size()));
}

// The file says which schema it holds (PRAGMA user_version): 1 for this one, set on a fresh
// file and on one made before the version was recorded, and never lowered.
TEST_F(PrefsTest, TheFileRecordsItsSchemaVersion) {
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* version;
    };
    const std::vector<Case> cases = {
        {"fresh", [] {}, "1"},
        {"made before versions were recorded",
         [&] {
             RawSql(
                 "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL) "
                 "STRICT, WITHOUT ROWID");
         },
         "1"},
        {"a later version's", [&] { RawSql("PRAGMA user_version = 7"); }, "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path(), ec);
        c.make();
        {
            eng::PrefsStore store(path_);
            store.SetInt("k", 1);
        }
        EXPECT_EQ(RawQuery("PRAGMA user_version"), c.version);
    }
}

// Each case leaves an unusable file at the path; the store must log, move it aside and start
// fresh. Files that are usable are left alone.
TEST_F(PrefsTest, DamagedFilesAreMovedAsideAndReplaced) {
    struct Case {
        const char* name;
        std::function<void()> make;
        bool damaged;
    };
    auto writeBytes = [](const std::string& p, const std::string& bytes, std::streamoff at) {
        std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
        if (!f) f.open(p, std::ios::out | std::ios::binary);
        f.seekp(at);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };
    const std::vector<Case> cases = {
        {"garbage bytes", [&] { writeBytes(path_, std::string(5000, '\xAB'), 0); }, true},
        {"text file", [&] { writeBytes(path_, "CurScore=12\n", 0); }, true},
        {"malformed page",
         [&] {
             {
                 eng::PrefsStore s(path_);
                 s.SetInt("k", 1);
             }
             // Page 2 holds the table; overwrite it (the page size is bytes 16-17, big-endian).
             std::ifstream in(path_, std::ios::binary);
             unsigned char header[18] = {};
             in.read(reinterpret_cast<char*>(header), sizeof header);
             std::streamoff page = header[16] << 8 | header[17];
             ASSERT_GE(page, 512);
             writeBytes(path_, std::string(static_cast<size_t>(page), '\x5A'), page);
         },
         true},
        {"foreign schema", [&] { RawSql("CREATE TABLE prefs(name TEXT, x REAL)"); }, true},
        {"other table only", [&] { RawSql("CREATE TABLE scores(v INTEGER)"); }, true},
        {"empty file", [&] { writeBytes(path_, "", 0); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path(), ec);
        c.make();
        ASSERT_TRUE(fs::exists(path_));
        eng::LogCapture log;
        {
            eng::PrefsStore store(path_);
            EXPECT_TRUE(store.IsPersistent());
            EXPECT_EQ(store.GetInt("k", 9), 9);
            store.SetInt("k", 3);
            EXPECT_EQ(store.GetInt("k", 9), 3);
        }
        std::string aside = path_ + ".damaged-1";
        if (c.damaged) {
            ASSERT_EQ(log.entries().size(), 1u);
            EXPECT_EQ(log.entries()[0].level, eng::LogLevel::Warning);
            EXPECT_EQ(log.CountContaining("Stored settings file " + path_ + " is damaged ("), 1);
            EXPECT_EQ(log.CountContaining("moved aside to " + aside + ", starting with defaults"),
                      1);
            EXPECT_TRUE(fs::is_regular_file(aside));
        } else {
            EXPECT_TRUE(log.entries().empty());
            EXPECT_FALSE(fs::exists(aside));
        }
        eng::PrefsStore reopened(path_);  // the fresh file keeps what was written
        EXPECT_EQ(reopened.GetInt("k", 9), 3);
    }
}

// A settings file, or a file beside it, that is a link: what the link leads to is never changed
// unless it is a settings file, which is then used as any other. A damaged one has its link
// moved aside, never the file it leads to.
TEST_F(PrefsTest, WhatALinkLeadsToIsNeverDestroyed) {
    const fs::path elsewhere = dir_ / "elsewhere";
    auto slurp = [](const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    auto rawSqlOn = [](const fs::path& p, const char* sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(p.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    };
    // Links at the names of the file's log, index and journal, each to a file of its own.
    auto linkCompanions = [&] {
        for (const char* suffix : {"-wal", "-shm", "-journal"}) {
            std::ofstream(elsewhere / (std::string("victim") + suffix)) << "mine" << suffix;
            fs::create_symlink(elsewhere / (std::string("victim") + suffix), path_ + suffix);
        }
    };
    struct Case {
        const char* name;
        std::function<void()> make;  // leaves files in `elsewhere` and links beside path_
        bool damaged;
    };
    const std::vector<Case> cases = {
        {"a link to a text file",
         [&] {
             std::ofstream(elsewhere / "notes.txt") << "CurScore=12\n";
             fs::create_symlink(elsewhere / "notes.txt", path_);
         },
         true},
        {"a link to another program's database",
         [&] {
             rawSqlOn(elsewhere / "other.db",
                      "CREATE TABLE scores(v INTEGER); INSERT INTO scores VALUES(5)");
             fs::create_symlink(elsewhere / "other.db", path_);
         },
         true},
        {"a link to a settings file",
         [&] {
             {
                 eng::PrefsStore store((elsewhere / "settings.db").string());
                 store.SetInt("BestScore", 31);
             }
             fs::create_symlink(elsewhere / "settings.db", path_);
         },
         false},
        {"a damaged file whose companions are links",
         [&] {
             std::ofstream(path_, std::ios::binary) << std::string(3000, '\xAB');
             linkCompanions();
         },
         true},
        {"a settings file whose companions are links",
         [&] {
             {
                 eng::PrefsStore store(path_);
                 store.SetInt("BestScore", 31);
             }
             linkCompanions();
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path(), ec);
        fs::create_directory(elsewhere);
        c.make();
        std::map<fs::path, std::string> before;
        for (const auto& e : fs::directory_iterator(elsewhere)) before[e.path()] = slurp(e.path());
        eng::LogCapture log;
        {
            eng::PrefsStore store(path_);
            EXPECT_TRUE(store.IsPersistent());
            EXPECT_EQ(store.GetInt("BestScore", -1), c.damaged ? -1 : 31);
            store.SetInt("BestScore", 40);
        }
        EXPECT_EQ(log.Contains("damaged"), c.damaged);
        for (const char* suffix : {"-wal", "-shm", "-journal"})
            EXPECT_FALSE(fs::is_symlink(path_ + suffix)) << suffix;
        if (c.damaged) {
            // Every file a link led to is as it was; the file's link moved aside.
            for (const auto& [file, bytes] : before) EXPECT_TRUE(slurp(file) == bytes) << file;
            EXPECT_TRUE(fs::exists(fs::symlink_status(path_ + ".damaged-1")));
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path_)));
        } else {
            for (const auto& [file, bytes] : before) {
                if (file.filename() != "settings.db") {
                    EXPECT_TRUE(slurp(file) == bytes) << file;
                }
            }
            const bool linked = fs::is_symlink(path_);
            EXPECT_EQ(linked, fs::exists(elsewhere / "settings.db"));
            EXPECT_EQ(RawQuery("SELECT value FROM prefs WHERE key = 'BestScore'",
                               linked ? (elsewhere / "settings.db").string() : path_),
                      "40");
        }
        eng::PrefsStore reopened(path_);
        EXPECT_EQ(reopened.GetInt("BestScore", -1), 40);
    }
}

// A store told to refuse links never opens a file through one, at the path or in a folder
// above it: it keeps its values in memory and says so, and what the link leads to is untouched.
TEST_F(PrefsTest, AStoreThatRefusesLinksNeverOpensOne) {
    const fs::path real = dir_ / "real";
    struct Case {
        const char* name;
        std::string path;
        const char* fragment;
    };
    const std::vector<Case> cases = {
        {"a link at the path", path_, " is a link, which this store does not follow"},
        {"a link to the folder", (dir_ / "linked" / "settings.db").string(),
         " cannot be opened (its path holds a link, which this store does not follow)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path(), ec);
        fs::create_directory(real);
        {
            eng::PrefsStore player((real / "settings.db").string());
            player.SetInt("BestScore", 7);
        }
        fs::create_symlink(real / "settings.db", path_);
        fs::create_directory_symlink(real, dir_ / "linked");
        const std::string before = RawQuery("SELECT group_concat(key || value) FROM prefs",
                                            (real / "settings.db").string());
        eng::LogCapture log;
        {
            eng::PrefsStore store(c.path, eng::PrefsLinks::Refuse);
            EXPECT_FALSE(store.IsPersistent());
            EXPECT_EQ(store.GetInt("BestScore", -1), -1);
            store.SetInt("CurScore", 200);
            EXPECT_EQ(store.GetInt("CurScore", 0), 200);
        }
        ASSERT_EQ(log.entries().size(), 1u);
        EXPECT_EQ(log.entries()[0].level, eng::LogLevel::Error);
        EXPECT_TRUE(log.Contains("Stored settings file " + c.path + c.fragment))
            << log.entries()[0].line;
        EXPECT_EQ(RawQuery("SELECT group_concat(key || value) FROM prefs",
                           (real / "settings.db").string()),
                  before);
        EXPECT_EQ(before, "BestScore7");
        EXPECT_TRUE(fs::is_symlink(path_));
    }
}

TEST_F(PrefsTest, SecondDamageTakesTheNextFreeName) {
    for (int round = 1; round <= 2; ++round) {
        { std::ofstream(path_, std::ios::binary) << "not a database at all"; }
        eng::LogCapture log;
        eng::PrefsStore store(path_);
        EXPECT_TRUE(store.IsPersistent());
        EXPECT_TRUE(log.Contains(path_ + ".damaged-" + std::to_string(round)));
    }
    EXPECT_TRUE(fs::exists(path_ + ".damaged-1"));
    EXPECT_TRUE(fs::exists(path_ + ".damaged-2"));
}

TEST_F(PrefsTest, UnusablePathsFallBackToMemory) {
    struct Case {
        const char* name;
        std::string path;
        const char* fragment;
    };
    fs::create_directory(path_);
    const std::vector<Case> cases = {
        {"directory at the path", path_, " is a directory"},
        {"missing folder", (dir_ / "no" / "such" / "settings.db").string(), " cannot be opened ("},
        {"empty path", "", "Stored settings path is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eng::LogCapture log;
        eng::PrefsStore store(c.path);
        EXPECT_FALSE(store.IsPersistent());
        ASSERT_EQ(log.entries().size(), 1u);
        EXPECT_EQ(log.entries()[0].level, eng::LogLevel::Error);
        EXPECT_TRUE(log.Contains(c.fragment));
        EXPECT_TRUE(
            log.Contains("keeping settings in memory for this run, starting with defaults"));
        if (!c.path.empty()) {
            EXPECT_TRUE(log.Contains(c.path));
        }
        EXPECT_EQ(store.GetInt("k", 1), 1);
        store.SetInt("k", 2);
        store.SetInt("j", 4);
        EXPECT_EQ(store.GetInt("k", 1), 2);
        EXPECT_TRUE(store.HasKey("k"));
        store.DeleteKey("k");
        EXPECT_FALSE(store.HasKey("k"));
        store.DeleteAll();
        EXPECT_FALSE(store.HasKey("j"));
    }
    EXPECT_TRUE(fs::is_directory(path_));  // not ours: left in place
    EXPECT_FALSE(fs::exists(dir_ / "no"));
}

// A child commits each write and is killed with SIGKILL; nothing closes the file. The parent
// reads back every committed value, and nothing of the write made after the last commit.
TEST_F(PrefsTest, CommittedWritesSurviveSigkill) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        eng::PrefsStore store(path_);
        for (int i = 0; i < 600; ++i) {  // crosses a checkpoint
            store.SetInt("Counter", i);
            store.Flush();
        }
        store.SetInt("Killed", 42);
        store.Flush();
        store.SetInt("Unflushed", 1);
        raise(SIGKILL);
        _exit(0);  // not reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    eng::LogCapture log;
    eng::PrefsStore store(path_);
    EXPECT_TRUE(store.IsPersistent());
    EXPECT_EQ(store.GetInt("Killed", 0), 42);
    EXPECT_EQ(store.GetInt("Counter", 0), 599);
    EXPECT_FALSE(store.HasKey("Unflushed"));
    EXPECT_TRUE(log.entries().empty());
}

// A child writes an increasing counter under three keys, one commit per frame, and reports each
// committed frame through a pipe; the parent kills it at a random moment. Every time the file
// is whole, nothing is moved aside, and the three keys hold one committed frame, not older than
// the last one reported.
TEST_F(PrefsTest, KilledAtRandomMomentsTheFileHoldsTheLastCommittedFrame) {
    std::mt19937 random(20261224);
    std::uniform_int_distribution<int> delayUs(0, 30000);
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(report[0]);
            eng::PrefsStore store(path_);
            int start = store.GetInt("A", 0);
            for (int frame = start + 1;; ++frame) {
                for (const char* key : {"A", "B", "C"}) store.SetInt(key, frame);
                store.Flush();
                if (write(report[1], &frame, sizeof frame) != sizeof frame) _exit(3);
            }
        }
        close(report[1]);
        usleep(static_cast<useconds_t>(delayUs(random)));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        int flushed = 0, frame = 0;
        while (read(report[0], &frame, sizeof frame) == sizeof frame) flushed = frame;
        close(report[0]);

        for (const auto& e : fs::directory_iterator(dir_))
            ASSERT_EQ(e.path().filename().string().find("damaged"), std::string::npos);
        if (fs::exists(path_)) {
            sqlite3* db = nullptr;
            // Read and write, as the next start opens it: a log left by the kill is replayed.
            ASSERT_EQ(sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr),
                      SQLITE_OK);
            sqlite3_stmt* stmt = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr),
                      SQLITE_OK);
            ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
            std::string check = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            sqlite3_finalize(stmt);
            sqlite3_close(db);
            EXPECT_EQ(check, "ok");
        }
        eng::LogCapture log;
        eng::PrefsStore store(path_);
        EXPECT_TRUE(store.IsPersistent());
        int a = store.GetInt("A", 0);
        EXPECT_GE(a, flushed);
        EXPECT_EQ(store.GetInt("B", 0), a);
        EXPECT_EQ(store.GetInt("C", 0), a);
        EXPECT_TRUE(log.entries().empty());
        if (HasFailure()) break;
    }
}

// The end-of-frame commit runs when no commit was tried in the last kPrefsCommitInterval,
// counting `Flush`'s, and otherwise leaves the changes to a later one; `Flush` always commits.
TEST_F(PrefsTest, FrameEndCommitsAtMostOncePerInterval) {
    using std::chrono::milliseconds;
    auto fileValue = [this] {
        eng::PrefsStore reader(path_);
        return reader.GetInt("k", -1);
    };
    eng::PrefsStore store(path_);
    auto t0 = std::chrono::steady_clock::now();
    store.FlushAtFrameEnd(t0);  // nothing to commit: starts no interval
    store.SetInt("k", 1);
    store.FlushAtFrameEnd(t0 + milliseconds(10));
    EXPECT_EQ(fileValue(), 1);
    store.SetInt("k", 2);
    for (int ms : {11, 100, 259}) {
        store.FlushAtFrameEnd(t0 + milliseconds(ms));
        EXPECT_EQ(fileValue(), 1) << ms;
    }
    EXPECT_EQ(store.GetInt("k", 0), 2);
    store.FlushAtFrameEnd(t0 + milliseconds(10) + eng::kPrefsCommitInterval);
    EXPECT_EQ(fileValue(), 2);

    store.SetInt("k", 3);
    auto beforeFlush = std::chrono::steady_clock::now();
    store.Flush();
    EXPECT_EQ(fileValue(), 3);
    store.SetInt("k", 4);
    store.FlushAtFrameEnd(beforeFlush + milliseconds(200));  // within the interval of the Flush
    EXPECT_EQ(fileValue(), 3);
    store.FlushAtFrameEnd(beforeFlush + std::chrono::seconds(2));
    EXPECT_EQ(fileValue(), 4);
}

// What the engine's stored hook was told, with the value of "k" in the file at that moment
// (-1: absent), as a browser page copying the file would find it.
struct StoredCalls {
    static inline std::vector<std::pair<std::string, int>> calls;
    static void Record(const std::string& path) {
        int value = -1;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = 'k'", -1, &stmt,
                                   nullptr) == SQLITE_OK &&
                sqlite3_step(stmt) == SQLITE_ROW)
                value = sqlite3_column_int(stmt, 0);
            sqlite3_finalize(stmt);
        }
        sqlite3_close(db);
        calls.emplace_back(path, value);
    }
};

// Each commit that reaches the file announces it to the engine's stored hook in the call that
// commits, with the file already holding it, so a host that keeps a copy of the file elsewhere
// (a browser page) has every commit before anything that follows it; so does the fresh file
// that replaces a damaged one, whose copy would be damaged too. Nothing to commit, or a
// frame-end commit left to a later frame, announces nothing.
TEST_F(PrefsTest, EachCommitAnnouncesItsFileWhenItIsInIt) {
    using Calls = std::vector<std::pair<std::string, int>>;
    StoredCalls::calls.clear();
    eng::Engine::SetStoredHook(&StoredCalls::Record);
    std::ofstream(path_) << "not a settings database";
    {
        eng::LogCapture log;
        eng::PrefsStore store(path_);
        EXPECT_EQ(StoredCalls::calls, (Calls{{path_, -1}}));
        store.Flush();
        EXPECT_EQ(StoredCalls::calls.size(), 1u);
        store.SetInt("k", 1);
        store.Flush();
        EXPECT_EQ(StoredCalls::calls.back(), std::make_pair(path_, 1));
        store.SetInt("k", 2);
        auto now = std::chrono::steady_clock::now();
        store.FlushAtFrameEnd(now);  // within the interval of the Flush
        EXPECT_EQ(StoredCalls::calls.size(), 2u);
        store.FlushAtFrameEnd(now + eng::kPrefsCommitInterval + std::chrono::seconds(1));
        EXPECT_EQ(StoredCalls::calls.back(), std::make_pair(path_, 2));
        store.DeleteAll();
        store.Flush();
        EXPECT_EQ(StoredCalls::calls.back(), std::make_pair(path_, -1));
        store.SetInt("k", 3);
        EXPECT_EQ(StoredCalls::calls.size(), 4u);
    }  // closing commits the last change
    EXPECT_EQ(StoredCalls::calls,
              (Calls{{path_, -1}, {path_, 1}, {path_, 2}, {path_, -1}, {path_, 3}}));
    eng::Engine::SetStoredHook(nullptr);
}

// The file is read at opening: another connection's later commits show in a store opened
// after them, not in one already open.
TEST_F(PrefsTest, ReadsServeTheFileAsItWasAtOpening) {
    eng::PrefsStore a(path_);
    eng::PrefsStore b(path_);
    EXPECT_EQ(a.GetInt("k", 0), 0);
    b.SetInt("k", 8);
    b.Flush();
    EXPECT_EQ(a.GetInt("k", 0), 0);
    eng::PrefsStore c(path_);
    EXPECT_EQ(c.GetInt("k", 0), 8);
}

TEST_F(PrefsTest, PlayerPrefsFacade) {
    EXPECT_TRUE(eng::PlayerPrefs::Open(path_));
    EXPECT_TRUE(eng::PlayerPrefs::IsPersistent());
    EXPECT_EQ(eng::PlayerPrefs::GetInt("SfxOn", 1), 1);
    eng::PlayerPrefs::SetInt("SfxOn", 0);
    eng::PlayerPrefs::Save();
    EXPECT_TRUE(eng::PlayerPrefs::HasKey("SfxOn"));
    eng::PlayerPrefs::Close();
    EXPECT_FALSE(eng::PlayerPrefs::IsPersistent());
    EXPECT_TRUE(eng::PlayerPrefs::Open(path_));
    EXPECT_EQ(eng::PlayerPrefs::GetInt("SfxOn", 1), 0);
    eng::PlayerPrefs::DeleteKey("SfxOn");
    EXPECT_FALSE(eng::PlayerPrefs::HasKey("SfxOn"));
    eng::PlayerPrefs::SetInt("x", 1);
    eng::PlayerPrefs::DeleteAll();
    EXPECT_FALSE(eng::PlayerPrefs::HasKey("x"));
}

TEST_F(PrefsTest, PlayerPrefsOpensTheDefaultLocationOnFirstAccess) {
    std::string saved = eng::Application::persistentDataPath();
    fs::path folder = dir_ / "user" / "data";
    eng::Application::SetPersistentDataPath(folder.string());
    eng::PlayerPrefs::Close();
    eng::PlayerPrefs::SetInt("CurScore", 5);  // opens folder/settings.db, creating the folder
    EXPECT_TRUE(eng::PlayerPrefs::IsPersistent());
    eng::PlayerPrefs::Close();
    {
        eng::PrefsStore store((folder / "settings.db").string());
        EXPECT_EQ(store.GetInt("CurScore", 0), 5);
    }
    EXPECT_TRUE(eng::PlayerPrefs::UseDefaultLocation());
    EXPECT_EQ(eng::PlayerPrefs::GetInt("CurScore", 0), 5);
    eng::PlayerPrefs::Close();
    eng::Application::SetPersistentDataPath(saved);
}

}  // namespace

namespace {

// The stored settings of a running game reach the file at the end of the frame that wrote them
// when no commit was made in the last kPrefsCommitInterval, else at the end of the first frame
// after it; and whenever the host asks (the window closing or losing focus) or `Save` runs (the
// pause and game-over panels), at once.
class PrefsFrameTest : public testsupport::EngineTest {
  protected:
    int RawGet(const std::string& key) {
        sqlite3* db = nullptr;
        int value = -1;
        std::string path = (userDir_.path() / "settings.db").string();
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = ?1", -1, &stmt,
                                   nullptr) == SQLITE_OK) {
                sqlite3_bind_text(stmt, 1, key.c_str(), -1, SQLITE_TRANSIENT);
                if (sqlite3_step(stmt) == SQLITE_ROW) value = sqlite3_column_int(stmt, 0);
            }
            sqlite3_finalize(stmt);
        }
        sqlite3_close(db);
        return value;
    }
};

TEST_F(PrefsFrameTest, FrameEndAndHostRequestsCommit) {
    eng::PlayerPrefs::SetInt("CurScore", 3);
    EXPECT_EQ(eng::PlayerPrefs::GetInt("CurScore", 0), 3);
    EXPECT_EQ(RawGet("CurScore"), -1);
    Step();
    EXPECT_EQ(RawGet("CurScore"), 3);
    eng::PlayerPrefs::SetInt("CurScore", 4);
    eng::Engine::Persist();
    EXPECT_EQ(RawGet("CurScore"), 4);
}

TEST_F(PrefsFrameTest, FramesCommitAtMostOncePerInterval) {
    using Clock = std::chrono::steady_clock;
    eng::PlayerPrefs::SetInt("CurScore", 1);
    auto committed = Clock::now();
    Step();
    ASSERT_EQ(RawGet("CurScore"), 1);
    // Frames within the interval leave the next writes in memory, where reads see them.
    for (int value = 2; value <= 4; ++value) {
        eng::PlayerPrefs::SetInt("CurScore", value);
        Step();
        if (Clock::now() - committed >= eng::kPrefsCommitInterval) break;  // a stalled machine
        EXPECT_EQ(RawGet("CurScore"), 1);
        EXPECT_EQ(eng::PlayerPrefs::GetInt("CurScore", 0), value);
    }
    // The first frame past the interval commits them.
    std::this_thread::sleep_for(eng::kPrefsCommitInterval);
    Step();
    EXPECT_EQ(RawGet("CurScore"), 4);
    // The panels' Save and the host's request commit at once, inside the interval too.
    eng::PlayerPrefs::SetInt("CurScore", 5);
    eng::PlayerPrefs::Save();
    EXPECT_EQ(RawGet("CurScore"), 5);
    eng::PlayerPrefs::SetInt("CurScore", 6);
    eng::Engine::Persist();
    EXPECT_EQ(RawGet("CurScore"), 6);
}

}  // namespace
