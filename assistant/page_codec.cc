#include "assistant/page_codec.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// Fills the key where the passphrase is shorter than 16 bytes.
constexpr unsigned char kPadByte = 0x5A;
constexpr size_t kKeySize = 16;
using Key = std::array<unsigned char, kKeySize>;

std::optional<Key> DeriveKey(const void* passphrase, int length) {
  if (!passphrase || length <= 0)
    return std::nullopt;
  Key key;
  key.fill(kPadByte);
  std::memcpy(key.data(), passphrase, std::min<size_t>(static_cast<size_t>(length), kKeySize));
  return key;
}

// XOR of bytes that lie at file offset `offset`. Pages start at multiples of the page size
// (a multiple of 16), so this is byte i of a page with key byte i mod 16.
void XorAt(unsigned char* bytes, int64_t size, int64_t offset, const Key& key) {
  for (int64_t i = 0; i < size; ++i)
    bytes[i] ^= key[static_cast<size_t>(offset + i) % kKeySize];
}

// The keys of one database file, shared with its journal and write-ahead log.
struct KeyState {
  std::mutex lock;
  std::optional<Key> read_key;   // deciphers what is read
  std::optional<Key> write_key;  // enciphers what is written; differs only during a rekey
  // During a rekey: ranges of the database file already written under the write key
  // (offset -> end). Reading them back needs the write key.
  bool rekeying = false;
  std::map<int64_t, int64_t> rewritten;

  bool Keyed() {
    std::lock_guard<std::mutex> hold(lock);
    return read_key || write_key;
  }
};

enum class FileKind { kDatabase, kLog, kPlain };

// What SQLite allocates for a file of the shim: this record, then the real VFS's file.
// A plain C layout, so SQLite's sqlite3_file* and this record are the same address.
struct CodecFile {
  sqlite3_file base;  // first: what SQLite sees
  sqlite3_file* real;
  FileKind kind;
  std::shared_ptr<KeyState>* state;  // null for plain files
};
static_assert(std::is_standard_layout_v<CodecFile>);

constexpr size_t kRealOffset = (sizeof(CodecFile) + 15) & ~size_t{15};

CodecFile* Codec(sqlite3_file* file) {
  return reinterpret_cast<CodecFile*>(file);
}
sqlite3_file* Real(sqlite3_file* file) {
  return Codec(file)->real;
}

// Deciphers bytes read from a database file at offset, range by range.
void DecipherDatabase(KeyState& state, unsigned char* bytes, int64_t size, int64_t offset) {
  std::lock_guard<std::mutex> hold(state.lock);
  const int64_t end = offset + size;
  for (int64_t pos = offset; pos < end;) {
    const Key* key = state.read_key ? &*state.read_key : nullptr;
    int64_t stop = end;
    if (state.rekeying) {
      auto next = state.rewritten.upper_bound(pos);
      if (next != state.rewritten.begin() && std::prev(next)->second > pos) {
        key = state.write_key ? &*state.write_key : nullptr;
        stop = std::min(end, std::prev(next)->second);
      } else if (next != state.rewritten.end()) {
        stop = std::min(end, next->first);
      }
    }
    if (key)
      XorAt(bytes + (pos - offset), stop - pos, pos, *key);
    pos = stop;
  }
}

// ---- sqlite3_io_methods ----

int CodecClose(sqlite3_file* file) {
  CodecFile* f = Codec(file);
  const int rc = f->real->pMethods ? f->real->pMethods->xClose(f->real) : SQLITE_OK;
  delete f->state;
  f->state = nullptr;
  return rc;
}

int CodecRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  CodecFile* f = Codec(file);
  const int rc = f->real->pMethods->xRead(f->real, buffer, amount, offset);
  if ((rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) || !f->state || !(*f->state)->Keyed())
    return rc;
  KeyState& state = **f->state;
  int64_t got = amount;
  if (rc == SQLITE_IOERR_SHORT_READ) {
    // What lies past the end is zero-filled and stays zero.
    sqlite3_int64 size = 0;
    if (f->real->pMethods->xFileSize(f->real, &size) != SQLITE_OK)
      return SQLITE_IOERR_READ;
    got = std::clamp<int64_t>(size - offset, 0, amount);
  }
  auto* bytes = static_cast<unsigned char*>(buffer);
  if (f->kind == FileKind::kDatabase) {
    DecipherDatabase(state, bytes, got, offset);
  } else {
    std::optional<Key> key;
    {
      std::lock_guard<std::mutex> hold(state.lock);
      key = state.read_key;
    }
    if (key)
      XorAt(bytes, got, offset, *key);
  }
  return rc;
}

int CodecWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  CodecFile* f = Codec(file);
  std::optional<Key> key;
  if (f->state) {
    KeyState& state = **f->state;
    std::lock_guard<std::mutex> hold(state.lock);
    // A log is read back with the read key, by this connection or by the next one that
    // finds it hot.
    key = f->kind == FileKind::kDatabase ? state.write_key : state.read_key;
    if (f->kind == FileKind::kDatabase && state.rekeying) {
      int64_t& end = state.rewritten[offset];
      end = std::max<int64_t>(end, offset + amount);
    }
  }
  if (!key)
    return f->real->pMethods->xWrite(f->real, buffer, amount, offset);
  // The caller's page (SQLite's cached copy) stays plain; a copy is enciphered.
  std::vector<unsigned char> copy(static_cast<const unsigned char*>(buffer),
                                  static_cast<const unsigned char*>(buffer) + amount);
  XorAt(copy.data(), amount, offset, *key);
  return f->real->pMethods->xWrite(f->real, copy.data(), amount, offset);
}

int CodecTruncate(sqlite3_file* file, sqlite3_int64 size) {
  CodecFile* f = Codec(file);
  if (f->state && f->kind == FileKind::kDatabase) {
    KeyState& state = **f->state;
    std::lock_guard<std::mutex> hold(state.lock);
    state.rewritten.erase(state.rewritten.lower_bound(size), state.rewritten.end());
  }
  return f->real->pMethods->xTruncate(f->real, size);
}

int CodecSync(sqlite3_file* file, int flags) {
  return Real(file)->pMethods->xSync(Real(file), flags);
}
int CodecFileSize(sqlite3_file* file, sqlite3_int64* size) {
  return Real(file)->pMethods->xFileSize(Real(file), size);
}
int CodecLock(sqlite3_file* file, int level) {
  return Real(file)->pMethods->xLock(Real(file), level);
}
int CodecUnlock(sqlite3_file* file, int level) {
  return Real(file)->pMethods->xUnlock(Real(file), level);
}
int CodecCheckReservedLock(sqlite3_file* file, int* out) {
  return Real(file)->pMethods->xCheckReservedLock(Real(file), out);
}
int CodecFileControl(sqlite3_file* file, int op, void* arg) {
  return Real(file)->pMethods->xFileControl(Real(file), op, arg);
}
int CodecSectorSize(sqlite3_file* file) {
  return Real(file)->pMethods->xSectorSize(Real(file));
}
int CodecDeviceCharacteristics(sqlite3_file* file) {
  return Real(file)->pMethods->xDeviceCharacteristics(Real(file));
}
int CodecShmMap(sqlite3_file* file, int page, int size, int extend, void volatile** out) {
  sqlite3_file* real = Real(file);
  if (real->pMethods->iVersion < 2 || !real->pMethods->xShmMap)
    return SQLITE_IOERR_SHMMAP;
  return real->pMethods->xShmMap(real, page, size, extend, out);
}
int CodecShmLock(sqlite3_file* file, int offset, int n, int flags) {
  sqlite3_file* real = Real(file);
  if (real->pMethods->iVersion < 2 || !real->pMethods->xShmLock)
    return SQLITE_IOERR_SHMLOCK;
  return real->pMethods->xShmLock(real, offset, n, flags);
}
void CodecShmBarrier(sqlite3_file* file) {
  sqlite3_file* real = Real(file);
  if (real->pMethods->iVersion >= 2 && real->pMethods->xShmBarrier)
    real->pMethods->xShmBarrier(real);
}
int CodecShmUnmap(sqlite3_file* file, int remove) {
  sqlite3_file* real = Real(file);
  if (real->pMethods->iVersion < 2 || !real->pMethods->xShmUnmap)
    return SQLITE_OK;
  return real->pMethods->xShmUnmap(real, remove);
}
// No memory-mapped reads: they would hand SQLite the enciphered bytes.
int CodecFetch(sqlite3_file*, sqlite3_int64, int, void** out) {
  *out = nullptr;
  return SQLITE_OK;
}
int CodecUnfetch(sqlite3_file*, sqlite3_int64, void*) {
  return SQLITE_OK;
}

const sqlite3_io_methods kIoMethods = {
    3,
    CodecClose,
    CodecRead,
    CodecWrite,
    CodecTruncate,
    CodecSync,
    CodecFileSize,
    CodecLock,
    CodecUnlock,
    CodecCheckReservedLock,
    CodecFileControl,
    CodecSectorSize,
    CodecDeviceCharacteristics,
    CodecShmMap,
    CodecShmLock,
    CodecShmBarrier,
    CodecShmUnmap,
    CodecFetch,
    CodecUnfetch,
};

// ---- sqlite3_vfs ----

sqlite3_vfs* RealVfs(sqlite3_vfs* vfs) {
  return static_cast<sqlite3_vfs*>(vfs->pAppData);
}

int CodecOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* out_flags) {
  sqlite3_vfs* real_vfs = RealVfs(vfs);
  auto* f = Codec(file);
  std::memset(file, 0, kRealOffset + static_cast<size_t>(real_vfs->szOsFile));
  f->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kRealOffset);
  f->kind = FileKind::kPlain;
  const int rc = real_vfs->xOpen(real_vfs, name, f->real, flags, out_flags);
  if (rc != SQLITE_OK) {
    if (f->real->pMethods)
      f->real->pMethods->xClose(f->real);
    file->pMethods = nullptr;
    return rc;
  }
  if (flags & SQLITE_OPEN_MAIN_DB) {
    f->kind = FileKind::kDatabase;
    f->state = new std::shared_ptr<KeyState>(std::make_shared<KeyState>());
  } else if ((flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL)) && name) {
    // The journal or log of a database opened through this shim shares its keys.
    sqlite3_file* database = sqlite3_database_file_object(name);
    if (database && database->pMethods == &kIoMethods && Codec(database)->state) {
      f->kind = FileKind::kLog;
      f->state = new std::shared_ptr<KeyState>(*Codec(database)->state);
    }
  }
  file->pMethods = &kIoMethods;
  return SQLITE_OK;
}

int CodecDelete(sqlite3_vfs* vfs, const char* name, int sync_dir) {
  return RealVfs(vfs)->xDelete(RealVfs(vfs), name, sync_dir);
}
int CodecAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
  return RealVfs(vfs)->xAccess(RealVfs(vfs), name, flags, out);
}
int CodecFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
  return RealVfs(vfs)->xFullPathname(RealVfs(vfs), name, size, out);
}
void* CodecDlOpen(sqlite3_vfs* vfs, const char* name) {
  return RealVfs(vfs)->xDlOpen(RealVfs(vfs), name);
}
void CodecDlError(sqlite3_vfs* vfs, int size, char* out) {
  RealVfs(vfs)->xDlError(RealVfs(vfs), size, out);
}
void (*CodecDlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) {
  return RealVfs(vfs)->xDlSym(RealVfs(vfs), handle, symbol);
}
void CodecDlClose(sqlite3_vfs* vfs, void* handle) {
  RealVfs(vfs)->xDlClose(RealVfs(vfs), handle);
}
int CodecRandomness(sqlite3_vfs* vfs, int size, char* out) {
  return RealVfs(vfs)->xRandomness(RealVfs(vfs), size, out);
}
int CodecSleep(sqlite3_vfs* vfs, int microseconds) {
  return RealVfs(vfs)->xSleep(RealVfs(vfs), microseconds);
}
int CodecCurrentTime(sqlite3_vfs* vfs, double* out) {
  return RealVfs(vfs)->xCurrentTime(RealVfs(vfs), out);
}
int CodecGetLastError(sqlite3_vfs* vfs, int size, char* out) {
  return RealVfs(vfs)->xGetLastError ? RealVfs(vfs)->xGetLastError(RealVfs(vfs), size, out) : 0;
}
int CodecCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
  return RealVfs(vfs)->xCurrentTimeInt64(RealVfs(vfs), out);
}
int CodecSetSystemCall(sqlite3_vfs* vfs, const char* name, sqlite3_syscall_ptr call) {
  return RealVfs(vfs)->xSetSystemCall(RealVfs(vfs), name, call);
}
sqlite3_syscall_ptr CodecGetSystemCall(sqlite3_vfs* vfs, const char* name) {
  return RealVfs(vfs)->xGetSystemCall(RealVfs(vfs), name);
}
const char* CodecNextSystemCall(sqlite3_vfs* vfs, const char* name) {
  return RealVfs(vfs)->xNextSystemCall(RealVfs(vfs), name);
}

// The shim's VFS record: the engine's own process-wide registration.
sqlite3_vfs g_codec_vfs;

bool Install() {
  sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
  if (!real || real->iVersion < 3)
    return false;
  g_codec_vfs = sqlite3_vfs{
      3,
      static_cast<int>(kRealOffset) + real->szOsFile,
      real->mxPathname,
      nullptr,
      "velmora-codec",
      real,
      CodecOpen,
      CodecDelete,
      CodecAccess,
      CodecFullPathname,
      CodecDlOpen,
      CodecDlError,
      CodecDlSym,
      CodecDlClose,
      CodecRandomness,
      CodecSleep,
      CodecCurrentTime,
      CodecGetLastError,
      CodecCurrentTimeInt64,
      CodecSetSystemCall,
      CodecGetSystemCall,
      CodecNextSystemCall,
  };
  return sqlite3_vfs_register(&g_codec_vfs, 1) == SQLITE_OK;
}

// Installed when the program loads, before any database can be opened.
[[maybe_unused]] const bool g_installed = InstallPageCodec();

// ---- key functions ----

// The schema's actual name: the first attached schema called name, else "main".
const char* SchemaName(sqlite3* db, const char* name) {
  if (name) {
    for (int i = 0; const char* schema = sqlite3_db_name(db, i); ++i) {
      if (std::strcmp(schema, name) == 0)
        return schema;
    }
  }
  return "main";
}

struct Schema {
  const char* name = nullptr;
  sqlite3_file* file = nullptr;  // null: no file behind the schema
  CodecFile* codec = nullptr;    // null: not served by the shim
};

Schema FindSchema(sqlite3* db, const char* name) {
  Schema schema;
  schema.name = SchemaName(db, name);
  if (sqlite3_file_control(db, schema.name, SQLITE_FCNTL_FILE_POINTER, &schema.file) != SQLITE_OK ||
      (schema.file && !schema.file->pMethods)) {
    schema.file = nullptr;
  }
  if (schema.file && schema.file->pMethods == &kIoMethods &&
      Codec(schema.file)->kind == FileKind::kDatabase) {
    schema.codec = Codec(schema.file);
  }
  return schema;
}

class DbMutex {
 public:
  explicit DbMutex(sqlite3* db) : mutex_(sqlite3_db_mutex(db)) { sqlite3_mutex_enter(mutex_); }
  ~DbMutex() { sqlite3_mutex_leave(mutex_); }
  DbMutex(const DbMutex&) = delete;
  DbMutex& operator=(const DbMutex&) = delete;

 private:
  sqlite3_mutex* mutex_;
};

int Exec(sqlite3* db, const char* format, const char* schema) {
  char* sql = sqlite3_mprintf(format, schema);
  if (!sql)
    return SQLITE_NOMEM;
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  sqlite3_free(sql);
  return rc;
}

std::string JournalMode(sqlite3* db, const char* schema) {
  char* sql = sqlite3_mprintf("PRAGMA \"%w\".journal_mode", schema);
  sqlite3_stmt* stmt = nullptr;
  std::string mode;
  if (sql && sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    if (const auto* text = sqlite3_column_text(stmt, 0))
      mode = reinterpret_cast<const char*>(text);
  }
  sqlite3_finalize(stmt);
  sqlite3_free(sql);
  return mode;
}

// Brings the ranges written under the write key back to the read key, straight in the
// file, after a rekey that did not complete.
int RestoreRewritten(CodecFile& codec) {
  KeyState& state = **codec.state;
  std::lock_guard<std::mutex> hold(state.lock);
  int rc = SQLITE_OK;
  for (const auto& [start, end] : state.rewritten) {
    std::vector<unsigned char> bytes(static_cast<size_t>(end - start));
    const int n = static_cast<int>(bytes.size());
    int read = codec.real->pMethods->xRead(codec.real, bytes.data(), n, start);
    if (read == SQLITE_IOERR_SHORT_READ)
      continue;  // past the end after a truncation
    if (read != SQLITE_OK) {
      rc = read;
      continue;
    }
    if (state.write_key)
      XorAt(bytes.data(), n, start, *state.write_key);
    if (state.read_key)
      XorAt(bytes.data(), n, start, *state.read_key);
    const int written = codec.real->pMethods->xWrite(codec.real, bytes.data(), n, start);
    if (written != SQLITE_OK)
      rc = written;
  }
  state.rewritten.clear();
  state.rekeying = false;
  state.write_key = state.read_key;
  return rc;
}

}  // namespace

bool InstallPageCodec() {
  static const bool installed = Install();
  return installed;
}

extern "C" {

int sqlite3_key_v2(sqlite3* db, const char* zDbName, const void* pKey, int nKey) {
  if (!db)
    return SQLITE_MISUSE;
  const auto key = DeriveKey(pKey, nKey);
  if (!key)
    return SQLITE_OK;
  DbMutex hold(db);
  const Schema schema = FindSchema(db, zDbName);
  if (!schema.file)
    return SQLITE_OK;  // nothing on disk (an in-memory or unopened schema)
  if (!schema.codec)
    return SQLITE_ERROR;  // the key could not be applied: refuse rather than stay plain
  {
    KeyState& state = **schema.codec->state;
    std::lock_guard<std::mutex> lock(state.lock);
    state.read_key = key;
    state.write_key = key;
    state.rekeying = false;
    state.rewritten.clear();
  }
  // Freed pages are overwritten rather than left behind with their old contents.
  Exec(db, "PRAGMA \"%w\".secure_delete=1", schema.name);
  return SQLITE_OK;
}

int sqlite3_key(sqlite3* db, const void* pKey, int nKey) {
  return sqlite3_key_v2(db, "main", pKey, nKey);
}

int sqlite3_rekey_v2(sqlite3* db, const char* zDbName, const void* pKey, int nKey) {
  if (!db || !zDbName)
    return SQLITE_ERROR;
  DbMutex hold(db);
  const Schema schema = FindSchema(db, zDbName);
  if (!schema.file)
    return SQLITE_ERROR;
  if (!schema.codec || !(*schema.codec->state)->Keyed())
    return SQLITE_OK;  // a plain database is not enciphered by a rekey
  KeyState& state = **schema.codec->state;
  const auto new_key = DeriveKey(pKey, nKey);
  {
    std::lock_guard<std::mutex> lock(state.lock);
    if (new_key == state.read_key)
      return SQLITE_OK;
    state.write_key = new_key;
    state.rekeying = true;
    state.rewritten.clear();
  }
  // VACUUM writes every page of the database anew, under the write key, inside one
  // journaled transaction. A write-ahead log is checkpointed into the file and emptied
  // before the read key changes, since its frames were written under the old key.
  const bool wal = JournalMode(db, schema.name) == "wal";
  int rc = Exec(db, "VACUUM \"%w\"", schema.name);
  if (rc == SQLITE_OK && wal) {
    sqlite3_stmt* stmt = nullptr;
    char* sql = sqlite3_mprintf("PRAGMA \"%w\".wal_checkpoint(TRUNCATE)", schema.name);
    rc = sql ? sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) : SQLITE_NOMEM;
    if (rc == SQLITE_OK) {
      rc = sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_int(stmt, 0) == 0 ? SQLITE_OK
                                                                                : SQLITE_BUSY;
    }
    sqlite3_finalize(stmt);
    sqlite3_free(sql);
  }
  if (rc != SQLITE_OK) {
    RestoreRewritten(*schema.codec);
    return rc;
  }
  std::lock_guard<std::mutex> lock(state.lock);
  state.read_key = state.write_key;
  state.rekeying = false;
  state.rewritten.clear();
  return SQLITE_OK;
}

int sqlite3_rekey(sqlite3* db, const void* pKey, int nKey) {
  return sqlite3_rekey_v2(db, "main", pKey, nKey);
}

void sqlite3_activate_see(const char*) {}

}  // extern "C"
