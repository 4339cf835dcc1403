// A file written under a private temporary name in the folder where it will live, its MD5
// taken on the way, and put in place under its final name only when the writer says so.
// Until then nobody sees part of it under that name; one that is never put in place is
// removed when the object goes.
//
// The temporary name is short and fixed in length (".velmora-XXXXXX"), so it fits in a
// folder whatever the final name's length.
#pragma once

#include <openssl/evp.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class StagedFile {
 public:
  // A new empty temporary file in folder (which must exist), with the given mode. nullptr
  // when it cannot be made; *error (may be null) then holds the errno.
  static std::unique_ptr<StagedFile> Create(const std::string& folder,
                                            unsigned mode,
                                            int* error = nullptr);
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Appends bytes. false on a failed write (error() tells why); every later call fails too.
  bool Write(std::string_view bytes);

  // The MD5 of everything written, as 32 lower-case hexadecimal digits.
  std::string Md5Hex();

  // Flushes the bytes to disk (before putting a file in place that must survive a crash).
  bool Sync();

  // Renames the file to `name` in its folder, replacing a file of that name. false (error()
  // tells why; the temporary file is removed when the object goes) on failure.
  bool PutInPlace(const std::string& name);

  int64_t size() const { return size_; }
  int fd() const { return fd_; }
  int error() const { return error_; }
  const std::string& folder() const { return folder_; }
  const std::string& temporary_path() const { return temporary_; }

 private:
  StagedFile() = default;
  bool Fail(int error);

  std::string folder_;
  std::string temporary_;
  int fd_ = -1;
  int error_ = 0;
  bool placed_ = false;
  int64_t size_ = 0;
  struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
  };
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> md5_;
};

// Writes bytes to folder/name through a StagedFile flushed to disk; readers see the old
// file or the new one, never a part. errno-style error (0 on success).
int WriteStaged(const std::string& folder,
                const std::string& name,
                std::string_view bytes,
                unsigned mode,
                bool sync);
