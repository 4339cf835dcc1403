// velmora_pak: packs a folder into a zip archive enciphered with the classic zip password
// cipher, the format the client's local pages archive uses. The password is read from a
// file, so it never appears on a command line. Names beginning with "." (files or
// folders) are left out, as are folders themselves; entries are deflated unless that
// would not make them smaller.
//
// usage: velmora_pak --password-file FILE --output ARCHIVE FOLDER
#include <sys/random.h>
#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "src/wrapper/zip_crypto.h"

namespace fs = std::filesystem;

namespace {

// Packs the visible files of a folder, in sorted order, into a new zip archive. The main function
// checks its arguments and password before creating the archive, then reads each listed file whole
// into memory. Each entry is deflated if that helps, prefixed with a cipher header, enciphered
// here and handed to minizip as raw bytes, so minizip only writes the zip structures around it.
// The first failure ends the run with code 1.
bool ReadFile(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return !in.bad();
}

// Raw deflate of data; empty when it does not come out smaller.
std::string RawDeflate(const std::string& data) {
  z_stream zs = {};
  // Negative window bits give a bare deflate stream without the zlib header and trailer, which is
  // the form zip entries hold.
  if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return {};
  // With room for deflateBound bytes, a single call with Z_FINISH can complete the stream.
  std::string out(deflateBound(&zs, data.size()), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  // Five bytes such as "hello" deflate to seven, and empty data to two, so both return empty and
  // the caller stores them as they are.
  if (rc != Z_STREAM_END || out.size() >= data.size())
    return {};
  return out;
}

// getrandom may deliver fewer bytes than asked for, so the loop continues behind those already
// filled.
bool RandomFill(unsigned char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = getrandom(data, size, 0);
    if (n <= 0)
      return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Closes the archive on early returns, where the result no longer matters; the successful path
// releases the handle and checks the close itself.
struct ZipCloser {
  void operator()(void* zip) const { zipClose(zip, nullptr); }
};

// The archive's paths, relative to root, in a stable order, without hidden names.
std::vector<std::string> ListFiles(const fs::path& root) {
  std::vector<std::string> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string name = it->path().filename().string();
    if (!name.empty() && name[0] == '.') {
      // Skipping a hidden folder's own entry would not keep the iterator out of it, so descent is
      // switched off too.
      if (it->is_directory())
        it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file())
      files.push_back(fs::relative(it->path(), root).generic_string());
  }
  // Directory iteration has no specified order; sorting makes it independent of the file system.
  std::sort(files.begin(), files.end());
  return files;
}

bool AddEntry(zipFile zip,
              const std::string& name,
              const std::string& data,
              const std::string& password,
              const std::tm& when) {
  // The checksum covers the plain data, before deflating and enciphering, since a reader verifies
  // what it has unpacked.
  const uLong crc = crc32_z(0L, reinterpret_cast<const Bytef*>(data.data()), data.size());
  std::string packed = RawDeflate(data);
  const bool deflated = !packed.empty();
  if (!deflated)
    packed = data;
  // The random cipher header ends with the checksum's high byte, the reader's password
  // check.
  std::string body(cef_internal::ZipCipher::kHeaderSize, '\0');
  // Leaves the last header byte free for the check byte set below.
  if (!RandomFill(reinterpret_cast<unsigned char*>(body.data()), body.size() - 1))
    return false;
  // For a checksum of 0x1A2B3C4D this byte is 0x1A.
  body.back() = static_cast<char>((crc >> 24) & 0xff);
  body += packed;
  // Header and data go through one call because the cipher's state carries on from the header into
  // the data. Deflating has to come first, as enciphered bytes hardly compress.
  cef_internal::ZipCipher(password).Encrypt(reinterpret_cast<unsigned char*>(body.data()),
                                            body.size());

  zip_fileinfo info = {};
  info.tmz_date.tm_sec = static_cast<uInt>(when.tm_sec);
  info.tmz_date.tm_min = static_cast<uInt>(when.tm_min);
  info.tmz_date.tm_hour = static_cast<uInt>(when.tm_hour);
  info.tmz_date.tm_mday = static_cast<uInt>(when.tm_mday);
  info.tmz_date.tm_mon = static_cast<uInt>(when.tm_mon);
  // tm_year counts from 1900, so 124 becomes 2024; the month stays zero-based, as minizip expects.
  info.tmz_date.tm_year = static_cast<uInt>(when.tm_year + 1900);
  const int method = deflated ? Z_DEFLATED : 0;
  // In raw mode minizip neither deflates nor enciphers what it is given. The method and the flag
  // value 1, which marks an encrypted entry, therefore have to describe what was already done to
  // the body.
  if (zipOpenNewFileInZip4_64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                              Z_BEST_COMPRESSION, /*raw=*/1, -MAX_WBITS, DEF_MEM_LEVEL,
                              Z_DEFAULT_STRATEGY, nullptr, 0, /*versionMadeBy=*/0,
                              /*flagBase=*/1, /*zip64=*/0) != ZIP_OK) {
    return false;
  }
  bool ok = true;
  for (size_t done = 0; ok && done < body.size();) {
    // The write call takes an unsigned length, so the body goes out in pieces of at most 1 GiB.
    const size_t n = std::min<size_t>(body.size() - done, 1u << 30);
    ok = zipWriteInFileInZip(zip, body.data() + done, static_cast<unsigned>(n)) == ZIP_OK;
    done += n;
  }
  // Closing comes first in the condition so that it also happens after a failed write. Minizip saw
  // only the finished bytes, so the plain size and checksum have to be supplied.
  return zipCloseFileInZipRaw64(zip, data.size(), crc) == ZIP_OK && ok;
}

int Usage() {
  std::cerr << "usage: velmora_pak --password-file FILE --output ARCHIVE FOLDER\n";
  return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
  std::string password_file;
  std::string output;
  std::string folder;
  for (int i = 1; i < argc; ++i) {
    // An option in last place, without its value, matches no branch and ends in the usage message,
    // as does a second folder.
    const std::string arg = argv[i];
    if (arg == "--password-file" && i + 1 < argc)
      password_file = argv[++i];
    else if (arg == "--output" && i + 1 < argc)
      output = argv[++i];
    else if (folder.empty() && !arg.empty() && arg[0] != '-')
      folder = arg;
    else
      return Usage();
  }
  if (password_file.empty() || output.empty() || folder.empty())
    return Usage();

  std::string password;
  if (!ReadFile(password_file, password)) {
    std::cerr << "velmora_pak: cannot read the password file " << password_file << "\n";
    return 1;
  }
  // Drops line ends that an editor adds, so "abc\r\n" gives "abc"; spaces are kept as part of the
  // password.
  while (!password.empty() && (password.back() == '\n' || password.back() == '\r'))
    password.pop_back();
  if (password.empty()) {
    std::cerr << "velmora_pak: the password file " << password_file << " is empty\n";
    return 1;
  }
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    std::cerr << "velmora_pak: " << folder << " is not a folder\n";
    return 1;
  }

  // Creating truncates an existing archive, so this waits until the arguments have been checked.
  std::unique_ptr<void, ZipCloser> zip(zipOpen64(output.c_str(), APPEND_STATUS_CREATE));
  if (!zip) {
    std::cerr << "velmora_pak: cannot create " << output << "\n";
    return 1;
  }
  for (const std::string& name : ListFiles(folder)) {
    const fs::path path = fs::path(folder) / name;
    std::string data;
    if (!ReadFile(path, data)) {
      std::cerr << "velmora_pak: cannot read " << path << "\n";
      return 1;
    }
    struct stat st = {};
    // The modification time keeps an entry's date the same between runs; the current time stands
    // in if stat fails.
    const std::time_t t = stat(path.c_str(), &st) == 0 ? st.st_mtime : std::time(nullptr);
    std::tm when = {};
    localtime_r(&t, &when);
    if (!AddEntry(zip.get(), name, data, password, when)) {
      std::cerr << "velmora_pak: cannot add " << name << "\n";
      return 1;
    }
  }
  // The central directory is written here, so a full disk may show up only now. Releasing first
  // keeps the deleter from closing the handle again.
  if (zipClose(zip.release(), nullptr) != ZIP_OK) {
    std::cerr << "velmora_pak: cannot write " << output << "\n";
    return 1;
  }
  return 0;
}
