#include "shell/vorn_archive_provider.h"

#include "include/base/cef_logging.h"
#include "include/cef_stream.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_helpers.h"
#include "shell/stream_response.h"

namespace {

// The archive's address without a path: it stands for the archive's start page.
constexpr char kArchiveRoot[] = "browser://local/";
constexpr char kStartPage[] = "index.html";
// Entries up to this size are unpacked and checked whole before any byte is answered;
// larger ones are answered as they are unpacked (see the header).
constexpr size_t kVerifiedWholeLimit = 256 * 1024;
// Entries larger than this are never kept in memory (see Answer).
constexpr size_t kKeptLimit = 16 * 1024 * 1024;

}  // namespace

VornArchiveProvider::VornArchiveProvider(const std::string& url_path,
                                         const std::string& archive_path,
                                         const std::string& password)
    : url_path_(url_path), archive_path_(archive_path), password_(password) {
  DCHECK(!url_path_.empty());
  DCHECK(!archive_path_.empty());
  if (url_path_.back() != '/')
    url_path_ += '/';
}

bool VornArchiveProvider::OnRequest(CefRefPtr<CefResourceManager::Request> request) {
  CEF_REQUIRE_IO_THREAD();
  const std::string url = request->url();
  if (url.compare(0, url_path_.size(), url_path_) != 0)
    return false;

  if (!load_started_) {
    load_started_ = true;
    waiting_requests_.push_back(request);
    auto weak = weak_factory_.GetWeakPtr();
    const std::string path = archive_path_;
    const std::string password = password_;
    if (!CefPostTask(TID_FILE,
                     [weak, path, password] { LoadOnFileThread(weak, path, password); })) {
      // No FILE thread (the engine is going down): end the load as failed.
      ContinueOnIOThread(nullptr);
    }
    return true;
  }
  if (load_ended_)
    return ContinueRequest(request);
  waiting_requests_.push_back(request);
  return true;
}

void VornArchiveProvider::LoadOnFileThread(base::WeakPtr<VornArchiveProvider> ptr,
                                           const std::string& archive_path,
                                           const std::string& password) {
  CEF_REQUIRE_FILE_THREAD();
  CefRefPtr<CefZipArchive> archive;
  CefRefPtr<CefStreamReader> stream = CefStreamReader::CreateForFile(archive_path);
  if (!stream) {
    LOG(WARNING) << "Failed to load archive file: " << archive_path;
  } else {
    archive = new CefZipArchive();
    if (archive->Load(stream, password, true) == 0) {
      LOG(WARNING) << "Empty archive file: " << archive_path;
      archive = nullptr;
    }
  }
  // The weak reference is followed on the IO thread only: a provider destroyed in the
  // meantime makes this a no-op and the archive is released with the task.
  CefPostTask(TID_IO, [ptr, archive] {
    if (VornArchiveProvider* provider = ptr.get())
      provider->ContinueOnIOThread(archive);
  });
}

void VornArchiveProvider::ContinueOnIOThread(CefRefPtr<CefZipArchive> archive) {
  CEF_REQUIRE_IO_THREAD();
  load_ended_ = true;
  archive_ = archive;
  // Answered in their order of arrival; none is left waiting.
  std::vector<CefRefPtr<CefResourceManager::Request>> waiting;
  waiting.swap(waiting_requests_);
  for (auto& request : waiting) {
    if (!ContinueRequest(request))
      request->Continue(nullptr);
  }
}

bool VornArchiveProvider::ContinueRequest(CefRefPtr<CefResourceManager::Request> request) {
  CEF_REQUIRE_IO_THREAD();
  if (!archive_)
    return false;
  const std::string url = request->url();
  std::string relative_path = url.substr(url_path_.size());
  // Only the archive's root address has a default page; "docs/" stays "docs/".
  if (url == kArchiveRoot)
    relative_path = kStartPage;
  // Looked up as written: no decoding, no path clean-up. Names are only keys of the
  // in-memory archive, so no text can reach a file outside it.
  if (in_flight_ == 0) {
    CefRefPtr<CefZipArchive::File> file = archive_->FindFile(relative_path);
    if (!file)
      return false;
    // An entry unpacked before, or a large one streamed as it is unpacked, is answered at
    // once.
    if (file->IsUnpacked() || IsStreamed(file)) {
      Answer(request, file);
      return true;
    }
  }
  // A small entry is unpacked and checked whole on the FILE thread before it is
  // answered. While any request is there, later ones queue behind it, so every answer
  // keeps the order of arrival.
  ++in_flight_;
  auto weak = weak_factory_.GetWeakPtr();
  CefRefPtr<CefZipArchive> archive = archive_;
  const bool posted = CefPostTask(TID_FILE, [weak, archive, request, relative_path] {
    CefRefPtr<CefZipArchive::File> file = archive->FindFile(relative_path);
    if (file && !IsStreamed(file))
      file = archive->GetFile(relative_path);
    CefPostTask(TID_IO, [weak, request, file] {
      if (VornArchiveProvider* provider = weak.get())
        provider->AnswerUnpacked(request, file);
    });
  });
  if (!posted) {
    --in_flight_;
    return false;
  }
  return true;
}

bool VornArchiveProvider::IsStreamed(CefRefPtr<CefZipArchive::File> file) {
  return !file->IsUnpacked() && file->GetIndexedSize() > kVerifiedWholeLimit;
}

void VornArchiveProvider::Answer(CefRefPtr<CefResourceManager::Request> request,
                                 CefRefPtr<CefZipArchive::File> file) {
  CEF_REQUIRE_IO_THREAD();
  if (!IsStreamed(file)) {
    request->Continue(GetStreamResourceHandler(request, file->GetStreamReader()));
    return;
  }
  // A very large entry is not kept: each answer unpacks it anew as the web engine reads,
  // one piece at a time. Kept in memory, it would be handed over faster than the page
  // takes it, and the web engine would hold a second copy of most of it meanwhile.
  if (file->GetIndexedSize() > kKeptLimit) {
    request->Continue(GetStreamResourceHandler(request, file->GetPassingStreamReader()));
    return;
  }
  // The FILE thread unpacks the entry piece by piece from now on, while the answer
  // travels to the web engine, which reads each piece as soon as it is done (and only
  // unpacks itself when it catches up).
  CefRefPtr<CefStreamReader> stream = file->GetOnDemandStreamReader();
  CefPostTask(TID_FILE, [file] { file->GetData(); });
  request->Continue(GetStreamResourceHandler(request, stream));
}

void VornArchiveProvider::AnswerUnpacked(CefRefPtr<CefResourceManager::Request> request,
                                         CefRefPtr<CefZipArchive::File> file) {
  CEF_REQUIRE_IO_THREAD();
  --in_flight_;
  if (!file) {
    request->Continue(nullptr);
    return;
  }
  Answer(request, file);
}
