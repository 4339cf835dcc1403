/*
 * Builds zip files, plain files and temporary folders for tests. WriteZip compresses and enciphers
 * each entry in memory, then gives minizip the finished bytes, so the CRC and the uncompressed
 * size have to be supplied by this code as well. ReadBytes and WriteBytes move whole files
 * unchanged.
 */
#include "tests/resources/zip_fixture.h"

#include <stdlib.h>
#include <zip.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "src/wrapper/zip_crypto.h"

namespace velmora_test {
namespace {

std::string RawDeflate(const std::string& data) {
  z_stream zs = {};
  // Negative window bits make a raw deflate stream with no zlib header or trailer, which is the
  // form zip entries hold.
  deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives the worst-case size, so the single Z_FINISH call has room to complete.
  std::string out(deflateBound(&zs, data.size()), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

}  // namespace

bool WriteZip(const std::string& path,
              const std::vector<ZipEntry>& entries,
              const std::string& password,
              bool deflate) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip)
    return false;
  bool ok = true;
  for (const ZipEntry& e : entries) {
    const uLong crc =
        crc32(0L, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size()));
    // The entry is packed and enciphered here and handed to minizip raw.
    std::string body = deflate ? RawDeflate(e.data) : e.data;
    if (!password.empty()) {
      std::string header(cef_internal::ZipCipher::kHeaderSize, '\x5a');
      // The last header byte repeats the top byte of the CRC, so a reader can check the password
      // early; a CRC of 0x12345678 gives 0x12.
      header.back() = static_cast<char>((crc >> 24) & 0xff);
      body = header + body;
      cef_internal::ZipCipher(password).Encrypt(reinterpret_cast<unsigned char*>(body.data()),
                                                body.size());
    }
    zip_fileinfo info = {};
    if (zipOpenNewFileInZip4_64(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                deflate ? Z_DEFLATED : 0, Z_DEFAULT_COMPRESSION, /*raw=*/1,
                                -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                /*versionMadeBy=*/0, /*flagBase=*/password.empty() ? 0 : 1,
                                /*zip64=*/0) != ZIP_OK) {
      ok = false;
      // Leaving the loop still reaches zipClose, which releases the handle.
      break;
    }
    if (!body.empty() &&
        zipWriteInFileInZip(zip, body.data(), static_cast<unsigned>(body.size())) != ZIP_OK)
      ok = false;
    if (zipCloseFileInZipRaw64(zip, e.data.size(), crc) != ZIP_OK)
      ok = false;
  }
  if (zipClose(zip, nullptr) != ZIP_OK)
    ok = false;
  return ok;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string MakeTempDir(const char* prefix) {
  std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  // mkdtemp overwrites the six X characters in place, so tmpl holds the real path afterwards.
  if (!mkdtemp(tmpl.data()))
    return {};
  return tmpl;
}

}  // namespace velmora_test
