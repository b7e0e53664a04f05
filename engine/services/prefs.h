// Stored settings: integers by string key, kept across launches.
//
// `PrefsStore` keeps the values in one SQLite file (WAL journal, `synchronous=NORMAL`). The file
// is read once, at opening; from then on reads are served from memory and writes change memory
// and mark the key as not yet written. `Flush` commits every such change in one transaction;
// once it returns, they are in the file's write-ahead log (unless the commit failed, see below)
// and survive the process being killed at any moment. `PlayerPrefs` flushes when the pause or
// the game-over panel opens, when the window closes or loses focus, on `Save` and on closing,
// each time at once; and at the end of a frame, at most once per `kPrefsCommitInterval`
// (0.25 s) of real time. A write is therefore in the file by the end of the first frame that
// ends 0.25 s or more after the commit before it: a write made when no commit was made in the
// last 0.25 s (a lone change, such as a new best score) is committed at the end of its own
// frame, and a stream of writes (the score of every hit) is committed in batches of 0.25 s. A
// process killed at any moment loses at most the writes of the last 0.25 s and the frame in
// progress, never an earlier one, and never leaves a damaged file. Why 0.25 s: a commit costs
// about 25 us of wall time on a disk-backed file (11 us of CPU, the rest waiting for the file's
// locks and write calls), paid by the frame that makes it. Once per frame that was a fifth of a
// 100-ball board frame (about 110 us of CPU when measured); once per 0.25 s it takes about
// 0.01% of the running time whatever the frames cost, and a crash loses at most a quarter of a
// second of play, whose writes are the running score (the panels above commit at once). Commits do
// not wait for the disk (no fsync); an operating-system crash or power loss may drop the last few
// commits but never leaves a damaged file. Folding the log back into the main file (a checkpoint,
// which does wait for the disk) runs on the store's own background thread, which uses its own
// connection and shares with the caller only a request flag under a mutex.
//
// Several processes may open the same file at once, a fresh one included: the table is made
// inside a write transaction, a connection waits about a second for another's lock, and none of
// them takes another's half-made file for damage.
//
// Each commit that works, and each fresh file that replaces a damaged one, is announced through
// `Engine::Stored` with the file's path, in the call that commits and with the file whole: a host
// whose files are a copy of storage kept elsewhere (a browser page) copies the file there before
// anything that follows the commit, such as a panel showing a new best score. A commit that
// fails announces nothing.
//
// A commit that finds the disk full first folds the write-ahead log back into the file and tries
// once more: the log then starts over in the room it already takes, so on a nearly full disk,
// where the log could never grow to the size at which it is folded back, commits go on. A
// commit that still fails (a full disk, an I/O error) is logged once, not again until a commit
// succeeds. Its changes stay in memory, where reads see them, and are written together with
// later ones at the next flush; the first one that succeeds logs that writing works again. Closing
// the store makes one more, silent, attempt; what still fails then is lost. A fresh file that
// cannot be written at opening reads as empty and is set up (journal mode and table) by the first
// commit that works.
//
// Only a file that is not a settings database (not SQLite, malformed, or without a table
// prefs(key, value)) is damaged: it is reported in the log, renamed aside to `<path>.damaged-<n>`
// and replaced by a fresh one. A zero-byte file is a fresh database. Every other problem leaves
// the file where it is. A file of a later version is read and kept: it may hold more columns,
// tables and indexes, and values that are not integers (see `GetInt`); its writes name key and
// value only, so an added column with a default takes it. A file whose table has a column those
// writes cannot leave out (NOT NULL without a default), or whose key is not unique, is read and
// not written, as a read-only file is. The file records its layout's version in
// `PRAGMA user_version` (this one's is 1; a higher one is never lowered); prefs.cpp says what a
// later version may change. Nothing is written to a file before it is known to be a settings
// database or fresh, so another program's file (one a link leads to, say) is left byte for
// byte as it was.
//
// A link at the path is followed unless the store is opened with `PrefsLinks::Refuse`: the file
// it leads to is used, and when that one is damaged the link is moved aside, never the file it
// leads to. SQLite's own files beside the file (`-wal`, `-shm`, `-journal`) are never links; a
// link at one of those names is removed (the link, not what it leads to) with a log line. With
// `PrefsLinks::Refuse` a path that is a link, or that passes through one, is never opened: the
// store keeps its values in memory and says so.
//
// A file that cannot be written (read-only file, folder or file system) is read, the changes of
// the run are seen by reads but not saved, and the log says so once. When no file can be used
// at all (the path is a directory, the folder is missing, the file cannot be read or stays
// locked) the store says so in the log and keeps the values in memory for the rest of the run.
// No function of this header throws.
//
// Reads see the last value this store was given, or else the one the file held at opening:
// values another connection or process writes later are not seen until the file is opened
// again. Each store commits only the keys it changed, so two processes that write different
// keys of one file both keep their writes. A file replaced after damage during the run receives
// every value this store holds. Writing a key written before and flushing allocate no memory
// in the store.
//
// A store is used from one thread at a time (the engine's main thread). It must not be used
// across `fork()`: a child process opens its own store.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace eng {

/// The end-of-frame commit's bound: at most one commit per this much real time (see above).
inline constexpr std::chrono::milliseconds kPrefsCommitInterval{250};

/// Whether a store opens its file through a link (see above).
enum class PrefsLinks {
    Follow,  ///< a link at the path is used where it leads (a player's own settings file)
    Refuse,  ///< no link at the path or in a folder above it (a file in a private folder)
};

class PrefsStore {
  public:
    /// Opens the settings file at `path`, creating it (not its folder) when absent. Never fails:
    /// problems are logged and end in a fresh file or an in-memory store.
    explicit PrefsStore(std::string path, PrefsLinks links = PrefsLinks::Follow);
    /// Closes the file; every write made so far is committed, except kept changes whose last
    /// attempt here fails too.
    ~PrefsStore();
    PrefsStore(const PrefsStore&) = delete;
    PrefsStore& operator=(const PrefsStore&) = delete;

    /// The value stored under `key`, or `defaultValue` when the key is absent or its stored
    /// value is not an integer in the range of `int` (that case is logged once per key). A REAL
    /// that is a whole number, or a TEXT of a whole decimal number ("-40"), reads as that
    /// integer; a fraction, any other text, a BLOB or NULL reads the default, and stays in the
    /// file as it is until the key is written.
    int GetInt(std::string_view key, int defaultValue) noexcept;
    /// Stores `value` under `key` (keys are taken byte for byte); the next `Flush` commits it.
    void SetInt(std::string_view key, int value) noexcept;
    bool HasKey(std::string_view key) noexcept;
    /// Removes `key`; a missing key is not an error.
    void DeleteKey(std::string_view key) noexcept;
    /// Removes every key.
    void DeleteAll() noexcept;
    /// Commits every change made since the last commit that succeeded, in one transaction; does
    /// nothing when there is none or the file is not written.
    void Flush() noexcept;
    /// The end-of-frame commit: does what `Flush` does when no commit was tried in the
    /// `kPrefsCommitInterval` before `now` (one by `Flush` included), and otherwise leaves the
    /// changes to a later call or `Flush`. `now` comes from the steady clock.
    void FlushAtFrameEnd(std::chrono::steady_clock::time_point now) noexcept;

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
    /// Commits the open store's changes now (`PrefsStore::Flush`); opens nothing. The host calls
    /// it (through `Engine::Persist`) when the window closes or loses focus.
    static void Save();
    /// The end-of-frame commit of the open store (`PrefsStore::FlushAtFrameEnd` at the steady
    /// clock's now): at most one per `kPrefsCommitInterval`; opens nothing. The engine calls it
    /// at the end of every frame.
    static void SaveAtFrameEnd();

    /// Closes the current store (if any, which commits its changes) and opens the file at `path`.
    /// Returns true when changes are written to that file, false when it is only read or the store
    /// fell back to memory (already logged).
    static bool Open(std::string path, PrefsLinks links = PrefsLinks::Follow);
    /// Opens `settings.db` in `Application::persistentDataPath()`, creating the folder first.
    static bool UseDefaultLocation();
    /// Closes the current store; the next access opens the default location again.
    static void Close();
    /// True when a store is open and keeps its values in a file.
    static bool IsPersistent();
};

}  // namespace eng
