// Serves the client's own pages from the password zip archive.
//
// The archive's index is read once, at the first claimed request, on the FILE thread;
// requests that arrive meanwhile wait and are answered in their order of arrival when the
// load ends. A small entry is unpacked and checked on the FILE thread when first asked
// for; one that fails its checks is passed on. A large entry is answered at once with a
// stream that unpacks it as the web engine reads, so its first bytes show without waiting
// for the rest (and it is never held twice); its checksum is known only at its end, so a
// damaged large entry fails the request there: the load fails, and a script or style
// sheet that fails is never used. Entries are kept once unpacked and checked, except very
// large ones, which are unpacked anew for every answer, a piece at a time. A failed
// load is not retried: every later request is passed on.
#pragma once

#include <string>
#include <vector>

#include "include/base/cef_weak_ptr.h"
#include "include/wrapper/cef_resource_manager.h"
#include "include/wrapper/cef_zip_archive.h"

class VornArchiveProvider : public CefResourceManager::Provider {
 public:
  // url_path: the prefix to claim ("/" is added when missing); archive_path: the zip
  // file; password: the archive password. Both texts must not be empty.
  VornArchiveProvider(const std::string& url_path,
                      const std::string& archive_path,
                      const std::string& password);
  VornArchiveProvider(const VornArchiveProvider&) = delete;
  VornArchiveProvider& operator=(const VornArchiveProvider&) = delete;

  bool OnRequest(CefRefPtr<CefResourceManager::Request> request) override;

 private:
  static void LoadOnFileThread(base::WeakPtr<VornArchiveProvider> ptr,
                               const std::string& archive_path,
                               const std::string& password);
  void ContinueOnIOThread(CefRefPtr<CefZipArchive> archive);
  // True when the request was claimed: answered from the archive or queued for it.
  bool ContinueRequest(CefRefPtr<CefResourceManager::Request> request);
  // IO thread: the answer of a request whose entry was unpacked (or not found: null).
  void AnswerUnpacked(CefRefPtr<CefResourceManager::Request> request,
                      CefRefPtr<CefZipArchive::File> file);
  // IO thread: answers with the entry, from memory or streamed.
  void Answer(CefRefPtr<CefResourceManager::Request> request, CefRefPtr<CefZipArchive::File> file);
  // True for an entry answered as it is unpacked: a large one not unpacked yet.
  static bool IsStreamed(CefRefPtr<CefZipArchive::File> file);

  std::string url_path_;
  std::string archive_path_;
  std::string password_;
  bool load_started_ = false;
  bool load_ended_ = false;
  CefRefPtr<CefZipArchive> archive_;
  std::vector<CefRefPtr<CefResourceManager::Request>> waiting_requests_;
  // Requests on the FILE thread (IO thread only).
  int in_flight_ = 0;
  // Last, so that weak references die before any other member.
  base::WeakPtrFactory<VornArchiveProvider> weak_factory_{this};
};
