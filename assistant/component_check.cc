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

namespace {

// Large reads keep the digest at the disk's pace; the result does not depend on the size.
constexpr size_t kReadChunk = 256 * 1024;

class ScopedFd {
 public:
  explicit ScopedFd(int fd) : fd_(fd) {}
  ~ScopedFd() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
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
  if (!PathAllowed(path))
    return {};
  // Only a regular file is opened: opening a device or a pipe could block or act.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return {};
  ScopedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
    return {};
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1)
    return {};
  // A small file is read whole in one call; the extra byte sees its end at once.
  const size_t chunk = std::clamp<size_t>(static_cast<size_t>(st.st_size) + 1, 4096, kReadChunk);
  auto buffer = std::make_unique_for_overwrite<unsigned char[]>(chunk);
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer.get(), chunk);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return {};
    }
    if (got == 0)
      break;
    if (EVP_DigestUpdate(ctx.get(), buffer.get(), static_cast<size_t>(got)) != 1)
      return {};
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1)
    return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text.push_back(kHex[digest[i] >> 4]);
    text.push_back(kHex[digest[i] & 0x0F]);
  }
  return text;
}

ComponentStatus CheckComponent(const std::string& type) {
  ComponentStatus result;
  const XmlDocument document = ReadStoredConfig();
  const std::vector<XmlElement> items = document.Root().Children("item");
  result.has_items = !items.empty();
  for (const XmlElement& item : items) {
    if (!item.HasAttribute("type") || item.Attribute("type") != type)
      continue;
    for (const XmlElement& file : item.Children("file")) {
      const std::string path = file.Attribute("local");
      // Every listed file is examined; the first problem decides the status. A file whose
      // bytes cannot be read (a device, a pipe, a socket, an unreadable file) has no digest
      // and is never intact, even when the listed digest is empty or absent.
      if (!ListedFileExists(path)) {
        if (result.status == "0")
          result.status = "1";
      } else if (const std::string digest = ListedFileDigest(path);
                 digest.empty() || digest != file.Attribute("md5")) {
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
