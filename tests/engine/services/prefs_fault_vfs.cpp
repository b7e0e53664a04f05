/*
 * Puts a shim between SQLite and the platform's default file layer: calls are handed on to that
 * layer, and some first consult switches that can refuse them. The constructor registers the shim
 * as the default; later opens go through ShimOpen, which decides once whether a file is subject to
 * faults and gives it a method table of its own. Those methods read the switches through the
 * file's owner pointer at each call, so a test can turn a fault on or off while a connection is
 * open. Connections must be closed before the FaultVfs they use is destroyed.
 */
#include "engine/services/prefs_fault_vfs.h"

#include <cstring>

namespace test {

namespace {

// One open file: our header followed by the platform layer's own file object.
struct ShimFile {
    // Must stay the first member: SQLite only knows the sqlite3_file address, and Shim() casts
    // that address back to a ShimFile.
    sqlite3_file base;
    // One table per file, because its version is taken from the real file; base.pMethods points in
    // here while the file is open.
    sqlite3_io_methods methods;
    FaultVfs* owner;
    bool faults;
    // The real file object starts at the first byte past this header, in space the constructor
    // reserves through szOsFile.
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

ShimFile* Shim(sqlite3_file* f) {
    return reinterpret_cast<ShimFile*>(f);
}
sqlite3_vfs* Real(sqlite3_vfs* vfs) {
    return static_cast<sqlite3_vfs*>(vfs->pAppData);
}

int ReadFault(ShimFile* f) {
    return f->faults ? f->owner->readsFail.load() : 0;
}
// A result of 0 equals SQLITE_OK and lets the caller go on; any other code is counted and returned
// before the real file is touched.
int WriteFault(ShimFile* f) {
    int rc = f->faults ? f->owner->writesFail.load() : 0;
    if (rc) ++f->owner->refusedWrites;
    return rc;
}

int Close(sqlite3_file* f) {
    sqlite3_file* r = Shim(f)->real();
    int rc = r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
    f->pMethods = nullptr;
    return rc;
}
int Read(sqlite3_file* f, void* buf, int n, sqlite3_int64 at) {
    if (int rc = ReadFault(Shim(f))) return rc;
    sqlite3_file* r = Shim(f)->real();
    return r->pMethods->xRead(r, buf, n, at);
}
int Write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 at) {
    if (int rc = WriteFault(Shim(f))) return rc;
    sqlite3_file* r = Shim(f)->real();
    return r->pMethods->xWrite(r, buf, n, at);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
    if (int rc = WriteFault(Shim(f))) return rc;
    sqlite3_file* r = Shim(f)->real();
    return r->pMethods->xTruncate(r, size);
}
// Takes no fault: a sync is handed on even while writesFail is set.
int Sync(sqlite3_file* f, int flags) {
    sqlite3_file* r = Shim(f)->real();
    return r->pMethods->xSync(r, flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) {
    sqlite3_file* r = Shim(f)->real();
    return r->pMethods->xFileSize(r, size);
}
int Lock(sqlite3_file* f, int level) {
    sqlite3_file* r = Shim(f)->real();
    return r->pMethods->xLock(r, level);
}
int Unlock(sqlite3_file* f, int level) {
    sqlite3_file* r = Shim(f)->real();
    return r->pMethods->xUnlock(r, level);
}
int CheckReservedLock(sqlite3_file* f, int* out) {
    sqlite3_file* r = Shim(f)->real();
    return r->pMethods->xCheckReservedLock(r, out);
}
int FileControl(sqlite3_file* f, int op, void* arg) {
    sqlite3_file* r = Shim(f)->real();
    // Growing a file ahead of its writes is a write too.
    if (op == SQLITE_FCNTL_SIZE_HINT)
        if (int rc = WriteFault(Shim(f))) return rc;
    return r->pMethods->xFileControl(r, op, arg);
}
int SectorSize(sqlite3_file* f) {
    sqlite3_file* r = Shim(f)->real();
    return r->pMethods->xSectorSize(r);
}
int DeviceCharacteristics(sqlite3_file* f) {
    sqlite3_file* r = Shim(f)->real();
    return r->pMethods->xDeviceCharacteristics(r);
}
// The shared-memory calls carry no fault checks, so readsFail and writesFail do not reach the WAL
// index or its locks.
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    sqlite3_file* r = Shim(f)->real();
    return r->pMethods->xShmMap(r, region, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
    sqlite3_file* r = Shim(f)->real();
    return r->pMethods->xShmLock(r, offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) {
    sqlite3_file* r = Shim(f)->real();
    r->pMethods->xShmBarrier(r);
}
int ShmUnmap(sqlite3_file* f, int deleteFlag) {
    sqlite3_file* r = Shim(f)->real();
    return r->pMethods->xShmUnmap(r, deleteFlag);
}
int Fetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
    // Reads through a memory map would pass a read fault by; refusing the map makes SQLite use
    // plain reads instead.
    if (ReadFault(Shim(f))) {
        *out = nullptr;
        // Success with a null pointer is how xFetch says that no mapping is available; an error
        // code would fail the read itself.
        return SQLITE_OK;
    }
    sqlite3_file* r = Shim(f)->real();
    return r->pMethods->xFetch(r, at, n, out);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 at, void* p) {
    sqlite3_file* r = Shim(f)->real();
    return r->pMethods->xUnfetch(r, at, p);
}

// The platform layer travels in the vfs object's `pAppData`; the switches belong to the one
// FaultVfs alive at a time.
FaultVfs* g_owner = nullptr;

int ShimOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags,
             int* outFlags) {
    ShimFile* f = Shim(file);
    // SQLite calls xClose only when pMethods is set, so with null here an early return below never
    // leads to Close.
    f->base.pMethods = nullptr;
    f->owner = g_owner;
    // SQLite passes a null name for temporary files, which therefore get no faults.
    f->faults = name && g_owner->Applies(name);
    // Journal and WAL files are opened through this function too; the flag keeps the two open
    // faults to the database file itself.
    bool mainDb = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    if (f->faults && mainDb) {
        if (int rc = g_owner->openMainFails.load()) return rc;
        if (g_owner->readOnlyMain) {
            // Read-only excludes the other two access flags: READWRITE|CREATE (2|4) becomes
            // READONLY (1), while other bits such as MAIN_DB are kept.
            flags &= ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            flags |= SQLITE_OPEN_READONLY;
        }
    }
    sqlite3_file* r = f->real();
    int rc = Real(vfs)->xOpen(Real(vfs), name, r, flags, outFlags);
    if (rc != SQLITE_OK || !r->pMethods) return rc;
    const sqlite3_io_methods* m = r->pMethods;
    // Copying the version keeps SQLite from calling methods the real file lacks: the Shm calls
    // need version 2, Fetch and Unfetch version 3.
    f->methods = sqlite3_io_methods{m->iVersion,
                                    Close,
                                    Read,
                                    Write,
                                    Truncate,
                                    Sync,
                                    FileSize,
                                    Lock,
                                    Unlock,
                                    CheckReservedLock,
                                    FileControl,
                                    SectorSize,
                                    DeviceCharacteristics,
                                    ShmMap,
                                    ShmLock,
                                    ShmBarrier,
                                    ShmUnmap,
                                    Fetch,
                                    Unfetch};
    f->base.pMethods = &f->methods;
    return SQLITE_OK;
}
// Here and in the functions below, the real layer is passed its own vfs object and not the shim's,
// since it may keep data of its own there.
int ShimDelete(sqlite3_vfs* vfs, const char* name, int syncDir) {
    return Real(vfs)->xDelete(Real(vfs), name, syncDir);
}
int ShimAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
    return Real(vfs)->xAccess(Real(vfs), name, flags, out);
}
int ShimFullPathname(sqlite3_vfs* vfs, const char* name, int n, char* out) {
    return Real(vfs)->xFullPathname(Real(vfs), name, n, out);
}
void* ShimDlOpen(sqlite3_vfs* vfs, const char* name) {
    return Real(vfs)->xDlOpen(Real(vfs), name);
}
void ShimDlError(sqlite3_vfs* vfs, int n, char* out) {
    Real(vfs)->xDlError(Real(vfs), n, out);
}
void (*ShimDlSym(sqlite3_vfs* vfs, void* handle, const char* sym))(void) {
    return Real(vfs)->xDlSym(Real(vfs), handle, sym);
}
void ShimDlClose(sqlite3_vfs* vfs, void* handle) {
    Real(vfs)->xDlClose(Real(vfs), handle);
}
int ShimRandomness(sqlite3_vfs* vfs, int n, char* out) {
    return Real(vfs)->xRandomness(Real(vfs), n, out);
}
int ShimSleep(sqlite3_vfs* vfs, int us) {
    return Real(vfs)->xSleep(Real(vfs), us);
}
int ShimCurrentTime(sqlite3_vfs* vfs, double* out) {
    return Real(vfs)->xCurrentTime(Real(vfs), out);
}
int ShimGetLastError(sqlite3_vfs* vfs, int n, char* out) {
    return Real(vfs)->xGetLastError ? Real(vfs)->xGetLastError(Real(vfs), n, out) : 0;
}
int ShimCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
    return Real(vfs)->xCurrentTimeInt64(Real(vfs), out);
}
}  // namespace

FaultVfs::FaultVfs(std::string folder) : folder_(std::move(folder)) {
    // Looked up before registering, or the search for the default would return this shim.
    previous_ = sqlite3_vfs_find(nullptr);
    sqlite3_vfs* real = previous_;
    // Set before the shim is registered, because ShimOpen reads it at the first open.
    g_owner = this;
    vfs_.iVersion = 2;
    vfs_.szOsFile = static_cast<int>(sizeof(ShimFile)) + real->szOsFile;
    vfs_.mxPathname = real->mxPathname;
    vfs_.zName = "bb-test-faults";
    vfs_.pAppData = real;
    vfs_.xOpen = ShimOpen;
    vfs_.xDelete = ShimDelete;
    vfs_.xAccess = ShimAccess;
    vfs_.xFullPathname = ShimFullPathname;
    vfs_.xDlOpen = ShimDlOpen;
    vfs_.xDlError = ShimDlError;
    vfs_.xDlSym = ShimDlSym;
    vfs_.xDlClose = ShimDlClose;
    vfs_.xRandomness = ShimRandomness;
    vfs_.xSleep = ShimSleep;
    vfs_.xCurrentTime = ShimCurrentTime;
    vfs_.xGetLastError = ShimGetLastError;
    vfs_.xCurrentTimeInt64 = ShimCurrentTimeInt64;
    sqlite3_vfs_register(&vfs_, 1);
}

FaultVfs::~FaultVfs() {
    sqlite3_vfs_unregister(&vfs_);
    // Passing 1 makes the earlier layer the default again, so connections opened from now on
    // bypass the shim.
    sqlite3_vfs_register(previous_, 1);
    g_owner = nullptr;
}

// A plain prefix comparison of the path text: with the folder "/tmp/a", "/tmp/a/settings.db" and
// its "-wal" file both match. An empty folder matches every path.
bool FaultVfs::Applies(const char* path) const {
    return std::strncmp(path, folder_.c_str(), folder_.size()) == 0;
}

}  // namespace test
