// Stored settings: integers by string key, kept across launches.
//
// `PrefsStore` keeps the values in one SQLite file (WAL journal, `synchronous=NORMAL`). Every
// write is its own autocommit transaction: once `SetInt`, `DeleteKey` or `DeleteAll` returns,
// the change is in the file's write-ahead log (unless the write failed, see below) and survives
// the process being killed at any moment. Commits do not wait for the disk (no fsync per write), so
// a burst of writes in one frame does not stall it; an operating-system crash or power loss may
// drop the last few writes but never leaves a damaged file. Folding the log back into the main file
// (a checkpoint, which does wait for the disk) runs on the store's own background thread, which
// uses its own connection and shares with the caller only a request flag under a mutex.
//
// Several processes may open the same file at once, a fresh one included: the table is made
// inside a write transaction, a connection waits about a second for another's lock, and none of
// them takes another's half-made file for damage.
//
// A write that fails (a full disk, an I/O error) is logged once, not again until a write
// succeeds. The change is kept in memory, where reads see it, and is written together with the
// changes kept before it at the next write; the first one that succeeds logs that writing works
// again. Closing the store makes one more, silent, attempt; what still fails then is lost. A
// fresh file that cannot be written at opening reads as empty and is set up (journal mode and
// table) by the first write that works.
//
// Only a file that is not a settings database (not SQLite, malformed, or a foreign schema) is
// damaged: it is reported in the log, renamed aside to `<path>.damaged-<n>` and replaced by a
// fresh one. A zero-byte file is a fresh database. Every other problem leaves the file where it
// is. A file that cannot be written (read-only file, folder or file system) is read, the
// changes of the run are seen by reads but not saved, and the log says so once. When no file
// can be used at all (the path is a directory, the folder is missing, the file cannot be read
// or stays locked) the store says so in the log and keeps the values in memory for the rest of
// the run. No function of this header throws.
//
// Reads go to the file unless a kept change covers the key, so they see the last value this
// store was given and otherwise the last committed one, including values written by another
// connection or process.
//
// A store is used from one thread at a time (the engine's main thread). It must not be used
// across `fork()`: a child process opens its own store.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace eng {

class PrefsStore {
  public:
    /// Opens the settings file at `path`, creating it (not its folder) when absent. Never fails:
    /// problems are logged and end in a fresh file or an in-memory store.
    explicit PrefsStore(std::string path);
    /// Closes the file; every write made so far is committed, except kept changes whose last
    /// attempt here fails too.
    ~PrefsStore();
    PrefsStore(const PrefsStore&) = delete;
    PrefsStore& operator=(const PrefsStore&) = delete;

    /// The value stored under `key`, or `defaultValue` when the key is absent or its stored
    /// value is not an integer in the range of `int` (that case is logged once per key).
    int GetInt(std::string_view key, int defaultValue) noexcept;
    /// Stores `value` under `key` (keys are taken byte for byte) and commits it.
    void SetInt(std::string_view key, int value) noexcept;
    bool HasKey(std::string_view key) noexcept;
    /// Removes `key` and commits; a missing key is not an error.
    void DeleteKey(std::string_view key) noexcept;
    /// Removes every key and commits.
    void DeleteAll() noexcept;

    /// True while changes are written to the file (kept ones included, while writes fail);
    /// false when the file is only read or the store fell back to memory.
    bool IsPersistent() const noexcept;
    /// The path given at construction.
    const std::string& path() const noexcept;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

/// The process-wide stored settings. The first access opens the default location unless
/// `Open` was called; main thread only. Reads and writes behave as `PrefsStore`'s.
class PlayerPrefs {
  public:
    static int GetInt(std::string_view key, int defaultValue);
    static void SetInt(std::string_view key, int value);
    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();
    /// Does nothing: every write is committed when it returns, or kept and written with the next
    /// write that succeeds. Kept for callers that want to mark a point where their values must
    /// be on the device.
    static void Save();

    /// Closes the current store (if any) and opens the file at `path`. Returns true when changes
    /// are written to that file, false when it is only read or the store fell back to memory
    /// (already logged).
    static bool Open(std::string path);
    /// Opens `settings.db` in `Application::persistentDataPath()`, creating the folder first.
    static bool UseDefaultLocation();
    /// Closes the current store; the next access opens the default location again.
    static void Close();
    /// True when a store is open and keeps its values in a file.
    static bool IsPersistent();
};

}  // namespace eng
