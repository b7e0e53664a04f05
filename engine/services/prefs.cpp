#include "engine/services/prefs.h"

#include <sqlite3.h>

#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace eng {

namespace fs = std::filesystem;

namespace {

// Every commit appends one frame per changed page to the log, and with `synchronous=NORMAL`
// nothing of the log is flushed until a checkpoint, whose flush then costs in proportion to the
// log's size. Small pages and a small log keep that flush short.
constexpr int kPageSize = 1024;
// The background checkpoint starts once the log holds this many pages. It is passive, so it
// never holds up a write; between frames it reaches the end of the log and the log starts over.
// Under writes without pause it never gets there, so past the escalation size it runs in restart
// mode, which holds writes back for one short flush and lets the log start over. The hard limit
// is the writer's own backstop for when the background checkpoint keeps failing.
constexpr int kCheckpointPages = 256;
constexpr int kEscalatePages = 1024;
constexpr int kHardLimitPages = 16384;
// A connection that finds the write lock taken (by a restart checkpoint, or by another process)
// retries every 100 us for about a second before the operation fails: waiting is better than
// losing the value, and short retries end the wait soon after the lock is free. SQLite's own
// busy timeout backs off to 100 ms sleeps, during which a busy writer keeps taking the lock.
constexpr auto kBusyRetryDelay = std::chrono::microseconds(100);
constexpr int kBusyRetries = 10000;
// SQLite reports a lock conflict at once, without waiting, where waiting could deadlock (two
// connections that both read and then both want to write, as two copies opening one fresh file
// do). Opening starts over after a short pause when "busy" came back that fast.
constexpr auto kQuickBusy = std::chrono::milliseconds(200);
constexpr auto kReopenDelay = std::chrono::milliseconds(5);
constexpr int kReopenAttempts = 50;

int RetryShortly(void*, int attempts) {
    if (attempts >= kBusyRetries) return 0;
    std::this_thread::sleep_for(kBusyRetryDelay);
    return 1;
}

// The file's layout and what other versions may do with it. `PRAGMA user_version` records the
// layout's version: this one is 1 (a file made before versions were recorded holds 0 and the
// same layout). The store writes its version into a file that holds a lower one and never
// lowers a higher one.
//
// Every version keeps the table prefs(key, value): `key` unique (the primary key), `value` the
// setting. A later version may add columns to it that have a default or allow NULL (this version
// names only key and value when it writes, so they take their default), tables and indexes
// beside it, and values of other kinds (REAL, TEXT: see `StoredInteger`); it raises the version.
// This version then reads such a file and writes into it, and leaves what it does not know as
// it is. A file without prefs(key, value) is no settings file to it and is moved aside as
// damaged; a table with a column that needs a value this version does not give (NOT NULL
// without a default), or whose key is not unique, is read but not written. A later version that
// needs such a change keeps its settings under another file name, so an older one never sets
// its file aside.
constexpr int kSchemaVersion = 1;
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL) "
    "STRICT, WITHOUT ROWID";
constexpr const char* kSelect = "SELECT key, value FROM prefs";
constexpr const char* kUpsert =
    "INSERT INTO prefs(key, value) VALUES(?1, ?2) "
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value";
constexpr const char* kDelete = "DELETE FROM prefs WHERE key = ?1";
constexpr const char* kDeleteAll = "DELETE FROM prefs";
// Prepared once with the writing statements, so a commit parses no SQL (and allocates nothing
// for it).
constexpr const char* kBegin = "BEGIN IMMEDIATE";
constexpr const char* kCommit = "COMMIT";

// Logging must never let an exception (an allocation failure in the sink) leave the store.
void SafeLog(LogLevel level, const std::string& line) noexcept {
    try {
        if (level == LogLevel::Error)
            Debug::LogError(line);
        else if (level == LogLevel::Warning)
            Debug::LogWarning(line);
        else
            Debug::Log(line);
    } catch (...) {
    }
}

// How an attempt to open the file ended.
enum class OpenResult {
    Ok,
    Damaged,   // not a database, malformed or a foreign schema: the only case for moving aside
    ReadOnly,  // the file or its folder cannot be written: read it, save nothing
    Busy,      // locked by someone else for longer than the wait
    Failed,    // anything else (cannot open, I/O error, full disk, out of memory): leave it alone
};

OpenResult Classify(int rc) {
    switch (rc & 0xff) {
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
            return OpenResult::Damaged;
        case SQLITE_READONLY:
            return OpenResult::ReadOnly;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return OpenResult::Busy;
        default:
            return OpenResult::Failed;
    }
}

// SQLite's own allocations (statement registers, records, cursors, pages) are served from a
// cache of the blocks it has freed, by size class, so once the statements of a commit have run
// a few times the next commit asks the C library for nothing. Blocks are kept for later, never
// given back, so the cache holds at most what SQLite used at its peak in each class; requests
// above the largest class go to the C library each time. Installed before SQLite first starts;
// when something else started SQLite first, its own allocator stays.
class SqliteBlockCache {
  public:
    static void Install() {
        static const bool installed = [] {
            static const sqlite3_mem_methods methods = {&Malloc,  &Free, &Realloc,  &Size,
                                                        &Roundup, &Init, &Shutdown, nullptr};
            return sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) == SQLITE_OK;
        }();
        (void)installed;
    }

  private:
    static constexpr int kClasses = 13;  // 16 bytes to 64 KiB, doubling
    static constexpr int kLarge = kClasses;
    // Keeps the block that follows it aligned as malloc's own.
    struct alignas(std::max_align_t) Header {
        int cls;
        int size;  // usable bytes
    };
    struct FreeBlock {
        FreeBlock* next;
    };
    static std::mutex& Lock() {
        static std::mutex m;
        return m;
    }
    static FreeBlock** Lists() {
        static FreeBlock* lists[kClasses] = {};
        return lists;
    }
    static int ClassOf(int n) {
        int cls = 0;
        while (cls < kClasses && (16 << cls) < n) ++cls;
        return cls;
    }
    static Header* HeaderOf(void* p) { return static_cast<Header*>(p) - 1; }

    static void* Malloc(int n) {
        if (n <= 0) n = 1;
        int cls = ClassOf(n);
        if (cls < kClasses) {
            std::lock_guard lock(Lock());
            FreeBlock*& head = Lists()[cls];
            if (FreeBlock* b = head) {
                head = b->next;
                return b;
            }
        }
        int size = cls < kClasses ? 16 << cls : n;
        auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + static_cast<size_t>(size)));
        if (!h) return nullptr;
        h->cls = cls;
        h->size = size;
        return h + 1;
    }
    static void Free(void* p) {
        if (!p) return;
        Header* h = HeaderOf(p);
        if (h->cls == kLarge) {
            std::free(h);
            return;
        }
        std::lock_guard lock(Lock());
        FreeBlock*& head = Lists()[h->cls];
        auto* b = static_cast<FreeBlock*>(p);
        b->next = head;
        head = b;
    }
    static void* Realloc(void* p, int n) {
        if (!p) return Malloc(n);
        int have = HeaderOf(p)->size;
        if (n <= have) return p;
        void* q = Malloc(n);
        if (!q) return nullptr;
        std::memcpy(q, p, static_cast<size_t>(have));
        Free(p);
        return q;
    }
    static int Size(void* p) { return p ? HeaderOf(p)->size : 0; }
    static int Roundup(int n) {
        int cls = ClassOf(n);
        return cls < kClasses ? 16 << cls : n;
    }
    static int Init(void*) { return SQLITE_OK; }
    static void Shutdown(void*) {}
};

bool IsDamageCode(int rc) {
    int p = rc & 0xff;
    return p == SQLITE_NOTADB || p == SQLITE_CORRUPT;
}

// Binds a key as text of exactly its bytes; an empty view may carry a null pointer, which
// SQLite would bind as NULL.
int BindKey(sqlite3_stmt* stmt, std::string_view key) {
    const char* data = key.empty() ? "" : key.data();
    return sqlite3_bind_text64(stmt, 1, data, static_cast<sqlite3_uint64>(key.size()),
                               SQLITE_STATIC, SQLITE_UTF8);
}

bool SameType(const unsigned char* text, std::string_view want) {
    if (!text) return false;
    std::string_view got(reinterpret_cast<const char*>(text));
    if (got.size() != want.size()) return false;
    for (size_t i = 0; i < got.size(); ++i) {
        char c = got[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != want[i]) return false;
    }
    return true;
}

// A stored value as this version reads it: an INTEGER as it is; a REAL that is a whole number
// within the range of a 64-bit integer as that number; a TEXT of a whole decimal number (an
// optional '-' and digits, nothing else) as that number. Anything else (a fraction, a word, a
// BLOB, NULL) is no integer: nullopt. Such values are left in the file as they are.
std::optional<sqlite3_int64> StoredInteger(sqlite3_stmt* stmt, int column) {
    switch (sqlite3_column_type(stmt, column)) {
        case SQLITE_INTEGER:
            return sqlite3_column_int64(stmt, column);
        case SQLITE_FLOAT: {
            double d = sqlite3_column_double(stmt, column);
            // 2^63 is exact as a double; every whole double below it converts exactly.
            if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && std::trunc(d) == d)
                return static_cast<sqlite3_int64>(d);
            return std::nullopt;
        }
        case SQLITE_TEXT: {
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
            size_t size = static_cast<size_t>(sqlite3_column_bytes(stmt, column));
            if (!text || size == 0 || text[0] == '+') return std::nullopt;
            sqlite3_int64 value = 0;
            auto [end, ec] = std::from_chars(text, text + size, value);
            if (ec != std::errc() || end != text + size) return std::nullopt;
            return value;
        }
        default:
            return std::nullopt;
    }
}

// `path` as a SQLite URI file name: every byte outside the unreserved set and '/' is escaped.
std::string UriPath(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = "file:";
    for (unsigned char c : path) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

enum class Op { Set, Delete, DeleteAll };

// Every value the caller sees, and which of them the file has not taken yet: when `clearAll` is
// set every key was deleted first, then each dirty entry was set (present) or deleted (absent).
// Applying them in that order gives the file the state the caller sees. Entries are never
// erased (a deleted key stays as an absent one), so writing a key that was written before, and
// committing, allocate nothing.
struct Changes {
    struct Entry {
        sqlite3_int64 value = 0;
        bool present = false;
        bool isInt = true;  // false: the file holds a value that is not an integer
        bool dirty = false;
    };
    bool clearAll = false;
    int dirtyCount = 0;
    std::map<std::string, Entry, std::less<>> keys;

    bool empty() const noexcept { return !clearAll && dirtyCount == 0; }
    // The file has taken every change.
    void clear() noexcept {
        clearAll = false;
        dirtyCount = 0;
        for (auto& [key, e] : keys) e.dirty = false;
    }
    // A fresh file takes the whole state the caller sees.
    void MarkAllDirty() noexcept {
        clearAll = false;
        dirtyCount = 0;
        for (auto& [key, e] : keys) {
            e.dirty = e.present && e.isInt;
            dirtyCount += e.dirty;
        }
    }
    // A value read from the file at opening.
    void Load(std::string key, sqlite3_int64 value, bool isInt) {
        keys.insert_or_assign(std::move(key), Entry{value, true, isInt, false});
    }
    void Add(Op op, std::string_view key, int value) {
        if (op == Op::DeleteAll) {
            for (auto& [k, e] : keys) e = Entry{};
            dirtyCount = 0;
            clearAll = true;
            return;
        }
        auto it = keys.find(key);
        if (it == keys.end()) it = keys.emplace(std::string(key), Entry{}).first;
        Entry& e = it->second;
        e.present = op == Op::Set;
        e.value = op == Op::Set ? value : 0;
        e.isInt = true;
        if (!e.dirty) {
            e.dirty = true;
            ++dirtyCount;
        }
    }
};

// What the store does with the values.
enum class Mode {
    File,      // reads and writes go to the file
    ReadOnly,  // reads go to the file under the changes of this run, which are not saved
    Memory,    // no file: the changes of this run are all there is
};

}  // namespace

struct PrefsStore::Impl {
    std::string path;
    // With `PrefsLinks::Refuse`, SQLite opens no path that holds a link (SQLITE_OPEN_NOFOLLOW).
    bool refuseLinks = false;
    int LinkFlags() const noexcept { return refuseLinks ? SQLITE_OPEN_NOFOLLOW : 0; }
    sqlite3* db = nullptr;
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* remove = nullptr;
    sqlite3_stmt* removeAll = nullptr;
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* commit = nullptr;

    Mode mode = Mode::File;
    // Every value, read from the file at opening; the dirty ones are not in the file yet (all
    // changes outside `Mode::File`). Reads are served from here only.
    Changes kept;

    // Background checkpoint: its own connection, touched only by the worker thread once started.
    sqlite3* checkpointDb = nullptr;
    std::thread worker;
    std::mutex mutex;
    std::condition_variable wake;
    bool checkpointRequested = false;
    bool stopWorker = false;
    int logPages = 0;  // size of the log at the last request

    // When the last commit was tried (`Flush` with changes), for the end-of-frame bound.
    bool commitTried = false;
    std::chrono::steady_clock::time_point lastCommitTry{};

    std::set<std::string, std::less<>> warnedKeys;
    // Repeated failures are logged once until an operation of the same kind succeeds again;
    // reads and writes apart, so that reads that work do not let every failed write be logged.
    bool readFailureLogged = false;
    bool writeFailureLogged = false;
    bool recovering = false;
    // Why a fresh file could not be set up (journal mode, then table) at opening; empty once
    // it is. Until then the file reads as empty and every change is kept.
    std::string setUpPending;
    std::string tableMissing;
    std::string openedName;      // the name the file was opened by
    bool wal = false;            // the file commits through a write-ahead log
    int lastError = SQLITE_OK;   // of the last failed call during opening
    std::string unfilledColumn;  // set by CheckSchema: a column this version's writes leave out

    // ---- opening ----

    void Start() noexcept {
        try {
            StartFile();
            if (select) LoadAll();
        } catch (...) {
            CloseFile();
            mode = Mode::Memory;
        }
    }

    void StartFile() {
        if (path.empty()) {
            FallBackToMemory("Stored settings path is empty");
            return;
        }
        std::error_code ec;
        if (refuseLinks && fs::is_symlink(fs::symlink_status(path, ec))) {
            FallBackToMemory("Stored settings file " + path +
                             " is a link, which this store does not follow");
            return;
        }
        fs::file_status st = fs::status(path, ec);
        if (fs::exists(st) && !fs::is_regular_file(st)) {
            FallBackToMemory("Stored settings file " + path + " is " +
                             (fs::is_directory(st) ? "a directory" : "not a regular file"));
            return;
        }
        RemoveCompanionLinks();
        std::string message;
        OpenResult r = OpenResult::Failed;
        for (int attempt = 0; attempt < kReopenAttempts; ++attempt) {
            auto started = std::chrono::steady_clock::now();
            r = TryOpen(message, false, false);
            if (r != OpenResult::Busy || std::chrono::steady_clock::now() - started > kQuickBusy)
                break;
            CloseFile();
            std::this_thread::sleep_for(kReopenDelay);
        }
        if (r == OpenResult::Ok) {
            ReportMissingTable();
            return;
        }
        CloseFile();
        bool exists = fs::exists(fs::status(path, ec));
        if (r == OpenResult::Damaged) {
            if (exists)
                ReplaceDamaged(" is damaged (" + message + ")");
            else
                FallBackToMemory("Stored settings file " + path + " is damaged (" + message + ")");
            return;
        }
        // Not damage: the file stays as it is, and is read when it can be (a lock held past
        // the wait would hold up reading just as long).
        if (exists && r != OpenResult::Busy) {
            std::string readMessage;
            OpenResult read = OpenForReading(readMessage);
            if (read == OpenResult::Ok) {
                mode = Mode::ReadOnly;
                SafeLog(LogLevel::Warning,
                        "Stored settings file " + path +
                            (r == OpenResult::ReadOnly ? " is read-only"
                                                       : " cannot be written (" + message + ")") +
                            "; reading it, changes are not saved this run");
                return;
            }
            CloseFile();
            if (read == OpenResult::Damaged) {
                ReplaceDamaged(" is damaged (" + readMessage + ")");
                return;
            }
        }
        FallBackToMemory("Stored settings file " + path + " cannot be opened (" + message + ")");
    }

    // SQLite keeps its log, index and journal beside the file it opens (where a link at the
    // path leads), and never makes them links: a link at one of those names is someone else's,
    // and SQLite would refuse the file while it is there. It is removed (the link only, never
    // what it leads to), with a log line.
    void RemoveCompanionLinks() {
        std::error_code ec;
        fs::path file = fs::weakly_canonical(path, ec);
        if (ec) return;
        for (const char* suffix : {"-wal", "-shm", "-journal"}) {
            fs::path side = file.string() + suffix;
            if (!fs::is_symlink(fs::symlink_status(side, ec))) continue;
            bool removed = fs::remove(side, ec);
            SafeLog(LogLevel::Warning,
                    "Stored settings file " + path + ": " + side.string() +
                        " is a link, which SQLite never makes; " +
                        (removed ? "removed it (what it leads to is left as it was)"
                                 : "it cannot be removed (" + ec.message() + ")"));
        }
    }

    // Opens the file for reading only. A file in WAL mode needs its shared-memory index, which
    // a read-only folder or file system cannot hold; such a file is then read as it stands
    // (immutable), provided no log beside it holds changes that would be missed.
    OpenResult OpenForReading(std::string& message) {
        OpenResult r = TryOpen(message, true, false);
        if (r == OpenResult::Ok || r == OpenResult::Damaged) return r;
        CloseFile();
        std::error_code ec;
        auto logSize = fs::file_size(path + "-wal", ec);
        if (!ec && logSize > 0) return r;
        std::string immutableMessage;
        OpenResult i = TryOpen(immutableMessage, true, true);
        if (i == OpenResult::Ok || i == OpenResult::Damaged) message = immutableMessage;
        return i == OpenResult::Ok || i == OpenResult::Damaged ? i : r;
    }

    // Moves the unusable file aside and starts a fresh one; `what` says what was wrong.
    void ReplaceDamaged(const std::string& what) {
        std::string aside, moveError;
        if (!MoveAside(aside, moveError)) {
            FallBackToMemory("Stored settings file " + path + what +
                             " and cannot be moved aside (" + moveError + ")");
            return;
        }
        std::string message;
        if (TryOpen(message, false, false) != OpenResult::Ok) {
            CloseFile();
            FallBackToMemory("Stored settings file " + path + what + "; moved aside to " + aside +
                             ", but a fresh file cannot be created (" + message + ")");
            return;
        }
        mode = Mode::File;
        SafeLog(LogLevel::Warning, "Stored settings file " + path + what + "; moved aside to " +
                                       aside + ", starting with defaults");
        ReportMissingTable();
        Engine::Stored(path);  // a copy of the damaged file kept elsewhere is replaced too
    }

    void FallBackToMemory(const std::string& reason) {
        mode = Mode::Memory;
        SafeLog(LogLevel::Error, reason +
                                     "; keeping settings in memory for this run, starting "
                                     "with defaults");
    }

    // Renames the file to the first free `<path>.damaged-<n>`, with its write-ahead log beside
    // it. A log left behind would be replayed into the fresh file, so it must go.
    bool MoveAside(std::string& aside, std::string& error) {
        std::error_code ec;
        for (int n = 1; n <= 10000; ++n) {
            std::string candidate = path + ".damaged-" + std::to_string(n);
            if (fs::exists(fs::symlink_status(candidate, ec))) continue;
            if (fs::exists(fs::symlink_status(candidate + "-wal", ec))) continue;
            aside = candidate;
            break;
        }
        if (aside.empty()) {
            error = "no free name";
            return false;
        }
        fs::rename(path, aside, ec);
        if (ec) {
            error = ec.message();
            return false;
        }
        for (const char* suffix : {"-wal", "-journal"}) {
            std::string side = path + suffix;
            if (!fs::exists(fs::symlink_status(side, ec))) continue;
            fs::rename(side, aside + suffix, ec);
            if (ec) fs::remove(side, ec);
            if (ec) {
                error = "cannot remove " + side + ": " + ec.message();
                return false;
            }
        }
        // The shared-memory index is rebuilt from the log; a stale one is simply dropped.
        fs::remove(path + "-shm", ec);
        return true;
    }

    OpenResult Fail(std::string& message, int rc) {
        message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        if (rc == SQLITE_CANTOPEN_SYMLINK)
            message = "its path holds a link, which this store does not follow";
        lastError = rc;
        return Classify(rc);
    }

    // Runs a statement without results (or ignoring them).
    int Exec(const char* sql) noexcept { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

    // Ends a transaction that a failed statement left open.
    void RollBack() noexcept {
        if (db && !sqlite3_get_autocommit(db)) Exec("ROLLBACK");
    }

    // Opens the file for reading and writing, or with `readOnly` for reading only (`immutable`:
    // without locks or a shared-memory index). A fresh or zero-byte file gets the table.
    OpenResult TryOpen(std::string& message, bool readOnly, bool immutable) {
        // A leading "file:" would be read as a URI by some SQLite builds.
        std::string name = path.rfind("file:", 0) == 0 ? "./" + path : path;
        int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                    SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE | LinkFlags();
        if (immutable) {
            std::error_code ec;
            name = UriPath(fs::absolute(path, ec).string()) + "?immutable=1";
            flags |= SQLITE_OPEN_URI;
        }
        SqliteBlockCache::Install();
        int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
        if (rc != SQLITE_OK) return Fail(message, rc);
        // The platform opens a file it may not write for reading only, without an error.
        if (!readOnly && sqlite3_db_readonly(db, "main") == 1) {
            message = "the file is read-only";
            return OpenResult::ReadOnly;
        }
        sqlite3_busy_handler(db, &RetryShortly, nullptr);
        sqlite3_stmt* stmt = nullptr;
        openedName = name;
        wal = false;
        setUpPending.clear();
        tableMissing.clear();
        if (!readOnly) {
            // Takes effect only on a file without pages yet.
            if ((rc = Exec(("PRAGMA page_size=" + std::to_string(kPageSize)).c_str())) != SQLITE_OK)
                return Fail(message, rc);
        }

        // Everything is checked by reading before anything is written, so a file that is not a
        // settings database (another program's, or one a link leads to) is left byte for byte
        // as it was, journal mode included. Cheap integrity check: the file is a few pages.
        rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &stmt, nullptr);
        if (rc != SQLITE_OK) return Fail(message, rc);
        rc = sqlite3_step(stmt);
        std::string check;
        if (rc == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(stmt, 0);
            check = t ? reinterpret_cast<const char*>(t) : "";
        }
        sqlite3_finalize(stmt);
        if (rc != SQLITE_ROW) return Fail(message, rc);
        if (check != "ok") {
            for (char& c : check)
                if (c == '\n') c = ' ';
            message = "integrity check: " + check;
            return OpenResult::Damaged;
        }
        bool hasTable = false;
        OpenResult schema = CheckSchema(message, false, hasTable);
        if (schema != OpenResult::Ok || readOnly) {
            if (schema == OpenResult::Ok && hasTable && (rc = PrepareStatements(true)) != SQLITE_OK)
                return Fail(message, rc);
            return schema;
        }
        if (hasTable && !CanWrite(message)) return OpenResult::Failed;

        OpenResult journal = SetUpJournal(message);
        if (journal == OpenResult::Failed && IsWithoutPages()) {
            // A fresh file that cannot be written now (a full disk, say) is empty: nothing to
            // check, and it is set up by the first write that works.
            setUpPending = message;
            return OpenResult::Ok;
        }
        if (journal != OpenResult::Ok) return journal;

        schema = MakeSchema(message);
        hasTable = schema == OpenResult::Ok;
        if (schema == OpenResult::Failed) {
            // The table cannot be made now (a full disk, say): what the file holds is read, and
            // a file without the table gets it with the first write that works.
            std::string checkMessage;
            OpenResult again = CheckSchema(checkMessage, false, hasTable);
            if (again == OpenResult::Damaged) message = checkMessage;
            if (again != OpenResult::Ok) return again == OpenResult::Damaged ? again : schema;
            if (!hasTable) tableMissing = message;
            schema = OpenResult::Ok;
        }
        if (schema != OpenResult::Ok) return schema;

        if (hasTable && (rc = PrepareStatements(false)) != SQLITE_OK) return Fail(message, rc);
        if (wal) StartCheckpointer(name);
        return OpenResult::Ok;
    }

    // Whether this version can write the table it found; `message` says why not. Its writes name
    // key and value only, and replace a value by its key.
    bool CanWrite(std::string& message) {
        if (!unfilledColumn.empty()) {
            message = "its table has a column this version does not fill: " + unfilledColumn;
            return false;
        }
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(db, kUpsert, -1, &stmt, nullptr);
        sqlite3_finalize(stmt);
        if (rc == SQLITE_OK) return true;
        message = std::string("this version cannot write its table: ") + sqlite3_errmsg(db);
        lastError = rc;
        return false;
    }

    // Puts the file in WAL mode and sets how it commits; sets `wal` when the log is in use.
    OpenResult SetUpJournal(std::string& message) {
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(db, "PRAGMA journal_mode=WAL", -1, &stmt, nullptr);
        if (rc != SQLITE_OK) return Fail(message, rc);
        rc = sqlite3_step(stmt);
        std::string mode;
        if (rc == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(stmt, 0);
            mode = t ? reinterpret_cast<const char*>(t) : "";
        } else {
            rc = sqlite3_extended_errcode(db);
        }
        sqlite3_finalize(stmt);
        if (rc != SQLITE_ROW) return Fail(message, rc);
        if (sqlite3_db_readonly(db, "main") == 1) {
            message = "the file is read-only";
            return OpenResult::ReadOnly;
        }
        wal = mode == "wal";
        if (!wal)
            SafeLog(LogLevel::Warning, "Stored settings file " + path +
                                           " cannot use a write-ahead log (journal mode " + mode +
                                           "); every write waits for the disk");
        if ((rc = Exec("PRAGMA synchronous=NORMAL")) != SQLITE_OK) return Fail(message, rc);
        if ((rc = Exec("PRAGMA journal_size_limit=1048576")) != SQLITE_OK) return Fail(message, rc);
        return OpenResult::Ok;
    }

    // True when the file holds no page at all (absent before, or zero bytes).
    bool IsWithoutPages() noexcept {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA page_count", -1, &stmt, nullptr) != SQLITE_OK)
            return false;
        bool empty = sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_int64(stmt, 0) == 0;
        sqlite3_finalize(stmt);
        return empty;
    }

    // Prepares the reading statement and, unless `readOnly`, the writing ones.
    int PrepareStatements(bool readOnly) noexcept {
        for (auto [sql, out] : {std::pair{kSelect, &select}, std::pair{kUpsert, &upsert},
                                std::pair{kDelete, &remove}, std::pair{kDeleteAll, &removeAll},
                                std::pair{kBegin, &begin}, std::pair{kCommit, &commit}}) {
            if (readOnly && out != &select) break;
            if (*out) continue;
            int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, out, nullptr);
            if (rc != SQLITE_OK) return rc;
        }
        return SQLITE_OK;
    }

    // Makes the table that could not be made when the file was opened; SQLITE_OK or the error.
    int MakeMissingTable() noexcept {
        try {
            std::string message;
            lastError = SQLITE_OK;
            if (!setUpPending.empty()) {
                OpenResult journal = SetUpJournal(message);
                if (journal != OpenResult::Ok)
                    return lastError != SQLITE_OK ? lastError : SQLITE_ERROR;
                setUpPending.clear();
                if (wal) StartCheckpointer(openedName);
            }
            OpenResult r = MakeSchema(message);
            if (r == OpenResult::Damaged && lastError == SQLITE_OK) return SQLITE_CORRUPT;
            if (r != OpenResult::Ok) return lastError != SQLITE_OK ? lastError : SQLITE_ERROR;
            tableMissing.clear();
            return PrepareStatements(false);
        } catch (...) {
            return SQLITE_NOMEM;
        }
    }

    // After a successful opening: a set-up that could not be written counts as a failed write.
    void ReportMissingTable() {
        if (!setUpPending.empty())
            LogWriteFailure(setUpPending);
        else if (!tableMissing.empty())
            LogWriteFailure(tableMissing);
    }

    // Checks the schema and creates the table on a file without one, in one write transaction:
    // another process opening the same fresh file at the same moment either made the table
    // already, which is then checked like any other, or waits until this one has.
    OpenResult MakeSchema(std::string& message) {
        int rc = Exec("BEGIN IMMEDIATE");
        if (rc != SQLITE_OK) return Fail(message, rc);
        bool hasTable = false;
        OpenResult r = CheckSchema(message, true, hasTable);
        if (r == OpenResult::Ok && hasTable) r = RecordVersion(message);
        if (r == OpenResult::Ok && (rc = Exec("COMMIT")) != SQLITE_OK) r = Fail(message, rc);
        RollBack();
        return r;
    }

    // Raises the file's version to this one's (inside the caller's transaction); never lowers it.
    OpenResult RecordVersion(std::string& message) {
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr);
        if (rc != SQLITE_OK) return Fail(message, rc);
        rc = sqlite3_step(stmt);
        sqlite3_int64 version = rc == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
        sqlite3_finalize(stmt);
        if (rc != SQLITE_ROW) return Fail(message, rc);
        if (version >= kSchemaVersion) return OpenResult::Ok;
        rc = Exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
        return rc == SQLITE_OK ? OpenResult::Ok : Fail(message, rc);
    }

    // An existing file must hold a table prefs with the columns key and value (see the layout's
    // notes at the top); other columns, tables and indexes are tolerated beside them, and
    // `unfilledColumn` names a column that this version's writes would leave without the value
    // it needs. A file without any table is fresh: with `create` it gets the table, otherwise it
    // is read as empty (`hasTable` false).
    OpenResult CheckSchema(std::string& message, bool create, bool& hasTable) {
        hasTable = false;
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(
            db, "SELECT count(*) FROM sqlite_schema WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\'",
            -1, &stmt, nullptr);
        if (rc != SQLITE_OK) return Fail(message, rc);
        rc = sqlite3_step(stmt);
        sqlite3_int64 objects = rc == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
        sqlite3_finalize(stmt);
        if (rc != SQLITE_ROW) return Fail(message, rc);
        if (objects == 0) {
            if (!create) return OpenResult::Ok;
            if ((rc = Exec(kCreateTable)) != SQLITE_OK) return Fail(message, rc);
            hasTable = true;
            return OpenResult::Ok;
        }
        rc = sqlite3_prepare_v2(db, "PRAGMA table_info(prefs)", -1, &stmt, nullptr);
        if (rc != SQLITE_OK) return Fail(message, rc);
        struct Column {
            std::string name;
            bool integer, notNull, hasDefault;
            int pk;
        };
        std::vector<Column> columns;
        bool hasKey = false, hasValue = false;
        int pkColumns = 0;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            const unsigned char* colName = sqlite3_column_text(stmt, 1);
            Column col{colName ? reinterpret_cast<const char*>(colName) : "",
                       SameType(sqlite3_column_text(stmt, 2), "INTEGER"),
                       sqlite3_column_int(stmt, 3) != 0,
                       sqlite3_column_type(stmt, 4) != SQLITE_NULL, sqlite3_column_int(stmt, 5)};
            bool isKey = SameType(colName, "KEY"), isValue = SameType(colName, "VALUE");
            hasKey = hasKey || isKey;
            hasValue = hasValue || isValue;
            pkColumns += col.pk > 0;
            if (!isKey && !isValue) columns.push_back(std::move(col));
        }
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE) return Fail(message, rc);
        if (!hasKey || !hasValue) {
            message = "unexpected schema: no table prefs(key, value)";
            return OpenResult::Damaged;
        }
        // A column that a write naming key and value only cannot leave out; the INTEGER primary
        // key of a table with row ids takes one by itself.
        unfilledColumn.clear();
        for (const Column& col : columns) {
            bool rowId = col.pk == 1 && pkColumns == 1 && col.integer;
            if (col.notNull && !col.hasDefault && !rowId) {
                unfilledColumn = col.name + " (NOT NULL without a default)";
                break;
            }
        }
        hasTable = true;
        return OpenResult::Ok;
    }

    // ---- background checkpoint ----

    static int OnCommit(void* self, sqlite3* db, const char*, int pages) {
        auto* impl = static_cast<Impl*>(self);
        if (pages >= kHardLimitPages) {
            // The worker is not keeping up (its connection keeps failing): fold back here.
            sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        } else if (pages >= kCheckpointPages) {
            {
                std::lock_guard lock(impl->mutex);
                impl->checkpointRequested = true;
                impl->logPages = pages;
            }
            impl->wake.notify_one();
        }
        return SQLITE_OK;
    }

    void StartCheckpointer(const std::string& name) {
        if (sqlite3_threadsafe() == 0) return;  // SQLite's own checkpoint on commit stays on
        int flags =
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE | LinkFlags();
        if (sqlite3_open_v2(name.c_str(), &checkpointDb, flags, nullptr) != SQLITE_OK) {
            sqlite3_close_v2(checkpointDb);
            checkpointDb = nullptr;
            return;
        }
        sqlite3_busy_handler(checkpointDb, &RetryShortly, nullptr);
        // A connection learns that the file is in WAL mode only when it first reads it; until
        // then its checkpoints do nothing.
        if (sqlite3_exec(checkpointDb, "PRAGMA schema_version", nullptr, nullptr, nullptr) !=
            SQLITE_OK) {
            sqlite3_close_v2(checkpointDb);
            checkpointDb = nullptr;
            return;
        }
        stopWorker = false;
        checkpointRequested = false;
        try {
            worker = std::thread([this] { CheckpointLoop(); });
        } catch (...) {
            sqlite3_close_v2(checkpointDb);
            checkpointDb = nullptr;
            return;
        }
        // Replaces SQLite's checkpoint-on-commit, which would wait for the disk in the writer.
        sqlite3_wal_hook(db, &Impl::OnCommit, this);
    }

    void CheckpointLoop() {
        for (;;) {
            int pages = 0;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stopWorker || checkpointRequested; });
                if (stopWorker) return;
                checkpointRequested = false;
                pages = logPages;
            }
            int mode =
                pages >= kEscalatePages ? SQLITE_CHECKPOINT_RESTART : SQLITE_CHECKPOINT_PASSIVE;
            sqlite3_wal_checkpoint_v2(checkpointDb, "main", mode, nullptr, nullptr);
        }
    }

    void StopCheckpointer() noexcept {
        if (worker.joinable()) {
            {
                std::lock_guard lock(mutex);
                stopWorker = true;
            }
            wake.notify_one();
            worker.join();
        }
        if (checkpointDb) sqlite3_close_v2(checkpointDb);
        checkpointDb = nullptr;
    }

    // Closing the last connection folds the log into the file and removes it.
    void CloseFile() noexcept {
        StopCheckpointer();
        for (sqlite3_stmt** s : {&select, &upsert, &remove, &removeAll, &begin, &commit}) {
            sqlite3_finalize(*s);
            *s = nullptr;
        }
        if (db) {
            sqlite3_wal_hook(db, nullptr, nullptr);
            sqlite3_close_v2(db);
        }
        db = nullptr;
    }

    // ---- operations ----

    // Runs a bound write statement: SQLITE_OK when it is done, else the error.
    int Step(sqlite3_stmt* stmt) noexcept {
        int rc = sqlite3_step(stmt);
        rc = rc == SQLITE_DONE ? SQLITE_OK : sqlite3_extended_errcode(db);
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        return rc;
    }

    std::string ErrorMessage(int rc) const { return db ? sqlite3_errmsg(db) : sqlite3_errstr(rc); }

    // The file turned out not to be a settings database any more: it is moved aside and a fresh
    // one takes its place, which then receives the changes it has not seen.
    void RecoverFromDamage(int rc) noexcept {
        try {
            std::string what = " is damaged (" + ErrorMessage(rc) + ")";
            recovering = true;
            CloseFile();
            ReplaceDamaged(what);
            kept.MarkAllDirty();
            if (mode == Mode::File && !kept.empty()) WriteKept(true);
        } catch (...) {
            CloseFile();
            mode = Mode::Memory;
        }
        recovering = false;
    }

    // Returns true when the caller should read again: the file was damaged and has been
    // replaced.
    bool ReadFailed(int rc) noexcept {
        if (IsDamageCode(rc) && !recovering) {
            RecoverFromDamage(rc);
            return true;
        }
        if (readFailureLogged) return false;
        readFailureLogged = true;
        try {
            SafeLog(LogLevel::Error, "Stored settings file " + path + ": reading a value failed (" +
                                         ErrorMessage(rc) +
                                         "); reading defaults, further failures are not logged "
                                         "until a read succeeds");
        } catch (...) {
        }
        return false;
    }

    // The change that failed is already in `kept`.
    void WriteFailed(int rc, bool log) noexcept {
        if (IsDamageCode(rc) && !recovering) {
            RecoverFromDamage(rc);
            return;
        }
        if (writeFailureLogged || !log) return;
        try {
            LogWriteFailure(ErrorMessage(rc));
        } catch (...) {
        }
    }

    void LogWriteFailure(const std::string& why) {
        writeFailureLogged = true;
        SafeLog(LogLevel::Error, "Stored settings file " + path + ": writing failed (" + why +
                                     "); keeping the changes in memory and writing them with "
                                     "the next write that succeeds, further failures are not "
                                     "logged until then");
    }

    void WriteSucceeded(bool log) noexcept {
        if (!writeFailureLogged) return;
        writeFailureLogged = false;
        if (log)
            SafeLog(LogLevel::Info,
                    "Stored settings file " + path + ": writing works again, kept changes saved");
    }

    // Writes every kept change in one transaction; returns true when the file has them all.
    bool WriteKept(bool log) noexcept {
        int rc = commit ? SQLITE_OK : MakeMissingTable();
        if (rc != SQLITE_OK) {
            WriteFailed(rc, log);
            return false;
        }
        rc = WriteKeptOnce();
        // On a nearly full disk the log may never reach the size at which the background
        // checkpoint starts, and each commit needs a page more of it: the log itself takes the
        // last of the room. Folding it back into the file lets the next commit start the log
        // over in the room it already has; when it cannot (another connection is reading, or the
        // file itself needs room), the commit fails as it would have, and the next one tries
        // again, so writes resume by themselves once there is room.
        if ((rc & 0xff) == SQLITE_FULL && wal && FoldLogBack()) rc = WriteKeptOnce();
        if (rc == SQLITE_OK) {
            kept.clear();
            WriteSucceeded(log);
            Engine::Stored(path);
            return true;
        }
        WriteFailed(rc, log);
        return false;
    }

    // One transaction with every kept change; SQLITE_OK, or the error with nothing written.
    int WriteKeptOnce() noexcept {
        int rc = Step(begin);
        if (rc == SQLITE_OK && kept.clearAll) rc = Step(removeAll);
        for (auto it = kept.keys.begin(); rc == SQLITE_OK && it != kept.keys.end(); ++it) {
            const Changes::Entry& e = it->second;
            if (!e.dirty) continue;
            sqlite3_stmt* stmt = e.present ? upsert : remove;
            rc = BindKey(stmt, it->first);
            if (rc == SQLITE_OK && e.present) rc = sqlite3_bind_int64(stmt, 2, e.value);
            if (rc == SQLITE_OK) rc = Step(stmt);
        }
        if (rc == SQLITE_OK) rc = Step(commit);
        if (rc != SQLITE_OK) RollBack();
        return rc;
    }

    // A checkpoint on the writing connection, which waits for nobody (passive): true when the
    // whole log is in the file, so the next write starts the log over.
    bool FoldLogBack() noexcept {
        int logFrames = -1, folded = -1;
        int rc =
            sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, &logFrames, &folded);
        return rc == SQLITE_OK && logFrames > 0 && folded == logFrames;
    }

    // One change by the caller: memory only, committed by the next `Flush`.
    void Change(Op op, std::string_view key, int value) noexcept { Keep(op, key, value); }

    // Commits every change not in the file yet, in one transaction.
    void Flush() noexcept {
        if (mode != Mode::File || kept.empty()) return;
        commitTried = true;
        lastCommitTry = std::chrono::steady_clock::now();
        WriteKept(true);
    }

    void FlushAtFrameEnd(std::chrono::steady_clock::time_point now) noexcept {
        if (mode != Mode::File || kept.empty()) return;
        if (commitTried && now - lastCommitTry < kPrefsCommitInterval) return;
        commitTried = true;
        lastCommitTry = now;
        WriteKept(true);
    }

    bool Keep(Op op, std::string_view key, int value) noexcept {
        try {
            kept.Add(op, key, value);
            return true;
        } catch (...) {
            return false;  // out of memory: the change is lost, as it would be anywhere
        }
    }

    void WarnValue(std::string_view key) noexcept {
        try {
            if (warnedKeys.find(key) != warnedKeys.end()) return;
            warnedKeys.emplace(key);
            SafeLog(LogLevel::Warning, "Stored settings file " + path + ": the value of key \"" +
                                           std::string(key) +
                                           "\" is not an integer in the range of int; reading "
                                           "the default instead");
        } catch (...) {
        }
    }

    // Reads every key of the file into `kept`. A damaged file is replaced and the fresh one read
    // (empty); any other failure is logged and the file reads as empty for this run, while
    // changes are still written.
    void LoadAll() {
        for (int attempt = 0; attempt < 2 && select; ++attempt) {
            int rc;
            while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
                const char* text = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
                std::string key(text ? text : "",
                                static_cast<size_t>(sqlite3_column_bytes(select, 0)));
                std::optional<sqlite3_int64> value = StoredInteger(select, 1);
                kept.Load(std::move(key), value.value_or(0), value.has_value());
            }
            if (rc != SQLITE_DONE) rc = sqlite3_extended_errcode(db);
            sqlite3_reset(select);
            if (rc == SQLITE_DONE) return;
            kept.keys.clear();
            if (!ReadFailed(rc)) return;
        }
    }

    // Reads `key` into `present`, `value` and `isInt`.
    bool Lookup(std::string_view key, bool& present, sqlite3_int64& value, bool& isInt) noexcept {
        isInt = true;
        auto it = kept.keys.find(key);
        present = it != kept.keys.end() && it->second.present;
        if (present) {
            value = it->second.value;
            isInt = it->second.isInt;
        }
        return true;
    }
};

PrefsStore::PrefsStore(std::string path, PrefsLinks links) : impl_(std::make_unique<Impl>()) {
    impl_->path = std::move(path);
    impl_->refuseLinks = links == PrefsLinks::Refuse;
    impl_->Start();
}

PrefsStore::~PrefsStore() {
    // A last attempt for changes whose write failed; quiet, since the failure was logged and the
    // log may already be gone when a store outlives it at exit.
    if (impl_->mode == Mode::File && !impl_->kept.empty()) impl_->WriteKept(false);
    impl_->CloseFile();
}

int PrefsStore::GetInt(std::string_view key, int defaultValue) noexcept {
    bool present = false, isInt = true;
    sqlite3_int64 value = 0;
    if (!impl_->Lookup(key, present, value, isInt) || !present) return defaultValue;
    if (!isInt || value < INT_MIN || value > INT_MAX) {
        impl_->WarnValue(key);
        return defaultValue;
    }
    return static_cast<int>(value);
}

void PrefsStore::SetInt(std::string_view key, int value) noexcept {
    impl_->Change(Op::Set, key, value);
}

bool PrefsStore::HasKey(std::string_view key) noexcept {
    bool present = false, isInt = true;
    sqlite3_int64 value = 0;
    return impl_->Lookup(key, present, value, isInt) && present;
}

void PrefsStore::DeleteKey(std::string_view key) noexcept {
    impl_->Change(Op::Delete, key, 0);
}

void PrefsStore::DeleteAll() noexcept {
    impl_->Change(Op::DeleteAll, {}, 0);
}

void PrefsStore::Flush() noexcept {
    impl_->Flush();
}

void PrefsStore::FlushAtFrameEnd(std::chrono::steady_clock::time_point now) noexcept {
    impl_->FlushAtFrameEnd(now);
}

bool PrefsStore::IsPersistent() const noexcept {
    return impl_->mode == Mode::File;
}

const std::string& PrefsStore::path() const noexcept {
    return impl_->path;
}

// ---- PlayerPrefs ----

namespace {
std::unique_ptr<PrefsStore>& Current() {
    static std::unique_ptr<PrefsStore> store;
    return store;
}
PrefsStore& Store() {
    if (!Current()) PlayerPrefs::UseDefaultLocation();
    return *Current();
}
}  // namespace

int PlayerPrefs::GetInt(std::string_view key, int defaultValue) {
    return Store().GetInt(key, defaultValue);
}
void PlayerPrefs::SetInt(std::string_view key, int value) {
    Store().SetInt(key, value);
}
bool PlayerPrefs::HasKey(std::string_view key) {
    return Store().HasKey(key);
}
void PlayerPrefs::DeleteKey(std::string_view key) {
    Store().DeleteKey(key);
}
void PlayerPrefs::DeleteAll() {
    Store().DeleteAll();
}
void PlayerPrefs::Save() {
    if (Current()) Current()->Flush();
}
void PlayerPrefs::SaveAtFrameEnd() {
    if (Current()) Current()->FlushAtFrameEnd(std::chrono::steady_clock::now());
}

bool PlayerPrefs::Open(std::string path, PrefsLinks links) {
    Current().reset();
    Current() = std::make_unique<PrefsStore>(std::move(path), links);
    Engine::SetPersistHook(
        [](bool endOfFrame) { endOfFrame ? PlayerPrefs::SaveAtFrameEnd() : PlayerPrefs::Save(); });
    return Current()->IsPersistent();
}

bool PlayerPrefs::UseDefaultLocation() {
    const std::string& folder = Application::persistentDataPath();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        SafeLog(LogLevel::Warning,
                "Stored settings folder " + folder + " cannot be created (" + ec.message() + ")");
    return Open((fs::path(folder) / "settings.db").string());
}

void PlayerPrefs::Close() {
    Current().reset();
}

bool PlayerPrefs::IsPersistent() {
    return Current() && Current()->IsPersistent();
}

}  // namespace eng
