// Fuzz target: loading a zip archive from untrusted bytes, with and without a password,
// then reading every entry as it is unpacked and through its stream.
#include <cstddef>
#include <cstdint>

#include "include/cef_stream.h"
#include "include/wrapper/cef_zip_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const char* password : {"", "123456"}) {
    CefRefPtr<CefZipArchive> archive = new CefZipArchive();
    const bool overwrite = size % 2 == 0;
    const size_t count =
        archive->Load(CefStreamReader::CreateForData(data, size), password, overwrite);
    CefZipArchive::FileMap files;
    const size_t kept = archive->GetFiles(files);
    // Every stored entry is kept, except that a replacement counts as stored while the
    // entry it replaces (of the same lower-case name) is gone.
    if (overwrite ? (kept > count || (count > 0 && kept == 0)) : kept != count)
      __builtin_trap();
    for (const auto& [name, file] : files) {
      // Read as it is unpacked, an entry gives all its bytes and ends cleanly, or, damaged,
      // fails its stream: never a clean short end.
      // Read without keeping first, it must give the same outcome.
      CefRefPtr<CefStreamReader> passing = file->GetPassingStreamReader();
      char piece[3000];
      size_t passed = 0;
      while (size_t n = passing->Read(piece, 1, sizeof(piece)))
        passed += n;
      const bool passed_clean = passing->Eof() != 0;
      if (passed_clean && passed != file->GetIndexedSize())
        __builtin_trap();
      CefRefPtr<CefStreamReader> pulled = file->GetOnDemandStreamReader();
      size_t streamed = 0;
      while (size_t n = pulled->Read(piece, 1, sizeof(piece)))
        streamed += n;
      const bool clean = pulled->Eof() != 0;
      if (clean != passed_clean || clean != file->IsUnpacked() ||
          (clean && streamed != file->GetIndexedSize()))
        __builtin_trap();
      // An entry unpacks to its bytes, or, damaged, reads as nothing.
      const size_t expected = file->GetDataSize();
      if (clean != (expected != 0))
        __builtin_trap();
      if ((expected == 0) != (file->GetData() == nullptr))
        __builtin_trap();
      CefRefPtr<CefStreamReader> stream = file->GetStreamReader();
      char buf[512];
      size_t total = 0;
      while (size_t n = stream->Read(buf, 1, sizeof(buf)))
        total += n;
      if (total != expected)
        __builtin_trap();
      // Asked by name, a damaged entry is refused, a sound one is the same entry.
      CefRefPtr<CefZipArchive::File> again = archive->GetFile(name);
      if (expected == 0 ? again != nullptr : again != file)
        __builtin_trap();
    }
  }
  return 0;
}
