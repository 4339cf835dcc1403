// A zip archive whose entries are unpacked into memory when first asked for, optionally
// protected by a password.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>

#include "include/cef_base.h"
#include "include/cef_stream.h"
#include "include/cef_string.h"

// Entries are keyed by their path inside the zip in lower case and found without regard
// to (ASCII) letter case. Folders and entries of size zero are left out. Loading reads the
// archive's index and checks each entry's header (and, with a password, its password
// check byte); an entry's data is read, deciphered, inflated and checked against its
// checksum the first time it is asked for, in one pass over pieces of the entry, and then
// kept. The stream stays open for as long as an entry needs it. Entries are read-only and
// may be read from any thread.
class CefZipArchive : public CefBaseRefCounted {
 public:
  // One entry. Its accessors unpack it on first use; an entry whose data turns out to be
  // damaged (or deciphered with a wrong password) reads as empty: null data, size 0.
  class File : public CefBaseRefCounted {
   public:
    virtual const unsigned char* GetData() const = 0;
    virtual size_t GetDataSize() const = 0;
    // A new stream over the entry's bytes, positioned at the start.
    virtual CefRefPtr<CefStreamReader> GetStreamReader() const = 0;
    // A new stream that unpacks the entry as it is read: each read waits only for the
    // bytes it returns, so the first bytes are out long before a large entry is done.
    // The checksum is known only at the end: a damaged entry makes a read return 0
    // before the end while Eof() stays 0 (the stream failed), the bytes handed out
    // before must then be thrown away. The entry is kept once all of it passed.
    virtual CefRefPtr<CefStreamReader> GetOnDemandStreamReader() const = 0;
    // Like GetOnDemandStreamReader, but the bytes are not kept: the stream holds one
    // piece at a time whatever the entry's size, and each such stream unpacks the entry
    // anew. A damaged entry fails the stream the same way and is forgotten. An entry
    // kept already is read from memory.
    virtual CefRefPtr<CefStreamReader> GetPassingStreamReader() const = 0;
    // The size the index announces, without unpacking anything.
    virtual size_t GetIndexedSize() const = 0;
    // True once the entry is in memory and passed its checks.
    virtual bool IsUnpacked() const = 0;
  };
  typedef std::map<CefString, CefRefPtr<File>> FileMap;

  CefZipArchive();
  CefZipArchive(const CefZipArchive&) = delete;
  CefZipArchive& operator=(const CefZipArchive&) = delete;

  // Indexes every non-empty file entry of the zip in stream, to be deciphered with
  // password (an empty password for a plain zip). With overwrite_existing an entry
  // replaces an earlier one of the same lower-case name; without it the earlier one
  // stays. An entry whose header cannot be read, that uses a method or cipher not
  // supported here, or whose password check fails ends the load; the entries indexed
  // before it stay. Returns the number of entries stored by this call (a replacement
  // counts); 0 for a stream that is not a zip.
  size_t Load(CefRefPtr<CefStreamReader> stream,
              const CefString& password,
              bool overwrite_existing);

  void Clear();
  size_t GetFileCount() const;
  bool HasFile(const CefString& file_name) const;
  // The entry named file_name (any letter case), unpacked, or null. An entry that fails
  // to unpack (damaged data, a wrong checksum) is forgotten and answers null.
  CefRefPtr<File> GetFile(const CefString& file_name) const;
  // The entry named file_name (any letter case) as indexed, not unpacked, or null; null
  // too for an entry found damaged before (it is forgotten).
  CefRefPtr<File> FindFile(const CefString& file_name) const;
  bool RemoveFile(const CefString& file_name);
  // Copies the entries into map, unpacked or not; returns their number.
  size_t GetFiles(FileMap& map) const;

 private:
  ~CefZipArchive() override;

  mutable std::mutex lock_;
  mutable FileMap contents_;

  IMPLEMENT_REFCOUNTING(CefZipArchive);
};
