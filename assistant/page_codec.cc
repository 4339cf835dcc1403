#include "assistant/page_codec.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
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

uint32_t Get32Be(const unsigned char* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}
uint32_t Get32Le(const unsigned char* p) {
  return uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | uint32_t{p[0]};
}
void Put32Be(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

bool ValidPageSize(int64_t size) {
  return size >= 512 && size <= 65536 && (size & (size - 1)) == 0;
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
  std::optional<Key> ReadKey() {
    std::lock_guard<std::mutex> hold(lock);
    return read_key;
  }
  void Apply(const Key& key) {
    std::lock_guard<std::mutex> hold(lock);
    read_key = key;
    write_key = key;
    rekeying = false;
    rewritten.clear();
  }
};

// kJournal: a rollback journal; kWal: a write-ahead log; kTemp: a temporary file
// (statement journal, temporary or transient database), enciphered under a key of its own.
enum class FileKind { kDatabase, kJournal, kWal, kTemp, kPlain };

// What one open journal, log or temporary file remembers between calls.
struct HandleState {
  Key temp_key{};  // kTemp
  // kJournal: the page size from the journal's header (0: not yet known), and the
  // checksum corrections of the page record written or read last: the checksum that
  // follows a page image at `offset` is shifted by `delta`.
  int64_t page_size = 0;
  struct Correction {
    int64_t offset = -1;
    uint32_t delta = 0;
  };
  Correction written, read;
  // kWal: a frame header held back until its page is on disk.
  int64_t pending_offset = -1;
  std::array<unsigned char, 24> pending_header{};
  // kWal: per frame of the log's present generation, its checksum on disk and the
  // difference between that and the checksum SQLite computes over the deciphered page.
  struct FrameSum {
    uint32_t disk[2];
    uint32_t delta[2];
  };
  std::vector<FrameSum> sums;
  std::array<unsigned char, 32> sums_header{};  // the log header the sums belong to
  Key sums_key{};
};

// What SQLite allocates for a file of the shim: this record, then the real VFS's file.
// A plain C layout, so SQLite's sqlite3_file* and this record are the same address.
struct CodecFile {
  sqlite3_file base;  // first: what SQLite sees
  sqlite3_file* real;
  FileKind kind;
  std::shared_ptr<KeyState>* state;  // null for plain and temporary files
  HandleState* handle;               // null for databases and plain files
};
static_assert(std::is_standard_layout_v<CodecFile>);

constexpr size_t kRealOffset = (sizeof(CodecFile) + 15) & ~size_t{15};

CodecFile* Codec(sqlite3_file* file) {
  return reinterpret_cast<CodecFile*>(file);
}
sqlite3_file* Real(sqlite3_file* file) {
  return Codec(file)->real;
}

int RealRead(CodecFile* f, void* buffer, int64_t amount, int64_t offset) {
  return f->real->pMethods->xRead(f->real, buffer, static_cast<int>(amount), offset);
}
int RealWrite(CodecFile* f, const void* buffer, int64_t amount, int64_t offset) {
  return f->real->pMethods->xWrite(f->real, buffer, static_cast<int>(amount), offset);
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

// ---- rollback journals ----
//
// A journal holds a header per sector-aligned segment and page records: the page number
// (4 bytes), the page image, and a checksum (4 bytes) that samples every 200th byte of
// the image. Only the image is enciphered, exactly as the page lies in the database file,
// so that a rollback by any connection, with or without the key, copies it back as it
// was. The checksum on disk is that of the enciphered image; a keyed connection, which
// sees the image deciphered, is shown the checksum of what it sees.

int64_t JournalPageSize(CodecFile* f) {
  HandleState& h = *f->handle;
  if (!h.page_size) {
    unsigned char bytes[4];
    if (RealRead(f, bytes, 4, 24) == SQLITE_OK && ValidPageSize(Get32Be(bytes)))
      h.page_size = Get32Be(bytes);
  }
  return h.page_size;
}

// Page images start 4 bytes after an 8-byte boundary: headers fill whole sectors and a
// record is 8 bytes longer than its page.
bool IsJournalPage(CodecFile* f, int64_t amount, int64_t offset) {
  return amount >= 512 && offset % 8 == 4 && amount == JournalPageSize(f);
}

uint32_t SampleSum(const unsigned char* page, int64_t size) {
  uint32_t sum = 0;
  for (int64_t i = size - 200; i > 0; i -= 200)
    sum += page[i];
  return sum;
}

int JournalWrite(CodecFile* f, const Key& key, const void* buffer, int amount, int64_t offset) {
  HandleState& h = *f->handle;
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  if (offset == 0 && amount >= 28 && ValidPageSize(Get32Be(bytes + 24)))
    h.page_size = Get32Be(bytes + 24);
  if (IsJournalPage(f, amount, offset)) {
    std::vector<unsigned char> copy(bytes, bytes + amount);
    XorAt(copy.data(), amount, 0, key);
    h.written = {offset + amount, SampleSum(copy.data(), amount) - SampleSum(bytes, amount)};
    return RealWrite(f, copy.data(), amount, offset);
  }
  if (amount == 4 && offset == h.written.offset) {
    unsigned char sum[4];
    Put32Be(sum, Get32Be(bytes) + h.written.delta);
    h.written = {};
    return RealWrite(f, sum, 4, offset);
  }
  return RealWrite(f, buffer, amount, offset);
}

void JournalRead(CodecFile* f, const Key& key, unsigned char* bytes, int amount, int64_t offset) {
  HandleState& h = *f->handle;
  if (IsJournalPage(f, amount, offset)) {
    const uint32_t disk = SampleSum(bytes, amount);
    XorAt(bytes, amount, 0, key);
    h.read = {offset + amount, disk - SampleSum(bytes, amount)};
  } else if (amount == 4 && offset == h.read.offset) {
    Put32Be(bytes, Get32Be(bytes) - h.read.delta);
    h.read = {};
  }
}

// ---- write-ahead logs ----
//
// A log has a 32-byte header and frames of a 24-byte header (page number, commit size,
// salts, a running checksum) and a page image. Only the image is enciphered, exactly as
// the page lies in the database file, so that a checkpoint or recovery by any connection
// copies it as it was. The running checksums on disk are those of the enciphered
// images; a keyed connection is shown the checksums of the images as it sees them. The
// checksum is a sum of 32-bit words, so the two differ by the checksum of the word-wise
// differences, carried from frame to frame.

struct WalHeader {
  std::array<unsigned char, 32> bytes;
  int64_t page_size;
  bool big_endian;  // the checksum's word order
  int64_t FrameSize() const { return page_size + 24; }
  int64_t FrameOffset(int64_t n) const { return 32 + n * FrameSize(); }
  uint32_t Word(const unsigned char* p) const { return big_endian ? Get32Be(p) : Get32Le(p); }
  void Sum(const unsigned char* data, int64_t size, uint32_t s[2]) const {
    for (int64_t i = 0; i + 8 <= size; i += 8) {
      s[0] += Word(data + i) + s[1];
      s[1] += Word(data + i + 4) + s[0];
    }
  }
};

std::optional<WalHeader> ReadWalHeader(CodecFile* f) {
  WalHeader header;
  if (RealRead(f, header.bytes.data(), 32, 0) != SQLITE_OK)
    return std::nullopt;
  const uint32_t magic = Get32Be(header.bytes.data());
  header.page_size = Get32Be(header.bytes.data() + 8);
  header.big_endian = magic & 1;
  if ((magic & ~1u) != 0x377f0682 || !ValidPageSize(header.page_size))
    return std::nullopt;
  return header;
}

// XOR of the page images inside bytes that lie at file offset `offset` of a log.
void XorWalPages(const WalHeader& header,
                 unsigned char* bytes,
                 int64_t size,
                 int64_t offset,
                 const Key& key) {
  const int64_t end = offset + size;
  for (int64_t pos = std::max<int64_t>(offset, 32); pos < end;) {
    const int64_t frame = header.FrameOffset((pos - 32) / header.FrameSize());
    const int64_t page = frame + 24;
    const int64_t stop = std::min(end, frame + header.FrameSize());
    if (pos < page) {
      pos = page;
      continue;
    }
    for (int64_t i = pos; i < stop; ++i)
      bytes[i - offset] ^= key[static_cast<size_t>(i - page) % kKeySize];
    pos = stop;
  }
}

// The checksum on disk that frame n continues: the log header's for the first frame.
bool PreviousSum(CodecFile* f, const WalHeader& header, int64_t n, uint32_t s[2]) {
  unsigned char bytes[8];
  const int64_t at = n == 0 ? 24 : header.FrameOffset(n - 1) + 16;
  if (RealRead(f, bytes, 8, at) != SQLITE_OK)
    return false;
  s[0] = Get32Be(bytes);
  s[1] = Get32Be(bytes + 4);
  return true;
}

// Writes the frame header held back, its checksum made that of the frame's image as it is
// on disk (cipher, when given, is that image).
int FlushWalHeader(CodecFile* f, const unsigned char* cipher = nullptr) {
  HandleState& h = *f->handle;
  if (h.pending_offset < 0)
    return SQLITE_OK;
  const int64_t offset = std::exchange(h.pending_offset, -1);
  std::array<unsigned char, 24> frame = h.pending_header;
  if (const auto header = ReadWalHeader(f)) {
    std::vector<unsigned char> page;
    if (!cipher) {
      page.resize(static_cast<size_t>(header->page_size));
      if (RealRead(f, page.data(), header->page_size, offset + 24) == SQLITE_OK)
        cipher = page.data();
    }
    uint32_t s[2];
    if (cipher && PreviousSum(f, *header, (offset - 32) / header->FrameSize(), s)) {
      header->Sum(frame.data(), 8, s);
      header->Sum(cipher, header->page_size, s);
      Put32Be(frame.data() + 16, s[0]);
      Put32Be(frame.data() + 20, s[1]);
    }
  }
  return RealWrite(f, frame.data(), 24, offset);
}

// The difference between frame n's checksum on disk and the one over its deciphered
// image, from the frames before it; false when a frame is not wholly on disk.
bool FrameDelta(CodecFile* f,
                const WalHeader& header,
                const Key& key,
                int64_t n,
                uint32_t delta[2]) {
  HandleState& h = *f->handle;
  if (h.sums_header != header.bytes || h.sums_key != key) {
    h.sums.clear();
    h.sums_header = header.bytes;
    h.sums_key = key;
  }
  // Entries whose frame has changed on disk since are dropped, with all after them.
  auto valid = [&](int64_t k) {
    unsigned char bytes[8];
    return RealRead(f, bytes, 8, header.FrameOffset(k) + 16) == SQLITE_OK &&
           Get32Be(bytes) == h.sums[static_cast<size_t>(k)].disk[0] &&
           Get32Be(bytes + 4) == h.sums[static_cast<size_t>(k)].disk[1];
  };
  int64_t known = std::min<int64_t>(static_cast<int64_t>(h.sums.size()), n + 1);
  while (known > 0 && !valid(known - 1))
    --known;
  h.sums.resize(static_cast<size_t>(known));
  std::vector<unsigned char> frame(static_cast<size_t>(header.FrameSize()));
  std::vector<unsigned char> plain(static_cast<size_t>(header.page_size));
  while (static_cast<int64_t>(h.sums.size()) <= n) {
    const int64_t k = static_cast<int64_t>(h.sums.size());
    if (RealRead(f, frame.data(), header.FrameSize(), header.FrameOffset(k)) != SQLITE_OK)
      return false;
    const unsigned char* cipher = frame.data() + 24;
    std::copy(cipher, cipher + header.page_size, plain.begin());
    XorAt(plain.data(), header.page_size, 0, key);
    HandleState::FrameSum sum{};
    sum.disk[0] = Get32Be(frame.data() + 16);
    sum.disk[1] = Get32Be(frame.data() + 20);
    if (k > 0) {
      sum.delta[0] = h.sums.back().delta[0];
      sum.delta[1] = h.sums.back().delta[1];
    }
    // The header words are the same on both sides: they add nothing of their own.
    sum.delta[0] += sum.delta[1];
    sum.delta[1] += sum.delta[0];
    for (int64_t i = 0; i < header.page_size; i += 8) {
      sum.delta[0] += header.Word(cipher + i) - header.Word(plain.data() + i) + sum.delta[1];
      sum.delta[1] +=
          header.Word(cipher + i + 4) - header.Word(plain.data() + i + 4) + sum.delta[0];
    }
    h.sums.push_back(sum);
  }
  delta[0] = h.sums[static_cast<size_t>(n)].delta[0];
  delta[1] = h.sums[static_cast<size_t>(n)].delta[1];
  return true;
}

int WalWrite(CodecFile* f, const Key& key, const void* buffer, int amount, int64_t offset) {
  HandleState& h = *f->handle;
  const auto header = offset >= 32 ? ReadWalHeader(f) : std::nullopt;
  if (!header) {
    if (const int rc = FlushWalHeader(f); rc != SQLITE_OK)
      return rc;
    return RealWrite(f, buffer, amount, offset);
  }
  const int64_t in_frame = (offset - 32) % header->FrameSize();
  if (in_frame == 0 && amount == 24) {
    // A frame header waits for its page: written first, a new header with a checksum
    // over the page's old image would make that image part of the log.
    if (const int rc = FlushWalHeader(f); rc != SQLITE_OK)
      return rc;
    std::memcpy(h.pending_header.data(), buffer, 24);
    h.pending_offset = offset;
    return SQLITE_OK;
  }
  std::vector<unsigned char> copy(static_cast<const unsigned char*>(buffer),
                                  static_cast<const unsigned char*>(buffer) + amount);
  XorWalPages(*header, copy.data(), amount, offset, key);
  const bool own_page =
      in_frame == 24 && amount == header->page_size && h.pending_offset == offset - 24;
  if (!own_page) {
    if (const int rc = FlushWalHeader(f); rc != SQLITE_OK)
      return rc;
  }
  if (const int rc = RealWrite(f, copy.data(), amount, offset); rc != SQLITE_OK)
    return rc;
  return own_page ? FlushWalHeader(f, copy.data()) : SQLITE_OK;
}

void WalRead(CodecFile* f, const Key& key, unsigned char* bytes, int64_t got, int64_t offset) {
  if (offset + got <= 32)
    return;
  const auto header = ReadWalHeader(f);
  if (!header)
    return;
  XorWalPages(*header, bytes, got, offset, key);
  // Checksums that the read covers, shown as SQLite computes them over what it sees.
  const int64_t end = offset + got;
  for (int64_t n = std::max<int64_t>(0, (offset - 32) / header->FrameSize());
       header->FrameOffset(n) + 16 < end; ++n) {
    const int64_t sum_at = header->FrameOffset(n) + 16;
    if (sum_at + 8 <= offset)
      continue;
    uint32_t delta[2];
    if (!FrameDelta(f, *header, key, n, delta))
      break;
    unsigned char sum[8];
    if (RealRead(f, sum, 8, sum_at) != SQLITE_OK)
      break;
    Put32Be(sum, Get32Be(sum) - delta[0]);
    Put32Be(sum + 4, Get32Be(sum + 4) - delta[1]);
    for (int64_t i = std::max(sum_at, offset); i < std::min(sum_at + 8, end); ++i)
      bytes[i - offset] = sum[i - sum_at];
  }
}

// ---- sqlite3_io_methods ----

// The key a journal or log is read and written with: the database's read key, since
// the images it holds are the pages as they lie in the database file.
std::optional<Key> LogKey(CodecFile* f) {
  return f->state ? (*f->state)->ReadKey() : std::nullopt;
}

int CodecClose(sqlite3_file* file) {
  CodecFile* f = Codec(file);
  if (f->kind == FileKind::kWal)
    FlushWalHeader(f);
  const int rc = f->real->pMethods ? f->real->pMethods->xClose(f->real) : SQLITE_OK;
  delete f->state;
  f->state = nullptr;
  delete f->handle;
  f->handle = nullptr;
  return rc;
}

int CodecRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  CodecFile* f = Codec(file);
  if (f->kind == FileKind::kWal) {
    if (const int rc = FlushWalHeader(f); rc != SQLITE_OK)
      return rc;
  }
  const int rc = f->real->pMethods->xRead(f->real, buffer, amount, offset);
  if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ)
    return rc;
  if (f->kind == FileKind::kPlain || (f->state && !(*f->state)->Keyed()))
    return rc;
  int64_t got = amount;
  if (rc == SQLITE_IOERR_SHORT_READ) {
    // What lies past the end is zero-filled and stays zero.
    sqlite3_int64 size = 0;
    if (f->real->pMethods->xFileSize(f->real, &size) != SQLITE_OK)
      return SQLITE_IOERR_READ;
    got = std::clamp<int64_t>(size - offset, 0, amount);
  }
  auto* bytes = static_cast<unsigned char*>(buffer);
  switch (f->kind) {
    case FileKind::kDatabase:
      DecipherDatabase(**f->state, bytes, got, offset);
      break;
    case FileKind::kJournal:
      if (const auto key = LogKey(f); key && rc == SQLITE_OK)
        JournalRead(f, *key, bytes, amount, offset);
      break;
    case FileKind::kWal:
      if (const auto key = LogKey(f))
        WalRead(f, *key, bytes, got, offset);
      break;
    case FileKind::kTemp:
      XorAt(bytes, got, offset, f->handle->temp_key);
      break;
    case FileKind::kPlain:
      break;
  }
  return rc;
}

int CodecWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  CodecFile* f = Codec(file);
  if (f->kind == FileKind::kJournal || f->kind == FileKind::kWal) {
    const auto key = LogKey(f);
    if (key && f->kind == FileKind::kJournal)
      return JournalWrite(f, *key, buffer, amount, offset);
    if (key)
      return WalWrite(f, *key, buffer, amount, offset);
    if (const int rc = f->kind == FileKind::kWal ? FlushWalHeader(f) : SQLITE_OK; rc != SQLITE_OK)
      return rc;
    return RealWrite(f, buffer, amount, offset);
  }
  const Key* key = nullptr;
  std::optional<Key> write_key;
  if (f->kind == FileKind::kDatabase) {
    KeyState& state = **f->state;
    std::lock_guard<std::mutex> hold(state.lock);
    write_key = state.write_key;
    if (state.rekeying) {
      int64_t& end = state.rewritten[offset];
      end = std::max<int64_t>(end, offset + amount);
    }
    key = write_key ? &*write_key : nullptr;
  } else if (f->kind == FileKind::kTemp) {
    key = &f->handle->temp_key;
  }
  if (!key)
    return RealWrite(f, buffer, amount, offset);
  // The caller's page (SQLite's cached copy) stays plain; a copy is enciphered.
  std::vector<unsigned char> copy(static_cast<const unsigned char*>(buffer),
                                  static_cast<const unsigned char*>(buffer) + amount);
  XorAt(copy.data(), amount, offset, *key);
  return RealWrite(f, copy.data(), amount, offset);
}

int CodecTruncate(sqlite3_file* file, sqlite3_int64 size) {
  CodecFile* f = Codec(file);
  if (f->state && f->kind == FileKind::kDatabase) {
    KeyState& state = **f->state;
    std::lock_guard<std::mutex> hold(state.lock);
    state.rewritten.erase(state.rewritten.lower_bound(size), state.rewritten.end());
  }
  if (f->kind == FileKind::kWal) {
    if (const int rc = FlushWalHeader(f); rc != SQLITE_OK)
      return rc;
  }
  if (f->kind == FileKind::kJournal) {
    f->handle->written = {};
    f->handle->read = {};
    if (size < 28)
      f->handle->page_size = 0;
  }
  return f->real->pMethods->xTruncate(f->real, size);
}

int CodecSync(sqlite3_file* file, int flags) {
  CodecFile* f = Codec(file);
  if (f->kind == FileKind::kWal) {
    if (const int rc = FlushWalHeader(f); rc != SQLITE_OK)
      return rc;
  }
  return Real(file)->pMethods->xSync(Real(file), flags);
}
int CodecFileSize(sqlite3_file* file, sqlite3_int64* size) {
  CodecFile* f = Codec(file);
  if (f->kind == FileKind::kWal) {
    if (const int rc = FlushWalHeader(f); rc != SQLITE_OK)
      return rc;
  }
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

// "PRAGMA key" keys the schema as sqlite3_key does; "PRAGMA rekey" needs a statement of
// its own, which cannot run inside the one being prepared, and fails with a message
// rather than answering as if it had been done.
int KeyPragma(CodecFile* f, char** args) {
  const char* name = args[1];
  const char* value = args[2];
  if (!name || f->kind != FileKind::kDatabase)
    return SQLITE_NOTFOUND;
  if (sqlite3_stricmp(name, "key") == 0 && value) {
    if (const auto key = DeriveKey(value, static_cast<int>(std::strlen(value))))
      (*f->state)->Apply(*key);
    args[0] = sqlite3_mprintf("ok");
    return SQLITE_OK;
  }
  if (sqlite3_stricmp(name, "rekey") == 0 || sqlite3_stricmp(name, "hexkey") == 0 ||
      sqlite3_stricmp(name, "hexrekey") == 0) {
    args[0] = sqlite3_mprintf("PRAGMA %s is not available here: call sqlite3_%s", name,
                              sqlite3_stricmp(name, "hexkey") == 0 ? "key" : "rekey");
    return SQLITE_ERROR;
  }
  return SQLITE_NOTFOUND;
}

int CodecFileControl(sqlite3_file* file, int op, void* arg) {
  if (op == SQLITE_FCNTL_PRAGMA) {
    if (const int rc = KeyPragma(Codec(file), static_cast<char**>(arg)); rc != SQLITE_NOTFOUND)
      return rc;
  }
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
      f->kind = (flags & SQLITE_OPEN_WAL) ? FileKind::kWal : FileKind::kJournal;
      f->state = new std::shared_ptr<KeyState>(*Codec(database)->state);
      f->handle = new HandleState;
    }
  } else if (flags & (SQLITE_OPEN_SUBJOURNAL | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_TEMP_DB |
                      SQLITE_OPEN_TRANSIENT_DB)) {
    // Which database a temporary file serves is not known here, and it may hold images
    // of keyed pages (a statement journal, VACUUM's copy): every one is enciphered under
    // a random key of its own, which lives as long as the open file.
    f->kind = FileKind::kTemp;
    f->handle = new HandleState;
    sqlite3_randomness(static_cast<int>(kKeySize), f->handle->temp_key.data());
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
  (*schema.codec->state)->Apply(*key);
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

void sqlite3CodecGetKey(sqlite3*, int, void** ppKey, int* pnKey) {
  if (ppKey)
    *ppKey = nullptr;
  if (pnKey)
    *pnKey = 0;
}

}  // extern "C"
