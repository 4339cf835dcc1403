// Fuzz target: loading a zip archive from untrusted bytes, with and without a password,
// then reading every entry through its stream.
#include <cstddef>
#include <cstdint>

#include "include/cef_stream.h"
#include "include/wrapper/cef_zip_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const char* password : {"", "123456"}) {
    CefRefPtr<CefZipArchive> archive = new CefZipArchive();
    const size_t count =
        archive->Load(CefStreamReader::CreateForData(data, size), password, size % 2 == 0);
    CefZipArchive::FileMap files;
    if (archive->GetFiles(files) != count && size % 2 == 0)
      __builtin_trap();
    for (const auto& [name, file] : files) {
      if (file->GetDataSize() == 0)
        __builtin_trap();  // empty entries are never kept
      CefRefPtr<CefStreamReader> stream = file->GetStreamReader();
      char buf[512];
      size_t total = 0;
      while (size_t n = stream->Read(buf, 1, sizeof(buf)))
        total += n;
      if (total != file->GetDataSize())
        __builtin_trap();
    }
  }
  return 0;
}
