// A SQLite file layer for tests that passes every call through to the platform's own layer and,
// for files under one folder, can make the settings database open read-only or make opening,
// reading or writing fail with a chosen code (a full disk, an I/O error, a refused open).
//
// While a `FaultVfs` lives it is SQLite's default, so a store under test uses it without knowing;
// the previous default is restored when it is destroyed. The switches are atomic: the store's
// background checkpoint thread goes through the same layer.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <string>

namespace test {

class FaultVfs {
  public:
    /// Injects faults only into files whose path starts with `folder`.
    explicit FaultVfs(std::string folder);
    ~FaultVfs();
    FaultVfs(const FaultVfs&) = delete;
    FaultVfs& operator=(const FaultVfs&) = delete;

    /// The main database file opens read-only, as a file without write permission does.
    std::atomic<bool> readOnlyMain{false};
    /// Opening the main database fails with this code (0: no fault).
    std::atomic<int> openMainFails{0};
    /// Every read fails with this code (0: no fault).
    std::atomic<int> readsFail{0};
    /// Every write, truncation or growth of a file fails with this code (0: no fault).
    std::atomic<int> writesFail{0};
    /// Number of writes refused so far.
    std::atomic<int> refusedWrites{0};

    bool Applies(const char* path) const;

  private:
    std::string folder_;
    sqlite3_vfs vfs_{};
    sqlite3_vfs* previous_ = nullptr;
};

}  // namespace test
