#include <unzip.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// The opened archive, shared by its entries: minizip's handle over the stream. One entry
// reads through it at a time.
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
  std::mutex& lock() { return lock_; }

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

// Opens the current entry raw and reads its cipher header; with a password the cipher is
// left keyed for the bytes after the header. False when the entry cannot be opened, needs
// a password that is missing, or the password check fails. The entry stays open on
// success.
bool OpenEntry(unzFile zip,
               const unz_file_info64& info,
               const std::string& password,
               std::optional<cef_internal::ZipCipher>& cipher) {
  int method = 0;
  int level = 0;
  if (unzOpenCurrentFile2(zip, &method, &level, 1) != UNZ_OK)
    return false;
  if (!(info.flag & kEnciphered))
    return true;
  unsigned char header[cef_internal::ZipCipher::kHeaderSize];
  if (password.empty() || info.compressed_size < sizeof(header) ||
      !ReadExact(zip, header, sizeof(header))) {
    unzCloseCurrentFile(zip);
    return false;
  }
  cipher.emplace(password);
  cipher->Decrypt(header, sizeof(header));
  if (header[sizeof(header) - 1] != PasswordCheckByte(info)) {
    unzCloseCurrentFile(zip);
    return false;
  }
  return true;
}

// One entry of the index; unpacked on first use, then kept.
class ZipFile : public CefZipArchive::File {
 public:
  ZipFile(CefRefPtr<ZipSource> source, const unz64_file_pos& pos, const unz_file_info64& info)
      : source_(std::move(source)), pos_(pos), info_(info) {}

  // True when the entry's bytes are in memory and passed their checks.
  bool Unpack() const {
    std::lock_guard<std::mutex> hold(lock_);
    if (state_ == State::kIndexed) {
      state_ = UnpackLocked() ? State::kReady : State::kBroken;
      source_ = nullptr;  // the archive's stream is needed no more by this entry
    }
    return state_ == State::kReady;
  }

  const unsigned char* GetData() const override { return Unpack() ? bytes_.get() : nullptr; }
  size_t GetDataSize() const override { return Unpack() ? size_ : 0; }
  CefRefPtr<CefStreamReader> GetStreamReader() const override {
    // The reader keeps the entry alive for as long as it is read.
    const bool ok = Unpack();
    return new cef_internal::MemoryStreamReader(const_cast<ZipFile*>(this),
                                                ok ? bytes_.get() : nullptr, ok ? size_ : 0);
  }

 private:
  enum class State { kIndexed, kReady, kBroken };

  bool UnpackLocked() const {
    std::lock_guard<std::mutex> hold(source_->lock());
    unzFile zip = source_->zip();
    unz64_file_pos pos = pos_;
    if (!zip || unzGoToFilePos64(zip, &pos) != UNZ_OK)
      return false;
    std::optional<cef_internal::ZipCipher> cipher;
    if (!OpenEntry(zip, info_, source_->password(), cipher))
      return false;
    const bool ok = ReadBody(zip, cipher ? &*cipher : nullptr);
    unzCloseCurrentFile(zip);
    if (!ok) {
      bytes_.reset();
      return false;
    }
    const uLong crc = crc32_z(0L, bytes_.get(), size_);
    if (crc != info_.crc) {
      bytes_.reset();
      return false;
    }
    return true;
  }

  // Reads the bytes after the cipher header piece by piece, deciphering and inflating
  // each piece straight into the entry's buffer.
  bool ReadBody(unzFile zip, cef_internal::ZipCipher* cipher) const {
    uint64_t packed = info_.compressed_size;
    if (cipher)
      packed -= cef_internal::ZipCipher::kHeaderSize;
    const uint64_t size = info_.uncompressed_size;
    if (info_.compression_method == 0) {
      if (packed != size)
        return false;
    } else if (size > packed * 1032 + 1024) {
      // Deflate cannot expand data more than about 1032 times; a larger claim is a damaged
      // or hostile header, refused before any memory is set aside for it.
      return false;
    }
    size_ = static_cast<size_t>(size);
    bytes_ = std::make_unique_for_overwrite<unsigned char[]>(size_);

    if (info_.compression_method == 0) {
      for (size_t done = 0; done < size_;) {
        const size_t n = std::min(size_ - done, kChunk);
        if (!ReadExact(zip, bytes_.get() + done, n))
          return false;
        if (cipher)
          cipher->Decrypt(bytes_.get() + done, n);
        done += n;
      }
      return true;
    }

    z_stream zs = {};
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
      return false;
    std::unique_ptr<z_stream, int (*)(z_stream*)> inflater(&zs, inflateEnd);
    auto chunk = std::make_unique_for_overwrite<unsigned char[]>(kChunk);
    zs.next_out = bytes_.get();
    zs.avail_out = static_cast<uInt>(size_);
    int rc = Z_OK;
    for (uint64_t left = packed; left > 0 && rc == Z_OK;) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(left, kChunk));
      if (!ReadExact(zip, chunk.get(), n))
        return false;
      if (cipher)
        cipher->Decrypt(chunk.get(), n);
      left -= n;
      zs.next_in = chunk.get();
      zs.avail_in = static_cast<uInt>(n);
      rc = inflate(&zs, left == 0 ? Z_FINISH : Z_NO_FLUSH);
      // Output space is exactly the announced size: running out of it means the data is
      // longer than its header says.
      if (rc == Z_BUF_ERROR && zs.avail_out == 0)
        return false;
      if (rc == Z_BUF_ERROR)
        rc = Z_OK;
    }
    return rc == Z_STREAM_END && zs.total_out == size;
  }

  mutable std::mutex lock_;
  mutable CefRefPtr<ZipSource> source_;
  const unz64_file_pos pos_;
  const unz_file_info64 info_;
  mutable State state_ = State::kIndexed;
  mutable std::unique_ptr<unsigned char[]> bytes_;
  mutable size_t size_ = 0;
  IMPLEMENT_REFCOUNTING(ZipFile);
};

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
    std::optional<cef_internal::ZipCipher> cipher;
    if (!OpenEntry(zip, info, source->password(), cipher))
      break;
    unzCloseCurrentFile(zip);
    unz64_file_pos pos = {};
    if (unzGetFilePos64(zip, &pos) != UNZ_OK)
      break;

    const CefString key = LowerName(CefString(name));
    std::lock_guard<std::mutex> hold(lock_);
    if (!overwrite_existing && contents_.count(key))
      continue;
    contents_[key] = new ZipFile(source, pos, info);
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

bool CefZipArchive::RemoveFile(const CefString& file_name) {
  std::lock_guard<std::mutex> hold(lock_);
  return contents_.erase(LowerName(file_name)) != 0;
}

size_t CefZipArchive::GetFiles(FileMap& map) const {
  std::lock_guard<std::mutex> hold(lock_);
  map = contents_;
  return map.size();
}
