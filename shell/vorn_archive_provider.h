// Serves the client's own pages from the password zip archive.
//
// The archive's index is read once, at the first claimed request, on the FILE thread;
// requests that arrive meanwhile wait and are answered in their order of arrival when the
// load ends. An entry is unpacked on the FILE thread when first asked for; one that fails
// its checks is passed on. A failed load is not retried: every later request is passed on.
#pragma once

#include <set>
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
                      const std::string& relative_path,
                      CefRefPtr<CefZipArchive::File> file);

  std::string url_path_;
  std::string archive_path_;
  std::string password_;
  bool load_started_ = false;
  bool load_ended_ = false;
  CefRefPtr<CefZipArchive> archive_;
  std::vector<CefRefPtr<CefResourceManager::Request>> waiting_requests_;
  // Requests on the FILE thread, and the names already unpacked (IO thread only).
  int in_flight_ = 0;
  std::set<std::string> unpacked_;
  // Last, so that weak references die before any other member.
  base::WeakPtrFactory<VornArchiveProvider> weak_factory_{this};
};
