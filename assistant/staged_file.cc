/*
 * Writes bytes to a temporary file, feeds the same bytes to a running MD5, and renames the file
 * once the writer is done. The calls go Create, Write as often as needed, optionally Sync, then
 * PutInPlace, which closes the descriptor and so ends writing. The first error is kept and makes
 * the later write, sync and rename calls fail, and the destructor unlinks a file that was not
 * renamed.
 */
#include "assistant/staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "assistant/file_util.h"

std::unique_ptr<StagedFile> StagedFile::Create(const std::string& folder,
                                               unsigned mode,
                                               int* error) {
  std::unique_ptr<StagedFile> file(new StagedFile);
  file->folder_ = folder;
  file->temporary_ = folder + "/.velmora-XXXXXX";
  // mkostemp replaces the six X's inside `temporary_` itself, so the string afterwards holds the
  // real path that rename and unlink need.
  file->fd_ = ::mkostemp(file->temporary_.data(), O_CLOEXEC);
  int failure = 0;
  if (file->fd_ < 0) {
    failure = errno;
    // No file was made, so the path is emptied to keep the destructor from unlinking a name this
    // object does not own.
    file->temporary_.clear();
  } else if (::fchmod(file->fd_, static_cast<mode_t>(mode)) != 0) {
    failure = errno;
  } else {
    file->md5_.reset(EVP_MD_CTX_new());
    if (!file->md5_ || EVP_DigestInit_ex(file->md5_.get(), EVP_md5(), nullptr) != 1)
      failure = ENOMEM;
  }
  if (failure) {
    if (error)
      *error = failure;
    return nullptr;  // the destructor removes what was made
  }
  return file;
}

StagedFile::~StagedFile() {
  if (fd_ >= 0)
    ::close(fd_);
  if (!placed_ && !temporary_.empty())
    ::unlink(temporary_.c_str());
}

bool StagedFile::Fail(int error) {
  // Only the first error is stored: after a write fails with ENOSPC, a later call passing EBADF
  // still leaves ENOSPC. A zero errno becomes EIO, so a failure cannot look like success.
  if (!error_)
    error_ = error ? error : EIO;
  return false;
}

bool StagedFile::Write(std::string_view bytes) {
  if (error_ || fd_ < 0)
    return Fail(EBADF);
  // write may take fewer bytes than asked: if 4096 of 10000 go out, the next round starts at
  // offset 4096 with 5904 left.
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t put = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR)
      continue;
    if (put <= 0)
      return Fail(put < 0 ? errno : ENOSPC);
    done += static_cast<size_t>(put);
  }
  if (EVP_DigestUpdate(md5_.get(), bytes.data(), bytes.size()) != 1)
    return Fail(ENOMEM);
  size_ += static_cast<int64_t>(bytes.size());
  return true;
}

std::string StagedFile::Md5Hex() {
  if (!md5_)
    return "";
  // A copy, so that more bytes may still follow.
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> copy(EVP_MD_CTX_new());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!copy || EVP_MD_CTX_copy_ex(copy.get(), md5_.get()) != 1 ||
      EVP_DigestFinal_ex(copy.get(), digest, &length) != 1) {
    return "";
  }
  return LowerHex(digest, length);
}

bool StagedFile::Sync() {
  if (error_ || fd_ < 0)
    return Fail(EBADF);
  return ::fsync(fd_) == 0 || Fail(errno);
}

bool StagedFile::PutInPlace(const std::string& name) {
  if (error_ || fd_ < 0 || temporary_.empty())
    return Fail(EBADF);
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    return Fail(EINVAL);
  const int fd = fd_;
  // The descriptor is forgotten before close, so the destructor cannot close the same number
  // twice, even when close reports an error.
  fd_ = -1;
  if (::close(fd) != 0)
    return Fail(errno);
  if (::rename(temporary_.c_str(), (folder_ + "/" + name).c_str()) != 0)
    return Fail(errno);
  placed_ = true;
  return true;
}

int WriteStaged(const std::string& folder,
                const std::string& name,
                std::string_view bytes,
                unsigned mode,
                bool sync) {
  int error = 0;
  auto file = StagedFile::Create(folder, mode, &error);
  if (!file)
    return error ? error : EIO;
  if (!file->Write(bytes) || (sync && !file->Sync()) || !file->PutInPlace(name))
    return file->error();
  return 0;
}
