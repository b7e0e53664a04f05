#include "engine/prefs.h"

#include <sqlite3.h>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "engine/application.h"
#include "engine/log.h"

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

int RetryShortly(void*, int attempts) {
    if (attempts >= kBusyRetries) return 0;
    std::this_thread::sleep_for(kBusyRetryDelay);
    return 1;
}

constexpr const char* kCreateTable =
    "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL) STRICT, "
    "WITHOUT ROWID";
constexpr const char* kSelect = "SELECT value FROM prefs WHERE key = ?1";
constexpr const char* kUpsert =
    "INSERT INTO prefs(key, value) VALUES(?1, ?2) "
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value";
constexpr const char* kDelete = "DELETE FROM prefs WHERE key = ?1";
constexpr const char* kDeleteAll = "DELETE FROM prefs";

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
    Damaged,     // not a database, malformed or a foreign schema: move aside, start fresh
    CannotOpen,  // the file cannot be used for reading and writing: move aside, start fresh
    Transient,   // locked by someone else or out of memory: leave the file alone
};

OpenResult Classify(int rc) {
    switch (rc & 0xff) {
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
        case SQLITE_FORMAT:
        case SQLITE_SCHEMA:
            return OpenResult::Damaged;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_NOMEM:
        case SQLITE_INTERRUPT:
            return OpenResult::Transient;
        default:
            return OpenResult::CannotOpen;
    }
}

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

}  // namespace

struct PrefsStore::Impl {
    std::string path;
    sqlite3* db = nullptr;
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* remove = nullptr;
    sqlite3_stmt* removeAll = nullptr;

    // In-memory fallback, used when no file can be kept.
    bool inMemory = false;
    std::map<std::string, int, std::less<>> memory;

    // Background checkpoint: its own connection, touched only by the worker thread once started.
    sqlite3* checkpointDb = nullptr;
    std::thread worker;
    std::mutex mutex;
    std::condition_variable wake;
    bool checkpointRequested = false;
    bool stopWorker = false;
    int logPages = 0;  // size of the log at the last request

    std::set<std::string, std::less<>> warnedKeys;
    // Repeated failures (a full disk, say) are logged once until an operation succeeds again.
    bool failureLogged = false;
    bool recovering = false;

    // ---- opening ----

    void Start() noexcept {
        try {
            StartFile();
        } catch (...) {
            CloseFile();
            inMemory = true;
        }
    }

    void StartFile() {
        if (path.empty()) {
            FallBackToMemory("Stored settings path is empty");
            return;
        }
        std::error_code ec;
        fs::file_status st = fs::status(path, ec);
        bool existed = fs::exists(st);
        if (existed && !fs::is_regular_file(st)) {
            FallBackToMemory("Stored settings file " + path + " is " +
                             (fs::is_directory(st) ? "a directory" : "not a regular file"));
            return;
        }
        std::string message;
        OpenResult r = TryOpen(message);
        if (r == OpenResult::Ok) return;
        CloseFile();
        std::string what =
            (r == OpenResult::Damaged ? " is damaged (" : " cannot be opened (") + message + ")";
        if (r == OpenResult::Transient || !existed) {
            FallBackToMemory("Stored settings file " + path + what);
            return;
        }
        ReplaceDamaged(what);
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
        if (TryOpen(message) != OpenResult::Ok) {
            CloseFile();
            FallBackToMemory("Stored settings file " + path + what + "; moved aside to " + aside +
                             ", but a fresh file cannot be created (" + message + ")");
            return;
        }
        SafeLog(LogLevel::Warning, "Stored settings file " + path + what + "; moved aside to " +
                                       aside + ", starting with defaults");
    }

    void FallBackToMemory(const std::string& reason) {
        inMemory = true;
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
        return Classify(rc);
    }

    // Runs a statement without results (or ignoring them).
    int Exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

    OpenResult TryOpen(std::string& message) {
        // A leading "file:" would be read as a URI by some SQLite builds.
        std::string name = path.rfind("file:", 0) == 0 ? "./" + path : path;
        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX |
                    SQLITE_OPEN_EXRESCODE;
        int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
        if (rc != SQLITE_OK) return Fail(message, rc);
        sqlite3_busy_handler(db, &RetryShortly, nullptr);
        // Takes effect only on a file without pages yet.
        if ((rc = Exec(("PRAGMA page_size=" + std::to_string(kPageSize)).c_str())) != SQLITE_OK)
            return Fail(message, rc);

        sqlite3_stmt* stmt = nullptr;
        rc = sqlite3_prepare_v2(db, "PRAGMA journal_mode=WAL", -1, &stmt, nullptr);
        if (rc != SQLITE_OK) return Fail(message, rc);
        rc = sqlite3_step(stmt);
        std::string mode;
        if (rc == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(stmt, 0);
            mode = t ? reinterpret_cast<const char*>(t) : "";
        }
        sqlite3_finalize(stmt);
        if (rc != SQLITE_ROW) return Fail(message, rc);
        if (sqlite3_db_readonly(db, "main") == 1) {
            message = "the file is read-only";
            return OpenResult::CannotOpen;
        }
        bool wal = mode == "wal";
        if (!wal)
            SafeLog(LogLevel::Warning, "Stored settings file " + path +
                                           " cannot use a write-ahead log (journal mode " + mode +
                                           "); every write waits for the disk");
        if ((rc = Exec("PRAGMA synchronous=NORMAL")) != SQLITE_OK) return Fail(message, rc);
        if ((rc = Exec("PRAGMA journal_size_limit=1048576")) != SQLITE_OK) return Fail(message, rc);

        // Cheap integrity check: the file is a few pages.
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

        OpenResult schema = CheckSchema(message);
        if (schema != OpenResult::Ok) return schema;

        for (auto [sql, out] : {std::pair{kSelect, &select}, std::pair{kUpsert, &upsert},
                                std::pair{kDelete, &remove}, std::pair{kDeleteAll, &removeAll}}) {
            rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, out, nullptr);
            if (rc != SQLITE_OK) return Fail(message, rc);
        }
        if (wal) StartCheckpointer(name);
        return OpenResult::Ok;
    }

    // A fresh file gets the table; an existing one must hold exactly prefs(key TEXT PRIMARY
    // KEY, value INTEGER). Other tables are tolerated.
    OpenResult CheckSchema(std::string& message) {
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
            if ((rc = Exec(kCreateTable)) != SQLITE_OK) return Fail(message, rc);
            return OpenResult::Ok;
        }
        rc = sqlite3_prepare_v2(db, "PRAGMA table_info(prefs)", -1, &stmt, nullptr);
        if (rc != SQLITE_OK) return Fail(message, rc);
        int columns = 0;
        bool keyOk = false, valueOk = false;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            ++columns;
            const unsigned char* colName = sqlite3_column_text(stmt, 1);
            std::string_view col = colName ? reinterpret_cast<const char*>(colName) : "";
            const unsigned char* type = sqlite3_column_text(stmt, 2);
            int pk = sqlite3_column_int(stmt, 5);
            if (col == "key") keyOk = SameType(type, "TEXT") && pk == 1;
            if (col == "value") valueOk = SameType(type, "INTEGER") && pk == 0;
        }
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE) return Fail(message, rc);
        if (columns != 2 || !keyOk || !valueOk) {
            message = "unexpected schema: no table prefs(key TEXT PRIMARY KEY, value INTEGER)";
            return OpenResult::Damaged;
        }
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
        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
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
        for (sqlite3_stmt** s : {&select, &upsert, &remove, &removeAll}) {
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

    // Returns true when the caller should retry once: the file turned out to be damaged and has
    // been replaced by a fresh one.
    bool Failed(sqlite3_stmt* stmt, int rc, const char* doing) noexcept {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        try {
            std::string message = sqlite3_errmsg(db);
            if (IsDamageCode(rc) && !recovering) {
                recovering = true;
                CloseFile();
                ReplaceDamaged(" is damaged (" + message + ")");
                recovering = false;
                failureLogged = false;
                return true;
            }
            if (!failureLogged) {
                failureLogged = true;
                SafeLog(LogLevel::Error, "Stored settings file " + path + ": " + doing +
                                             " failed (" + message +
                                             "); further failures are not logged until one "
                                             "succeeds");
            }
        } catch (...) {
        }
        return false;
    }

    void Done(sqlite3_stmt* stmt) noexcept {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        failureLogged = false;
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

    // Reads `key` into `present`, `value` and `isInt`; returns false when the read failed.
    bool Lookup(std::string_view key, bool& present, sqlite3_int64& value, bool& isInt) noexcept {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (inMemory) {
                auto it = memory.find(key);
                present = it != memory.end();
                if (present) value = it->second;
                isInt = true;
                return true;
            }
            int rc = BindKey(select, key);
            if (rc == SQLITE_OK) rc = sqlite3_step(select);
            if (rc == SQLITE_ROW || rc == SQLITE_DONE) {
                present = rc == SQLITE_ROW;
                if (present) {
                    isInt = sqlite3_column_type(select, 0) == SQLITE_INTEGER;
                    value = sqlite3_column_int64(select, 0);
                }
                Done(select);
                return true;
            }
            if (!Failed(select, rc, "reading a value")) return false;
        }
        return false;
    }

    // Runs a write statement; `bind` sets its parameters.
    template <typename Bind>
    void Write(sqlite3_stmt* Impl::*which, const char* doing, Bind bind) noexcept {
        for (int attempt = 0; attempt < 2; ++attempt) {
            sqlite3_stmt* stmt = this->*which;
            int rc = bind(stmt);
            if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE) {
                Done(stmt);
                return;
            }
            if (!Failed(stmt, rc, doing)) return;
            if (inMemory) return;
        }
    }
};

PrefsStore::PrefsStore(std::string path) : impl_(std::make_unique<Impl>()) {
    impl_->path = std::move(path);
    impl_->Start();
}

PrefsStore::~PrefsStore() {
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
    if (impl_->inMemory) {
        try {
            auto it = impl_->memory.find(key);
            if (it != impl_->memory.end())
                it->second = value;
            else
                impl_->memory.emplace(std::string(key), value);
        } catch (...) {
        }
        return;
    }
    impl_->Write(&Impl::upsert, "writing a value", [&](sqlite3_stmt* s) {
        int rc = BindKey(s, key);
        return rc == SQLITE_OK ? sqlite3_bind_int(s, 2, value) : rc;
    });
    // A write that ended in the fallback to memory still takes effect there.
    if (impl_->inMemory) SetInt(key, value);
}

bool PrefsStore::HasKey(std::string_view key) noexcept {
    bool present = false, isInt = true;
    sqlite3_int64 value = 0;
    return impl_->Lookup(key, present, value, isInt) && present;
}

void PrefsStore::DeleteKey(std::string_view key) noexcept {
    if (impl_->inMemory) {
        auto it = impl_->memory.find(key);
        if (it != impl_->memory.end()) impl_->memory.erase(it);
        return;
    }
    impl_->Write(&Impl::remove, "deleting a key", [&](sqlite3_stmt* s) { return BindKey(s, key); });
}

void PrefsStore::DeleteAll() noexcept {
    if (impl_->inMemory) {
        impl_->memory.clear();
        return;
    }
    impl_->Write(&Impl::removeAll, "deleting all keys", [](sqlite3_stmt*) { return SQLITE_OK; });
}

bool PrefsStore::IsPersistent() const noexcept {
    return !impl_->inMemory;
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
void PlayerPrefs::Save() {}

bool PlayerPrefs::Open(std::string path) {
    Current().reset();
    Current() = std::make_unique<PrefsStore>(std::move(path));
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
