#include <unzip.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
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

class ZipFile : public CefZipArchive::File {
 public:
  explicit ZipFile(std::string bytes) : bytes_(std::move(bytes)) {}

  const unsigned char* GetData() const override {
    return reinterpret_cast<const unsigned char*>(bytes_.data());
  }
  size_t GetDataSize() const override { return bytes_.size(); }
  CefRefPtr<CefStreamReader> GetStreamReader() const override {
    // The reader keeps the entry alive for as long as it is read.
    return new cef_internal::MemoryStreamReader(const_cast<ZipFile*>(this), GetData(),
                                                GetDataSize());
  }

 private:
  const std::string bytes_;
  IMPLEMENT_REFCOUNTING(ZipFile);
};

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

// Inflates raw deflate data that must come to exactly `size` bytes.
bool Inflate(const std::string& packed, uint64_t size, std::string& out) {
  z_stream zs = {};
  if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
    return false;
  out.assign(static_cast<size_t>(size), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  zs.avail_in = static_cast<uInt>(packed.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&zs, Z_FINISH);
  const bool ok = rc == Z_STREAM_END && zs.total_out == size;
  inflateEnd(&zs);
  return ok;
}

// Reads the current entry whole, deciphering it with the password when it is
// enciphered. False when it cannot be opened, its data is damaged or of another length
// than its header says, it uses a method or cipher not supported here, or its checksum is
// wrong (which is also what a wrong password gives).
bool ReadCurrentEntry(unzFile zip,
                      const unz_file_info64& info,
                      const std::string& password,
                      std::string& out) {
  constexpr uLong kEnciphered = 1u << 0;
  constexpr uLong kDataDescriptor = 1u << 3;
  constexpr uLong kStrongCipher = 1u << 6;
  // Entries are held in memory; refuse sizes that could not be.
  constexpr uint64_t kMaxEntrySize = uint64_t{1} << 31;
  if (info.uncompressed_size > kMaxEntrySize || info.compressed_size > kMaxEntrySize ||
      (info.flag & kStrongCipher) ||
      (info.compression_method != 0 && info.compression_method != Z_DEFLATED)) {
    return false;
  }

  // Raw read: the stored bytes as they are, cipher header included.
  int method = 0;
  int level = 0;
  if (unzOpenCurrentFile2(zip, &method, &level, 1) != UNZ_OK)
    return false;
  std::string raw;
  raw.reserve(static_cast<size_t>(std::min<uint64_t>(info.compressed_size, 16u << 20)));
  char buf[64 * 1024];
  bool ok = true;
  for (;;) {
    const int n = unzReadCurrentFile(zip, buf, sizeof(buf));
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    if (raw.size() + static_cast<size_t>(n) > info.compressed_size) {
      ok = false;
      break;
    }
    raw.append(buf, static_cast<size_t>(n));
  }
  unzCloseCurrentFile(zip);
  if (!ok || raw.size() != info.compressed_size)
    return false;

  if (info.flag & kEnciphered) {
    if (password.empty() || raw.size() < cef_internal::ZipCipher::kHeaderSize)
      return false;
    auto* bytes = reinterpret_cast<unsigned char*>(raw.data());
    cef_internal::ZipCipher cipher(password);
    cipher.Decrypt(bytes, raw.size());
    // The header's last byte repeats the checksum's (or, with a trailing descriptor, the
    // time's) high byte: a quick test of the password.
    const unsigned char check = bytes[cef_internal::ZipCipher::kHeaderSize - 1];
    const unsigned char expected = (info.flag & kDataDescriptor)
                                       ? static_cast<unsigned char>((info.dosDate >> 8) & 0xff)
                                       : static_cast<unsigned char>((info.crc >> 24) & 0xff);
    if (check != expected)
      return false;
    raw.erase(0, cef_internal::ZipCipher::kHeaderSize);
  }

  if (info.compression_method == Z_DEFLATED) {
    // Deflate cannot expand data more than about 1032 times; a larger claim is a damaged
    // or hostile header, refused before any memory is set aside for it.
    if (info.uncompressed_size > static_cast<uint64_t>(raw.size()) * 1032 + 1024)
      return false;
    if (!Inflate(raw, info.uncompressed_size, out))
      return false;
  } else {
    if (raw.size() != info.uncompressed_size)
      return false;
    out = std::move(raw);
  }
  const uLong crc =
      crc32(0L, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(out.size()));
  return crc == info.crc;
}

}  // namespace

CefZipArchive::CefZipArchive() = default;
CefZipArchive::~CefZipArchive() = default;

size_t CefZipArchive::Load(CefRefPtr<CefStreamReader> stream,
                           const CefString& password,
                           bool overwrite_existing) {
  if (!stream)
    return 0;
  zlib_filefunc64_def io = {};
  io.zopen64_file = OpenStream;
  io.zread_file = ReadStream;
  io.zwrite_file = WriteStream;
  io.ztell64_file = TellStream;
  io.zseek64_file = SeekStream;
  io.zclose_file = CloseStream;
  io.zerror_file = StreamError;
  io.opaque = stream.get();

  std::unique_ptr<void, UnzCloser> zip(unzOpen2_64("", &io));
  if (!zip)
    return 0;

  const std::string pass = password.ToString();
  size_t stored = 0;
  for (int rc = unzGoToFirstFile(zip.get()); rc == UNZ_OK; rc = unzGoToNextFile(zip.get())) {
    unz_file_info64 info = {};
    if (unzGetCurrentFileInfo64(zip.get(), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
      break;
    std::vector<char> name_buf(info.size_filename + 1, '\0');
    if (unzGetCurrentFileInfo64(zip.get(), &info, name_buf.data(), name_buf.size(), nullptr, 0,
                                nullptr, 0) != UNZ_OK) {
      break;
    }
    const std::string name(name_buf.data(), info.size_filename);
    // Folders and empty entries are not part of the archive.
    if (name.empty() || name.back() == '/' || info.uncompressed_size == 0)
      continue;

    std::string bytes;
    if (!ReadCurrentEntry(zip.get(), info, pass, bytes))
      break;

    const CefString key = LowerName(CefString(name));
    std::lock_guard<std::mutex> hold(lock_);
    if (!overwrite_existing && contents_.count(key))
      continue;
    contents_[key] = new ZipFile(std::move(bytes));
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
  std::lock_guard<std::mutex> hold(lock_);
  const auto it = contents_.find(LowerName(file_name));
  return it == contents_.end() ? nullptr : it->second;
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
