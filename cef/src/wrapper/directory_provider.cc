// The manager's directory provider: URLs under a prefix answered from files in a folder.
#include <limits.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <string_view>

#include "include/cef_stream.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_helpers.h"
#include "include/wrapper/cef_resource_manager.h"
#include "include/wrapper/cef_stream_resource_handler.h"
#include "src/wrapper/memory_stream_reader.h"

namespace {

// Files are read whole into memory, so the engine's reads never wait on the disk.
constexpr int64_t kMaxFileSize = int64_t{256} << 20;

std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// True when the relative path has a ".." segment or bytes that no file name holds.
bool ClimbsOrIsMalformed(std::string_view rel) {
  if (rel.find('\0') != std::string_view::npos)
    return true;
  size_t start = 0;
  while (start <= rel.size()) {
    const size_t end = std::min(rel.find('/', start), rel.size());
    if (rel.substr(start, end - start) == "..")
      return true;
    start = end + 1;
  }
  return false;
}

// The contents of folder/rel as a memory stream, or null when there is no such regular
// file inside the folder (after following links).
CefRefPtr<CefStreamReader> OpenInside(const std::string& folder, const std::string& rel) {
  if (rel.empty() || ClimbsOrIsMalformed(rel))
    return nullptr;
  const std::string root = RealPath(folder);
  const std::string file = RealPath(folder + "/" + rel);
  if (root.empty() || file.empty() || file.compare(0, root.size() + 1, root + "/") != 0)
    return nullptr;
  CefRefPtr<CefStreamReader> stream = CefStreamReader::CreateForFile(file);
  if (!stream || stream->Seek(0, SEEK_END) != 0)
    return nullptr;
  const int64_t size = stream->Tell();
  if (size < 0 || size > kMaxFileSize || stream->Seek(0, SEEK_SET) != 0)
    return nullptr;
  std::string bytes(static_cast<size_t>(size), '\0');
  if (size > 0 && stream->Read(bytes.data(), 1, bytes.size()) != bytes.size())
    return nullptr;
  return cef_internal::CreateStreamForOwnedBytes(std::move(bytes));
}

class DirectoryProvider : public CefResourceManager::Provider {
 public:
  DirectoryProvider(std::string url_path, std::string directory_path)
      : url_path_(std::move(url_path)), directory_path_(std::move(directory_path)) {
    if (url_path_.empty() || url_path_.back() != '/')
      url_path_ += '/';
    while (directory_path_.size() > 1 && directory_path_.back() == '/')
      directory_path_.pop_back();
  }

  bool OnRequest(CefRefPtr<CefResourceManager::Request> request) override {
    CEF_REQUIRE_IO_THREAD();
    const std::string url = request->url();
    if (url.compare(0, url_path_.size(), url_path_) != 0)
      return false;
    const std::string rel = url.substr(url_path_.size());
    const std::string folder = directory_path_;
    // The file is opened on the FILE thread; the answer goes back through the request.
    const bool posted = CefPostTask(TID_FILE, [request, folder, rel] {
      CefRefPtr<CefStreamReader> stream = OpenInside(folder, rel);
      if (!stream) {
        request->Continue(nullptr);
        return;
      }
      const std::string mime_type = request->mime_type_resolver()(request->url());
      request->Continue(new CefStreamResourceHandler(mime_type, stream));
    });
    if (!posted)
      request->Continue(nullptr);
    return true;
  }

 private:
  std::string url_path_;
  std::string directory_path_;
};

}  // namespace

void CefResourceManager::AddDirectoryProvider(const std::string& url_path,
                                              const std::string& directory_path,
                                              int order,
                                              const std::string& identifier) {
  if (url_path.empty() || directory_path.empty())
    return;
  AddProvider(new DirectoryProvider(url_path, directory_path), order, identifier);
}
