#include <unzip.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "include/cef_task.h"
#include "include/internal/cef_pull_body.h"
#include "include/wrapper/cef_zip_archive.h"
#include "src/wrapper/memory_stream_reader.h"
#include "src/wrapper/zip_crypto.h"

namespace {

// Entries are keyed in lower case; only ASCII letters fold.
CefString LowerName(const CefString& name) {
  std::u16string text = name.ToString16();
  for (char16_t& c : text) {
    if (c >= u'A' && c <= u'Z')
      c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return CefString(std::move(text));
}

// minizip reads the archive through these, with the stream as its file handle.
voidpf OpenStream(voidpf opaque, const void* /*filename*/, int mode) {
  if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ)
    return nullptr;
  return opaque;
}

uLong ReadStream(voidpf /*opaque*/, voidpf stream, void* buf, uLong size) {
  return static_cast<uLong>(static_cast<CefStreamReader*>(stream)->Read(buf, 1, size));
}

uLong WriteStream(voidpf, voidpf, const void*, uLong) {
  return 0;
}

ZPOS64_T TellStream(voidpf /*opaque*/, voidpf stream) {
  const int64_t pos = static_cast<CefStreamReader*>(stream)->Tell();
  return pos < 0 ? static_cast<ZPOS64_T>(-1) : static_cast<ZPOS64_T>(pos);
}

long SeekStream(voidpf /*opaque*/, voidpf stream, ZPOS64_T offset, int origin) {
  int whence;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
      whence = SEEK_SET;
      break;
    case ZLIB_FILEFUNC_SEEK_CUR:
      whence = SEEK_CUR;
      break;
    case ZLIB_FILEFUNC_SEEK_END:
      whence = SEEK_END;
      break;
    default:
      return -1;
  }
  if (offset > static_cast<ZPOS64_T>(INT64_MAX))
    return -1;
  return static_cast<CefStreamReader*>(stream)->Seek(static_cast<int64_t>(offset), whence) == 0
             ? 0
             : -1;
}

int CloseStream(voidpf, voidpf) {
  return 0;
}

int StreamError(voidpf, voidpf) {
  return 0;
}

struct UnzCloser {
  void operator()(void* zip) const { unzClose(zip); }
};

constexpr uLong kEnciphered = 1u << 0;
constexpr uLong kDataDescriptor = 1u << 3;
constexpr uLong kStrongCipher = 1u << 6;
// Entries are held in memory; refuse sizes that could not be.
constexpr uint64_t kMaxEntrySize = uint64_t{1} << 31;
// Pieces in which an entry's stored bytes are read, deciphered and inflated.
constexpr size_t kChunk = 256 * 1024;

// The opened archive, shared by its entries: minizip's handle over the stream for the
// index, and the stream itself for the entries' data. One reader at a time.
class ZipSource : public CefBaseRefCounted {
 public:
  ZipSource(CefRefPtr<CefStreamReader> stream, std::string password)
      : stream_(std::move(stream)), password_(std::move(password)) {
    zlib_filefunc64_def io = {};
    io.zopen64_file = OpenStream;
    io.zread_file = ReadStream;
    io.zwrite_file = WriteStream;
    io.ztell64_file = TellStream;
    io.zseek64_file = SeekStream;
    io.zclose_file = CloseStream;
    io.zerror_file = StreamError;
    io.opaque = stream_.get();
    zip_.reset(unzOpen2_64("", &io));
  }

  unzFile zip() const { return zip_.get(); }
  const std::string& password() const { return password_; }

  // Reads exactly size bytes at offset of the archive.
  bool ReadAt(uint64_t offset, unsigned char* out, size_t size) {
    if (offset > static_cast<uint64_t>(INT64_MAX))
      return false;
    std::lock_guard<std::mutex> hold(lock_);
    if (stream_->Seek(static_cast<int64_t>(offset), SEEK_SET) != 0)
      return false;
    size_t got = 0;
    while (got < size) {
      const size_t n = stream_->Read(out + got, 1, size - got);
      if (n == 0)
        return false;
      got += n;
    }
    return true;
  }

 private:
  const CefRefPtr<CefStreamReader> stream_;
  const std::string password_;
  std::mutex lock_;
  std::unique_ptr<void, UnzCloser> zip_;
  IMPLEMENT_REFCOUNTING(ZipSource);
};

// Reads exactly size bytes of the open entry into out.
bool ReadExact(unzFile zip, unsigned char* out, size_t size) {
  size_t got = 0;
  while (got < size) {
    const unsigned want = static_cast<unsigned>(std::min(size - got, kChunk));
    const int n = unzReadCurrentFile(zip, out + got, want);
    if (n <= 0)
      return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

// What a password must give as the last byte of an entry's cipher header: the
// checksum's (or, with a trailing descriptor, the time's) high byte.
unsigned char PasswordCheckByte(const unz_file_info64& info) {
  return (info.flag & kDataDescriptor) ? static_cast<unsigned char>((info.dosDate >> 8) & 0xff)
                                       : static_cast<unsigned char>((info.crc >> 24) & 0xff);
}

bool IsSupported(const unz_file_info64& info) {
  return info.uncompressed_size <= kMaxEntrySize && info.compressed_size <= kMaxEntrySize &&
         !(info.flag & kStrongCipher) &&
         (info.compression_method == 0 || info.compression_method == Z_DEFLATED);
}

// Where the current entry's stored bytes begin, and the cipher keyed for the bytes after
// its cipher header.
struct EntryStart {
  uint64_t data_offset = 0;
  std::optional<cef_internal::ZipCipher> cipher;
};

// Opens the current entry raw and reads its cipher header; with a password the cipher is
// left keyed for the bytes after the header. False when the entry cannot be opened, needs
// a password that is missing, or the password check fails. The entry is closed again.
bool OpenEntry(unzFile zip,
               const unz_file_info64& info,
               const std::string& password,
               EntryStart& start) {
  int method = 0;
  int level = 0;
  if (unzOpenCurrentFile2(zip, &method, &level, 1) != UNZ_OK)
    return false;
  // Before any read: the position of the entry's first stored byte.
  start.data_offset = unzGetCurrentFileZStreamPos64(zip);
  bool ok = true;
  if (info.flag & kEnciphered) {
    unsigned char header[cef_internal::ZipCipher::kHeaderSize];
    ok = !password.empty() && info.compressed_size >= sizeof(header) &&
         ReadExact(zip, header, sizeof(header));
    if (ok) {
      start.cipher.emplace(password);
      start.cipher->Decrypt(header, sizeof(header));
      ok = header[sizeof(header) - 1] == PasswordCheckByte(info);
      start.data_offset += sizeof(header);
    }
  }
  unzCloseCurrentFile(zip);
  return ok;
}

// Produces an entry's bytes in order, one piece per call: each piece of stored bytes is
// read, deciphered, inflated and added to the checksum in one pass while it is in the
// cache.
class EntryUnpacker {
 public:
  EntryUnpacker(CefRefPtr<ZipSource> source, const unz_file_info64& info, const EntryStart& start)
      : source_(std::move(source)),
        offset_(start.data_offset),
        cipher_(start.cipher),
        method_(info.compression_method),
        size_(info.uncompressed_size),
        crc_expected_(info.crc) {
    packed_left_ = info.compressed_size;
    if (cipher_)
      packed_left_ -= cef_internal::ZipCipher::kHeaderSize;
  }
  EntryUnpacker(const EntryUnpacker&) = delete;
  EntryUnpacker& operator=(const EntryUnpacker&) = delete;
  ~EntryUnpacker() {
    if (inflating_)
      inflateEnd(&zs_);
  }

  // Checks what can be checked before any byte is read. False for a damaged header.
  bool Start() {
    if (method_ == 0)
      return packed_left_ == size_;
    // Deflate cannot expand data more than about 1032 times; a larger claim is a damaged
    // or hostile header, refused before any memory is set aside for it.
    if (size_ > packed_left_ * 1032 + 1024)
      return false;
    if (inflateInit2(&zs_, -MAX_WBITS) != Z_OK)
      return false;
    inflating_ = true;
    input_ = std::make_unique_for_overwrite<unsigned char[]>(kInputChunk);
    return true;
  }

  // Writes the next bytes of the entry to out (room > 0 bytes, no more than the entry has
  // left) and returns their number, > 0; 0 when the entry is damaged. After the last
  // byte the entry's end and checksum are checked: a mismatch also answers 0.
  size_t Next(unsigned char* out, size_t room) {
    const size_t n = method_ == 0 ? NextStored(out, room) : NextInflated(out, room);
    if (n == 0)
      return 0;
    crc_ = crc32_z(crc_, out, n);
    produced_ += n;
    if (produced_ == size_ && !Finish())
      return 0;
    return n;
  }

 private:
  static constexpr size_t kInputChunk = 64 * 1024;

  bool ReadPacked(unsigned char* out, size_t n) {
    if (!source_->ReadAt(offset_, out, n))
      return false;
    offset_ += n;
    packed_left_ -= n;
    if (cipher_)
      cipher_->Decrypt(out, n);
    return true;
  }

  size_t NextStored(unsigned char* out, size_t room) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(room, packed_left_));
    return n > 0 && ReadPacked(out, n) ? n : 0;
  }

  size_t NextInflated(unsigned char* out, size_t room) {
    zs_.next_out = out;
    zs_.avail_out = static_cast<uInt>(room);
    // Until some output exists: a piece of input may inflate to nothing yet.
    while (zs_.avail_out == room) {
      if (zs_.avail_in == 0) {
        if (packed_left_ == 0)
          return 0;  // the data ends before its announced size
        const size_t n = static_cast<size_t>(std::min<uint64_t>(packed_left_, kInputChunk));
        if (!ReadPacked(input_.get(), n))
          return 0;
        zs_.next_in = input_.get();
        zs_.avail_in = static_cast<uInt>(n);
      }
      const int rc = inflate(&zs_, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) {
        ended_ = true;
        break;
      }
      if (rc != Z_OK && rc != Z_BUF_ERROR)
        return 0;
    }
    const size_t n = room - zs_.avail_out;
    // The deflate data ended before the announced size.
    if (ended_ && produced_ + n != size_)
      return 0;
    return n;
  }

  // All announced bytes are out: the data must end here and match its checksum.
  bool Finish() {
    if (method_ != 0 && !ended_) {
      // Inflate on into one spare byte: any output means the data is longer than its
      // header says.
      unsigned char spare;
      while (!ended_) {
        if (zs_.avail_in == 0) {
          if (packed_left_ == 0)
            return false;
          const size_t n = static_cast<size_t>(std::min<uint64_t>(packed_left_, kInputChunk));
          if (!ReadPacked(input_.get(), n))
            return false;
          zs_.next_in = input_.get();
          zs_.avail_in = static_cast<uInt>(n);
        }
        zs_.next_out = &spare;
        zs_.avail_out = 1;
        const int rc = inflate(&zs_, Z_NO_FLUSH);
        if (zs_.avail_out == 0)
          return false;
        if (rc == Z_STREAM_END)
          ended_ = true;
        else if (rc != Z_OK && rc != Z_BUF_ERROR)
          return false;
      }
    }
    return crc_ == crc_expected_;
  }

  const CefRefPtr<ZipSource> source_;
  uint64_t offset_;
  std::optional<cef_internal::ZipCipher> cipher_;
  const uLong method_;
  const uint64_t size_;
  const uLong crc_expected_;
  uint64_t packed_left_ = 0;
  uint64_t produced_ = 0;
  uLong crc_ = 0;
  z_stream zs_ = {};
  bool inflating_ = false;
  bool ended_ = false;
  std::unique_ptr<unsigned char[]> input_;
};

// Pieces in which an entry is produced for a reader: small enough that the first bytes
// are out quickly, large enough that the calls cost nothing.
constexpr size_t kStep = 64 * 1024;

// One entry of the index. Its bytes are produced into one buffer the first time they are
// asked for, piece by piece by whichever caller needs the next piece, and then kept; a
// damaged entry is dropped. A piece is produced outside the lock, into the part of the
// buffer nobody reads yet: readers of the pieces done never wait for the one in work.
class ZipFile : public CefZipArchive::File {
 public:
  ZipFile(CefRefPtr<ZipSource> source, const unz_file_info64& info, const EntryStart& start)
      : source_(std::move(source)), info_(info), start_(start) {}

  // True when the entry's bytes are all in memory and passed their checks.
  bool Unpack() const { return WaitFor(Total()); }

  bool IsBroken() const {
    std::lock_guard<std::mutex> hold(lock_);
    return state_ == State::kBroken;
  }

  const unsigned char* GetData() const override { return Unpack() ? bytes_.get() : nullptr; }
  size_t GetDataSize() const override { return Unpack() ? size_ : 0; }
  CefRefPtr<CefStreamReader> GetStreamReader() const override {
    // The reader keeps the entry alive for as long as it is read.
    const bool ok = Unpack();
    return new cef_internal::MemoryStreamReader(const_cast<ZipFile*>(this),
                                                ok ? bytes_.get() : nullptr, ok ? size_ : 0);
  }
  CefRefPtr<CefStreamReader> GetOnDemandStreamReader() const override;
  CefRefPtr<CefStreamReader> GetPassingStreamReader() const override;
  size_t GetIndexedSize() const override { return Total(); }
  bool IsUnpacked() const override {
    std::lock_guard<std::mutex> hold(lock_);
    return state_ == State::kReady;
  }

  // A new unpacker for a reader that does not keep the bytes; null when the entry is
  // kept already (ready) or known damaged (broken: then *broken is set).
  std::unique_ptr<EntryUnpacker> NewPassingUnpacker(bool* broken) const {
    std::lock_guard<std::mutex> hold(lock_);
    *broken = state_ == State::kBroken;
    if (state_ == State::kReady || !source_)
      return nullptr;
    auto unpacker = std::make_unique<EntryUnpacker>(source_, info_, start_);
    if (!unpacker->Start()) {
      *broken = true;
      if (!busy_)
        Break();
      return nullptr;
    }
    return unpacker;
  }

  // Damage found by a reader that does not keep the bytes: the entry is forgotten.
  void MarkBroken() const {
    std::lock_guard<std::mutex> hold(lock_);
    if (!busy_ && state_ != State::kReady)
      Break();
  }

  // Copies up to size bytes from offset into out, of what is produced already.
  size_t CopyAvailable(size_t offset, unsigned char* out, size_t size) const {
    std::lock_guard<std::mutex> hold(lock_);
    if (state_ == State::kBroken || offset >= produced_)
      return 0;
    const size_t n = std::min(size, produced_ - offset);
    std::memcpy(out, bytes_.get() + offset, n);
    return n;
  }

  // Copies up to size bytes from offset into out, producing them first when needed.
  // Returns the number copied; 0 at the end or when the entry turned out damaged.
  size_t CopyOut(size_t offset, unsigned char* out, size_t size) const {
    if (offset >= Total() || size == 0 || !WaitFor(offset + 1))
      return 0;
    return CopyAvailable(offset, out, size);
  }

 private:
  enum class State { kIndexed, kProducing, kReady, kBroken };

  size_t Total() const { return static_cast<size_t>(info_.uncompressed_size); }

  // Returns once at least target bytes are produced (true) or the entry turned out
  // damaged (false). Produces the next piece itself when nobody else is on it.
  bool WaitFor(size_t target) const {
    std::unique_lock<std::mutex> hold(lock_);
    while (true) {
      if (state_ == State::kBroken)
        return false;
      if (state_ == State::kReady || produced_ >= target)
        return true;
      if (busy_) {
        piece_done_.wait(hold);
        continue;
      }
      if (state_ == State::kIndexed) {
        size_ = Total();
        unpacker_ = std::make_unique<EntryUnpacker>(source_, info_, start_);
        if (!unpacker_->Start()) {
          Break();
          return false;
        }
        bytes_ = std::make_unique_for_overwrite<unsigned char[]>(size_);
        state_ = State::kProducing;
      }
      busy_ = true;
      unsigned char* out = bytes_.get() + produced_;
      const size_t room = std::min(kStep, size_ - produced_);
      hold.unlock();
      const size_t n = unpacker_->Next(out, room);
      hold.lock();
      busy_ = false;
      if (n == 0) {
        Break();
      } else if ((produced_ += n) == size_) {
        state_ = State::kReady;
        unpacker_.reset();
        source_ = nullptr;  // the archive's stream is needed no more by this entry
      }
      piece_done_.notify_all();
    }
  }

  // Under the lock, by the one that found the damage.
  void Break() const {
    state_ = State::kBroken;
    unpacker_.reset();
    source_ = nullptr;
    bytes_.reset();
    produced_ = 0;
    size_ = 0;
  }

  mutable std::mutex lock_;
  mutable std::condition_variable piece_done_;
  mutable CefRefPtr<ZipSource> source_;
  const unz_file_info64 info_;
  const EntryStart start_;
  mutable State state_ = State::kIndexed;
  mutable bool busy_ = false;  // a piece is being produced, outside the lock
  mutable std::unique_ptr<EntryUnpacker> unpacker_;
  mutable std::unique_ptr<unsigned char[]> bytes_;
  mutable size_t size_ = 0;
  mutable size_t produced_ = 0;
  IMPLEMENT_REFCOUNTING(ZipFile);
};

// Reads an entry while it is being produced: each read produces what it needs first.
class EntryStreamReader : public CefPullStream {
 public:
  explicit EntryStreamReader(CefRefPtr<const ZipFile> file)
      : file_(std::move(file)), size_(file_->GetIndexedSize()) {}

  size_t Read(void* ptr, size_t size, size_t n) override {
    if (size == 0 || n == 0 || !ptr)
      return 0;
    std::lock_guard<std::mutex> hold(lock_);
    const size_t want = std::min(n, (size_ - pos_) / size) * size;
    auto* out = static_cast<unsigned char*>(ptr);
    size_t got = 0;
    while (got < want) {
      const size_t step = file_->CopyOut(pos_ + got, out + got, want - got);
      if (step == 0) {
        failed_ = true;
        break;
      }
      got += step;
      // Hand out whole items as soon as there are some.
      if (got >= size)
        break;
    }
    const size_t items = got / size;
    pos_ += items * size;
    return items;
  }
  int Seek(int64_t offset, int whence) override {
    std::lock_guard<std::mutex> hold(lock_);
    int64_t base;
    switch (whence) {
      case SEEK_SET:
        base = 0;
        break;
      case SEEK_CUR:
        base = static_cast<int64_t>(pos_);
        break;
      case SEEK_END:
        base = static_cast<int64_t>(size_);
        break;
      default:
        return -1;
    }
    if ((offset > 0 && base > INT64_MAX - offset) || (offset < 0 && base + offset < 0))
      return -1;
    const int64_t target = base + offset;
    if (target < 0 || static_cast<uint64_t>(target) > size_)
      return -1;
    pos_ = static_cast<size_t>(target);
    return 0;
  }
  int64_t Tell() override {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<int64_t>(pos_);
  }
  int Eof() override {
    std::lock_guard<std::mutex> hold(lock_);
    return !failed_ && pos_ >= size_ ? 1 : 0;
  }
  size_t ReadAvailable(void* ptr, size_t size) override {
    std::lock_guard<std::mutex> hold(lock_);
    const size_t n = file_->CopyAvailable(pos_, static_cast<unsigned char*>(ptr), size);
    pos_ += n;
    return n;
  }
  int64_t Remaining() override {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<int64_t>(size_ - pos_);
  }

 private:
  const CefRefPtr<const ZipFile> file_;
  const size_t size_;
  std::mutex lock_;
  size_t pos_ = 0;
  bool failed_ = false;
  IMPLEMENT_REFCOUNTING(EntryStreamReader);
};

// Reads an entry as it is unpacked without keeping it, in order: the piece in hand is
// read while the FILE thread unpacks the next one, so memory stays at two pieces and the
// reader waits only when it is faster than the unpacking.
class PassingStreamReader : public CefPullStream {
 public:
  PassingStreamReader(CefRefPtr<const ZipFile> file,
                      std::unique_ptr<EntryUnpacker> unpacker,
                      bool broken)
      : file_(std::move(file)),
        unpacker_(std::move(unpacker)),
        size_(file_->GetIndexedSize()),
        failed_(broken) {}

  size_t Read(void* ptr, size_t size, size_t n) override {
    if (size == 0 || n == 0 || !ptr)
      return 0;
    std::unique_lock<std::mutex> hold(lock_);
    if (failed_ || pos_ >= size_)
      return 0;
    // Only forward: a position behind the piece in hand cannot be read again.
    if (pos_ < produced_) {
      failed_ = true;
      return 0;
    }
    const size_t want = std::min(n, (size_ - pos_) / size) * size;
    auto* out = static_cast<unsigned char*>(ptr);
    size_t got = 0;
    while (got < want) {
      // Moves forward (dropping skipped pieces) until the piece in hand holds pos_.
      if (pos_ + got >= produced_ + piece_size_) {
        if (!NextPiece(hold))
          break;
        continue;
      }
      const size_t offset = pos_ + got - produced_;
      const size_t step = std::min(want - got, piece_size_ - offset);
      std::memcpy(out + got, piece_.get() + offset, step);
      got += step;
    }
    const size_t items = got / size;
    pos_ += items * size;
    StartNext();
    return items;
  }
  size_t ReadAvailable(void* ptr, size_t size) override {
    std::lock_guard<std::mutex> hold(lock_);
    if (failed_ || pos_ < produced_ || size == 0)
      return 0;
    if (pos_ >= produced_ + piece_size_ && pos_ < size_) {
      if (!next_ready_ || pos_ >= produced_ + piece_size_ + next_size_)
        return 0;
      TakeNext();
    }
    if (pos_ >= produced_ + piece_size_)
      return 0;
    const size_t n = std::min(size, produced_ + piece_size_ - pos_);
    std::memcpy(ptr, piece_.get() + (pos_ - produced_), n);
    pos_ += n;
    StartNext();
    return n;
  }
  int Seek(int64_t offset, int whence) override {
    std::lock_guard<std::mutex> hold(lock_);
    const int64_t base = whence == SEEK_SET   ? 0
                         : whence == SEEK_CUR ? static_cast<int64_t>(pos_)
                         : whence == SEEK_END ? static_cast<int64_t>(size_)
                                              : -1;
    if (base < 0 || (offset > 0 && base > INT64_MAX - offset) || (offset < 0 && base + offset < 0))
      return -1;
    const int64_t target = base + offset;
    if (static_cast<uint64_t>(target) > size_)
      return -1;
    pos_ = static_cast<size_t>(target);
    return 0;
  }
  int64_t Tell() override {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<int64_t>(pos_);
  }
  int Eof() override {
    std::lock_guard<std::mutex> hold(lock_);
    return !failed_ && pos_ >= size_ ? 1 : 0;
  }
  int64_t Remaining() override {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<int64_t>(size_ - pos_);
  }

 private:
  // Under the lock: the offset where the next piece to unpack starts.
  size_t NextOffset() const { return produced_ + piece_size_ + (next_ready_ ? next_size_ : 0); }

  // Under the lock: makes the prepared piece the piece in hand.
  void TakeNext() {
    produced_ += piece_size_;
    piece_.swap(next_);
    piece_size_ = next_size_;
    next_size_ = 0;
    next_ready_ = false;
  }

  // Under the lock: has the FILE thread unpack the piece after the one in hand, unless
  // it is there, on its way, or there is none.
  void StartNext() {
    if (failed_ || busy_ || next_ready_ || !unpacker_ || NextOffset() >= size_)
      return;
    busy_ = true;
    CefRefPtr<PassingStreamReader> self(this);
    if (!CefPostTask(TID_FILE, [self] { self->UnpackNext(); }))
      busy_ = false;  // no FILE thread: the reader unpacks when it gets there
  }

  // FILE thread: unpacks the next piece outside the lock.
  void UnpackNext() {
    std::unique_lock<std::mutex> hold(lock_);
    if (!unpacker_ || failed_) {
      busy_ = false;
      piece_done_.notify_all();
      return;
    }
    Unpack(hold);
  }

  // Under the lock, with busy_ set: unpacks the next piece into next_ outside the lock.
  // False when the entry is damaged.
  bool Unpack(std::unique_lock<std::mutex>& hold) {
    busy_ = true;
    if (!next_)
      next_ = std::make_unique_for_overwrite<unsigned char[]>(kStep);
    const size_t start = NextOffset();
    unsigned char* out = next_.get();
    hold.unlock();
    const size_t n = unpacker_->Next(out, std::min(kStep, size_ - start));
    hold.lock();
    busy_ = false;
    piece_done_.notify_all();
    if (n == 0) {
      failed_ = true;
      unpacker_.reset();
      file_->MarkBroken();
      return false;
    }
    next_size_ = n;
    next_ready_ = true;
    if (start + n == size_)
      unpacker_.reset();  // checked and done: the archive is needed no more
    return true;
  }

  // Under the lock: replaces the piece in hand by the next one, waiting for it or
  // unpacking it here. False when the entry is damaged.
  bool NextPiece(std::unique_lock<std::mutex>& hold) {
    piece_done_.wait(hold, [this] { return !busy_; });
    if (failed_)
      return false;
    if (!next_ready_) {
      if (!unpacker_ || !Unpack(hold))
        return false;
    }
    TakeNext();
    return true;
  }

  const CefRefPtr<const ZipFile> file_;
  std::unique_ptr<EntryUnpacker> unpacker_;  // used by whoever set busy_
  const size_t size_;
  std::mutex lock_;
  std::condition_variable piece_done_;
  std::unique_ptr<unsigned char[]> piece_;
  size_t produced_ = 0;  // entry offset of the piece in hand
  size_t piece_size_ = 0;
  std::unique_ptr<unsigned char[]> next_;  // the piece after it, once next_ready_
  size_t next_size_ = 0;
  bool next_ready_ = false;
  bool busy_ = false;  // the next piece is being unpacked, outside the lock
  size_t pos_ = 0;
  bool failed_;
  IMPLEMENT_REFCOUNTING(PassingStreamReader);
};

CefRefPtr<CefStreamReader> ZipFile::GetPassingStreamReader() const {
  bool broken = false;
  std::unique_ptr<EntryUnpacker> unpacker = NewPassingUnpacker(&broken);
  if (!unpacker && !broken)
    return GetStreamReader();
  return new PassingStreamReader(this, std::move(unpacker), broken);
}

CefRefPtr<CefStreamReader> ZipFile::GetOnDemandStreamReader() const {
  return new EntryStreamReader(this);
}

}  // namespace

CefZipArchive::CefZipArchive() = default;
CefZipArchive::~CefZipArchive() = default;

size_t CefZipArchive::Load(CefRefPtr<CefStreamReader> stream,
                           const CefString& password,
                           bool overwrite_existing) {
  if (!stream)
    return 0;
  CefRefPtr<ZipSource> source = new ZipSource(stream, password.ToString());
  unzFile zip = source->zip();
  if (!zip)
    return 0;

  // Nobody else reads through the source before it is handed to the entries.
  size_t stored = 0;
  for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
    unz_file_info64 info = {};
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
      break;
    std::vector<char> name_buf(info.size_filename + 1, '\0');
    if (unzGetCurrentFileInfo64(zip, &info, name_buf.data(), name_buf.size(), nullptr, 0, nullptr,
                                0) != UNZ_OK) {
      break;
    }
    const std::string name(name_buf.data(), info.size_filename);
    // Folders and empty entries are not part of the archive.
    if (name.empty() || name.back() == '/' || info.uncompressed_size == 0)
      continue;

    // The entry's local header and password check are read now; its data when asked for.
    if (!IsSupported(info))
      break;
    EntryStart start;
    if (!OpenEntry(zip, info, source->password(), start))
      break;

    const CefString key = LowerName(CefString(name));
    std::lock_guard<std::mutex> hold(lock_);
    if (!overwrite_existing && contents_.count(key))
      continue;
    contents_[key] = new ZipFile(source, info, start);
    ++stored;
  }
  return stored;
}

void CefZipArchive::Clear() {
  std::lock_guard<std::mutex> hold(lock_);
  contents_.clear();
}

size_t CefZipArchive::GetFileCount() const {
  std::lock_guard<std::mutex> hold(lock_);
  return contents_.size();
}

bool CefZipArchive::HasFile(const CefString& file_name) const {
  std::lock_guard<std::mutex> hold(lock_);
  return contents_.count(LowerName(file_name)) != 0;
}

CefRefPtr<CefZipArchive::File> CefZipArchive::GetFile(const CefString& file_name) const {
  const CefString key = LowerName(file_name);
  CefRefPtr<File> file;
  {
    std::lock_guard<std::mutex> hold(lock_);
    const auto it = contents_.find(key);
    if (it == contents_.end())
      return nullptr;
    file = it->second;
  }
  // Unpacked outside the archive's lock: other entries stay available meanwhile.
  if (static_cast<ZipFile*>(file.get())->Unpack())
    return file;
  std::lock_guard<std::mutex> hold(lock_);
  const auto it = contents_.find(key);
  if (it != contents_.end() && it->second == file)
    contents_.erase(it);
  return nullptr;
}

CefRefPtr<CefZipArchive::File> CefZipArchive::FindFile(const CefString& file_name) const {
  std::lock_guard<std::mutex> hold(lock_);
  const auto it = contents_.find(LowerName(file_name));
  if (it == contents_.end())
    return nullptr;
  if (static_cast<ZipFile*>(it->second.get())->IsBroken()) {
    contents_.erase(it);
    return nullptr;
  }
  return it->second;
}

bool CefZipArchive::RemoveFile(const CefString& file_name) {
  std::lock_guard<std::mutex> hold(lock_);
  return contents_.erase(LowerName(file_name)) != 0;
}

size_t CefZipArchive::GetFiles(FileMap& map) const {
  std::lock_guard<std::mutex> hold(lock_);
  map = contents_;
  return map.size();
}
