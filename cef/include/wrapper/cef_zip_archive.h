// A zip archive unpacked into memory, optionally protected by a password.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>

#include "include/cef_base.h"
#include "include/cef_stream.h"
#include "include/cef_string.h"

// Entries are keyed by their path inside the zip in lower case and found without regard
// to (ASCII) letter case. Folders and entries of size zero are left out. Once loaded, the
// entries are read-only and may be read from any thread.
class CefZipArchive : public CefBaseRefCounted {
 public:
  // One unpacked entry.
  class File : public CefBaseRefCounted {
   public:
    virtual const unsigned char* GetData() const = 0;
    virtual size_t GetDataSize() const = 0;
    // A new stream over the entry's bytes, positioned at the start.
    virtual CefRefPtr<CefStreamReader> GetStreamReader() const = 0;
  };
  typedef std::map<CefString, CefRefPtr<File>> FileMap;

  CefZipArchive();
  CefZipArchive(const CefZipArchive&) = delete;
  CefZipArchive& operator=(const CefZipArchive&) = delete;

  // Reads every non-empty file entry of the zip in stream, decrypted with password (an
  // empty password for a plain zip), into memory. With overwrite_existing an entry
  // replaces an earlier one of the same lower-case name; without it the earlier one
  // stays. An entry that cannot be opened or read whole (a bad password, damaged data, a
  // wrong checksum) ends the load; the entries read before it stay. Returns the number
  // of entries stored by this call; 0 for a stream that is not a zip.
  size_t Load(CefRefPtr<CefStreamReader> stream,
              const CefString& password,
              bool overwrite_existing);

  void Clear();
  size_t GetFileCount() const;
  bool HasFile(const CefString& file_name) const;
  // The entry named file_name (any letter case), or null.
  CefRefPtr<File> GetFile(const CefString& file_name) const;
  bool RemoveFile(const CefString& file_name);
  // Copies the entries into map; returns their number.
  size_t GetFiles(FileMap& map) const;

 private:
  ~CefZipArchive() override;

  mutable std::mutex lock_;
  FileMap contents_;

  IMPLEMENT_REFCOUNTING(CefZipArchive);
};
