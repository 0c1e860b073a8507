// SQLite has no setting that gathers its log writes, and no library does it
// for its file layer, so this layer is ours. It relies on how SQLite writes a
// frame: a 24-byte header (bytes 4 to 7 non-zero in a commit frame) and then
// the page, each by one write.
#include "log_writes.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "sqlite3.h"

namespace quor {

namespace {

// A write of exactly this many bytes is taken as a frame header; a write of any other size never
// is.
constexpr int FRAME_HEADER_BYTES = 24;

// Set by install_log_writes from sqlite3_vfs_find(nullptr); every layer call forwards to it.
sqlite3_vfs* inner_vfs = nullptr;  // SQLite's own default, set once
sqlite3_vfs layer_vfs;

// base comes first, so the sqlite3_file pointer SQLite passes in can be cast to LayerFile, which
// fills the start of the szOsFile bytes SQLite allocates for each open file.
struct LayerFile {
  sqlite3_file base;
  sqlite3_file* inner;  // SQLite's own file, in the same allocation after this struct
  bool is_log;
  // The gathered run: run_len bytes from run_start, in run (LOG_RUN_BYTES,
  // made on the first gathered write).
  char* run;
  // File offset of run[0]; after a flush it moves to the end of the written bytes, so a write
  // continuing there still lines up with run_start + run_len.
  sqlite3_int64 run_start;
  size_t run_len;
  sqlite3_int64 next_offset;  // just past the last write; -1 before any
  bool commit_pending;        // a commit frame's header was written, its page not yet
};

// sizeof(LayerFile) rounded up to a multiple of 16, so the inner file starts aligned: 56 bytes
// would give (56 + 15) & ~15 = 64.
constexpr size_t INNER_OFFSET = (sizeof(LayerFile) + 15) & ~size_t{15};

LayerFile* as_layer(sqlite3_file* f) { return reinterpret_cast<LayerFile*>(f); }

// Writes the run with one inner write at run_start and starts an empty run just past it;
// commit_pending is cleared even when the run was empty.
int flush_run(LayerFile* f) {
  f->commit_pending = false;
  if (f->run_len == 0) return SQLITE_OK;
  const int rc = f->inner->pMethods->xWrite(f->inner, f->run, static_cast<int>(f->run_len), f->run_start);
  f->run_start += static_cast<sqlite3_int64>(f->run_len);
  f->run_len = 0;
  return rc;
}

int flush_log(LayerFile* f) { return f->is_log ? flush_run(f) : SQLITE_OK; }

// A flush error, if any, is returned in place of the close result; the inner file is closed and
// the run freed either way.
int layer_close(sqlite3_file* file) {
  LayerFile* f = as_layer(file);
  const int rc = flush_log(f);
  const int closed = f->inner->pMethods->xClose(f->inner);
  std::free(f->run);
  f->run = nullptr;
  return rc == SQLITE_OK ? closed : rc;
}

// Flushes only when [offset, offset + n) overlaps the gathered bytes: with run_start 4096 and
// run_len 4120 (end 8216), a read at 8216 goes straight through, while a 100-byte read at 8200
// flushes first.
int layer_read(sqlite3_file* file, void* out, int n, sqlite3_int64 offset) {
  LayerFile* f = as_layer(file);
  const sqlite3_int64 run_end = f->run_start + static_cast<sqlite3_int64>(f->run_len);
  if (f->run_len > 0 && offset < run_end && offset + n > f->run_start) {
    const int rc = flush_run(f);
    if (rc != SQLITE_OK) return rc;
  }
  return f->inner->pMethods->xRead(f->inner, out, n, offset);
}

bool is_commit_header(const void* data, int n) {
  if (n != FRAME_HEADER_BYTES) return false;
  const unsigned char* b = static_cast<const unsigned char*>(data);
  return (b[4] | b[5] | b[6] | b[7]) != 0;
}

// A log write that continues the last one joins the run; any other write
// (a frame rewritten in place) first writes the run, then goes straight
// through, as does a write too large to gather.
int log_write(LayerFile* f, const void* data, int n, sqlite3_int64 offset) {
  // The write right after a commit header is that frame's page, unless it is itself a header, so
  // the run has to be written once the page joins it.
  const bool ends_commit = f->commit_pending && !is_commit_header(data, n);
  // Both must match. next_offset starts at -1, so the first log write never joins. After a
  // straight-through write, the next write matches because run_start was set to its offset.
  const bool next = offset == f->next_offset && offset == f->run_start + static_cast<sqlite3_int64>(f->run_len);
  // Recorded before either path, so the next call compares against this write.
  f->next_offset = offset + n;
  // Straight through: the run is written first so the file receives bytes in SQLite's order, and
  // run_start moves past this write so the following one can start a run there.
  if (!next || static_cast<size_t>(n) > LOG_RUN_BYTES) {
    int rc = flush_run(f);
    if (rc == SQLITE_OK) rc = f->inner->pMethods->xWrite(f->inner, data, n, offset);
    f->run_start = offset + n;
    f->commit_pending = is_commit_header(data, n);
    return rc;
  }
  // Flushes rather than overfill, so no inner write exceeds LOG_RUN_BYTES. With 4096-byte pages
  // each frame takes 4120 bytes, so 29 frames fill 119480. The 30th frame's header brings the run
  // to 119504, and its page would make 123600, so the run is written before that page joins.
  if (f->run_len + static_cast<size_t>(n) > LOG_RUN_BYTES) {
    const int rc = flush_run(f);
    if (rc != SQLITE_OK) return rc;
  }
  // Allocated on the first gathered write, so a log that only ever writes straight through never
  // allocates.
  if (!f->run) {
    f->run = static_cast<char*>(std::malloc(LOG_RUN_BYTES));
    if (!f->run) return SQLITE_NOMEM;
  }
  std::memcpy(f->run + f->run_len, data, static_cast<size_t>(n));
  f->run_len += static_cast<size_t>(n);
  // The commit frame's page has just joined; writing the run now puts the whole commit in the file
  // before this call returns.
  if (ends_commit) return flush_run(f);
  // Reached only when no flush happened; the page that follows will end the commit.
  if (is_commit_header(data, n)) f->commit_pending = true;
  return SQLITE_OK;
}

// Only a write-ahead log gathers writes; every other file writes straight through.
int layer_write(sqlite3_file* file, const void* data, int n, sqlite3_int64 offset) {
  LayerFile* f = as_layer(file);
  if (f->is_log) return log_write(f, data, n, offset);
  return f->inner->pMethods->xWrite(f->inner, data, n, offset);
}

// The run is written before any of these, so SQLite sees the file it wrote.
int layer_truncate(sqlite3_file* file, sqlite3_int64 size) {
  // Without the flush, a later flush could write gathered bytes back beyond the new end.
  LayerFile* f = as_layer(file);
  const int rc = flush_log(f);
  return rc != SQLITE_OK ? rc : f->inner->pMethods->xTruncate(f->inner, size);
}

int layer_sync(sqlite3_file* file, int flags) {
  LayerFile* f = as_layer(file);
  // Flushing first makes the sync cover the gathered bytes.
  const int rc = flush_log(f);
  return rc != SQLITE_OK ? rc : f->inner->pMethods->xSync(f->inner, flags);
}

int layer_file_size(sqlite3_file* file, sqlite3_int64* size) {
  LayerFile* f = as_layer(file);
  // The size then counts the gathered bytes that SQLite takes as written.
  const int rc = flush_log(f);
  return rc != SQLITE_OK ? rc : f->inner->pMethods->xFileSize(f->inner, size);
}

int layer_file_control(sqlite3_file* file, int op, void* arg) {
  LayerFile* f = as_layer(file);
  // Every op flushes, whatever it asks, since the layer does not tell one op from another.
  const int rc = flush_log(f);
  return rc != SQLITE_OK ? rc : f->inner->pMethods->xFileControl(f->inner, op, arg);
}

// Locks and device questions touch no file data, so they pass through without a flush.
int layer_lock(sqlite3_file* file, int level) {
  sqlite3_file* in = as_layer(file)->inner;
  return in->pMethods->xLock(in, level);
}

int layer_unlock(sqlite3_file* file, int level) {
  sqlite3_file* in = as_layer(file)->inner;
  return in->pMethods->xUnlock(in, level);
}

int layer_check_reserved_lock(sqlite3_file* file, int* out) {
  sqlite3_file* in = as_layer(file)->inner;
  return in->pMethods->xCheckReservedLock(in, out);
}

int layer_sector_size(sqlite3_file* file) {
  sqlite3_file* in = as_layer(file)->inner;
  return in->pMethods->xSectorSize(in);
}

int layer_device_characteristics(sqlite3_file* file) {
  sqlite3_file* in = as_layer(file)->inner;
  return in->pMethods->xDeviceCharacteristics(in);
}

// layer_methods declares version 3, so SQLite may call these; an inner file of an older version
// lacks them and gets SQLITE_IOERR back instead.
int layer_shm_map(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
  sqlite3_file* in = as_layer(file)->inner;
  if (in->pMethods->iVersion < 2) return SQLITE_IOERR;
  return in->pMethods->xShmMap(in, region, size, extend, out);
}

int layer_shm_lock(sqlite3_file* file, int offset, int n, int flags) {
  sqlite3_file* in = as_layer(file)->inner;
  if (in->pMethods->iVersion < 2) return SQLITE_IOERR;
  return in->pMethods->xShmLock(in, offset, n, flags);
}

void layer_shm_barrier(sqlite3_file* file) {
  sqlite3_file* in = as_layer(file)->inner;
  if (in->pMethods->iVersion >= 2) in->pMethods->xShmBarrier(in);
}

int layer_shm_unmap(sqlite3_file* file, int remove) {
  sqlite3_file* in = as_layer(file)->inner;
  if (in->pMethods->iVersion < 2) return SQLITE_IOERR;
  return in->pMethods->xShmUnmap(in, remove);
}

int layer_fetch(sqlite3_file* file, sqlite3_int64 offset, int n, void** out) {
  sqlite3_file* in = as_layer(file)->inner;
  if (in->pMethods->iVersion < 3) return SQLITE_IOERR;
  return in->pMethods->xFetch(in, offset, n, out);
}

int layer_unfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
  sqlite3_file* in = as_layer(file)->inner;
  if (in->pMethods->iVersion < 3) return SQLITE_IOERR;
  return in->pMethods->xUnfetch(in, offset, page);
}

// Version 3 tells SQLite that the shared-memory and fetch entries are present; the entries follow
// the field order of sqlite3_io_methods.
const sqlite3_io_methods layer_methods = {
    3,
    layer_close,
    layer_read,
    layer_write,
    layer_truncate,
    layer_sync,
    layer_file_size,
    layer_lock,
    layer_unlock,
    layer_check_reserved_lock,
    layer_file_control,
    layer_sector_size,
    layer_device_characteristics,
    layer_shm_map,
    layer_shm_lock,
    layer_shm_barrier,
    layer_shm_unmap,
    layer_fetch,
    layer_unfetch,
};

// The inner file is opened into the part of SQLite's allocation at INNER_OFFSET, with the same
// name and flags.
int layer_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  LayerFile* f = as_layer(file);
  // Zeroing leaves run null, run_len 0 and commit_pending false before the inner open.
  std::memset(f, 0, sizeof *f);
  f->inner = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + INNER_OFFSET);
  // Only a file opened as a write-ahead log gathers writes.
  f->is_log = (flags & SQLITE_OPEN_WAL) != 0;
  f->next_offset = -1;
  const int rc = inner_vfs->xOpen(inner_vfs, name, f->inner, flags, out_flags);
  // SQLite closes a file whose methods are set, even after a failed open.
  f->base.pMethods = f->inner->pMethods ? &layer_methods : nullptr;
  return rc;
}

// Each call other than open goes to the inner file system unchanged.
int layer_delete(sqlite3_vfs*, const char* name, int sync_dir) {
  return inner_vfs->xDelete(inner_vfs, name, sync_dir);
}

int layer_access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return inner_vfs->xAccess(inner_vfs, name, flags, out);
}

int layer_full_pathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return inner_vfs->xFullPathname(inner_vfs, name, n, out);
}

int layer_randomness(sqlite3_vfs*, int n, char* out) { return inner_vfs->xRandomness(inner_vfs, n, out); }

int layer_sleep(sqlite3_vfs*, int micros) { return inner_vfs->xSleep(inner_vfs, micros); }

int layer_current_time(sqlite3_vfs*, double* out) { return inner_vfs->xCurrentTime(inner_vfs, out); }

// An inner file system may leave xGetLastError null; 0 is returned then.
int layer_get_last_error(sqlite3_vfs*, int n, char* out) {
  return inner_vfs->xGetLastError ? inner_vfs->xGetLastError(inner_vfs, n, out) : 0;
}

int layer_current_time_int64(sqlite3_vfs*, sqlite3_int64* out) {
  return inner_vfs->xCurrentTimeInt64(inner_vfs, out);
}

}  // namespace

void install_log_writes() {
  static std::once_flag once;
  std::call_once(once, [] {
    inner_vfs = sqlite3_vfs_find(nullptr);
    // Version 2 brings xCurrentTimeInt64, which the layer forwards; with an older default, or
    // none, no layer is registered.
    if (!inner_vfs || inner_vfs->iVersion < 2) return;
    sqlite3_vfs v{};
    v.iVersion = 2;
    // Room for LayerFile and its padding, then the inner file.
    v.szOsFile = static_cast<int>(INNER_OFFSET) + inner_vfs->szOsFile;
    v.mxPathname = inner_vfs->mxPathname;
    v.zName = "quor-log-writes";
    v.xOpen = layer_open;
    v.xDelete = layer_delete;
    v.xAccess = layer_access;
    v.xFullPathname = layer_full_pathname;
    v.xRandomness = layer_randomness;
    v.xSleep = layer_sleep;
    v.xCurrentTime = layer_current_time;
    v.xGetLastError = layer_get_last_error;
    v.xCurrentTimeInt64 = layer_current_time_int64;
    layer_vfs = v;
    // The 1 makes the layer the default, so connections opened afterwards use it without naming
    // it.
    sqlite3_vfs_register(&layer_vfs, 1);
  });
}

}  // namespace quor
