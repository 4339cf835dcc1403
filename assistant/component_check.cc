#include "assistant/component_check.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "assistant/config_document.h"
#include "assistant/file_util.h"
#include "assistant/script_literal.h"
#include "assistant/usb_key.h"
#include "base/unique_fd.h"

namespace {

// Large reads keep the digest at the disk's pace; the result does not depend on the size.
constexpr size_t kReadChunk = 256 * 1024;

struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct MdFree {
  void operator()(EVP_MD* md) const { EVP_MD_free(md); }
};

// Digests the listed files of one check. The MD5 implementation is fetched, and the
// context and the read buffer made, once for all the files rather than once for each.
class FileDigester {
 public:
  FileDigester() : md_(EVP_MD_fetch(nullptr, "MD5", nullptr)), ctx_(EVP_MD_CTX_new()) {}

  // The digest of the regular file that `st` (from stat) describes at `path`; "" when it
  // is not a regular file or cannot be read.
  std::string Digest(const std::string& path, struct stat& st) {
    if (!md_ || !ctx_ || !S_ISREG(st.st_mode))
      return {};
    // Only a regular file is opened: opening a device or a pipe could block or act. The
    // open file is looked at again in case the path changed since.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
      return {};
    if (EVP_DigestInit_ex2(ctx_.get(), md_.get(), nullptr) != 1)
      return {};
    // A small file is read whole in one call; the extra byte sees its end at once.
    const size_t want = std::clamp<size_t>(static_cast<size_t>(st.st_size) + 1, 4096, kReadChunk);
    if (want > buffer_size_) {
      buffer_ = std::make_unique_for_overwrite<unsigned char[]>(want);
      buffer_size_ = want;
    }
    if (static_cast<size_t>(st.st_size) >= kReadChunk)
      ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    for (;;) {
      const ssize_t got = ::read(fd.get(), buffer_.get(), buffer_size_);
      if (got < 0) {
        if (errno == EINTR)
          continue;
        return {};
      }
      if (got == 0)
        break;
      if (EVP_DigestUpdate(ctx_.get(), buffer_.get(), static_cast<size_t>(got)) != 1)
        return {};
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx_.get(), digest, &length) != 1)
      return {};
    return LowerHex(digest, length);
  }

 private:
  std::unique_ptr<EVP_MD, MdFree> md_;
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx_;
  std::unique_ptr<unsigned char[]> buffer_;
  size_t buffer_size_ = 0;
};

bool PathAllowed(const std::string& path) {
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos)
    return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos)
      end = path.size();
    if (path.compare(start, end - start, "..") == 0)
      return false;
    start = end + 1;
  }
  return true;
}

std::string Quoted(const std::string& value) {
  return ScriptLiteral(value, '"');
}

}  // namespace

bool ListedFileExists(const std::string& path) {
  return PathAllowed(path) && FindFile(path);
}

std::string ListedFileDigest(const std::string& path) {
  struct stat st;
  if (!PathAllowed(path) || ::stat(path.c_str(), &st) != 0)
    return {};
  return FileDigester().Digest(path, st);
}

ComponentStatus CheckComponent(const std::string& type) {
  ComponentStatus result;
  const XmlDocument document = ReadStoredConfig();
  const std::vector<XmlElement> items = document.Root().Children("item");
  result.has_items = !items.empty();
  FileDigester digester;
  for (const XmlElement& item : items) {
    if (!item.HasAttribute("type") || item.Attribute("type") != type)
      continue;
    for (const XmlElement& file : item.Children("file")) {
      const std::string path = file.Attribute("local");
      // Every listed file is examined; the first problem decides the status. The digest of
      // a folder or of a file that cannot be read is the empty text, which matches an empty
      // or absent listed digest: the bank asks only that the path exists. Devices, pipes and
      // sockets are never read (reading could block or act), so they are never intact. One
      // stat tells both whether the path exists and what it is.
      struct stat st;
      if (!PathAllowed(path) || ::stat(path.c_str(), &st) != 0) {
        if (result.status == "0")
          result.status = "1";
      } else if (!(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) ||
                 digester.Digest(path, st) != file.Attribute("md5")) {
        if (result.status == "0")
          result.status = "2";
      }
    }
  }
  return result;
}

void CheckSys(const std::string& params, ScriptSink& page) {
  std::string type = params;
  if (params == "0" || params == "1" || params == "2") {
    const int key = GetKey();
    if (key != kKeyTypeNone)
      type = intostring(key);
  }
  const ComponentStatus status = CheckComponent(type);
  if (status.has_items)
    page.Perform("set_sys(" + Quoted(type) + "," + Quoted(status.status) + ")");
}

void CheckSoftwarePage(const std::string& params, ScriptSink& page) {
  std::string key_entry = params;
  if (const int key = GetKey(); key != kKeyTypeNone)
    key_entry = intostring(key);
  for (const std::string& type : {std::string("safe"), std::string("sign"), key_entry}) {
    const ComponentStatus status = CheckComponent(type);
    if (status.has_items)
      page.Perform("set_Software_Page(" + Quoted(type) + "," + Quoted(status.status) + ")");
  }
}

void CheckKeyAndSys(int key_type, ScriptSink& page) {
  const ComponentStatus status = CheckComponent(intostring(key_type));
  page.Perform("set_keyandsys(" + Quoted(status.status) + ")");
}
